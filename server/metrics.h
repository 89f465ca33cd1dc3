// Counters of the server, written in the Prometheus text format.
#ifndef LEXORA_SERVER_METRICS_H_
#define LEXORA_SERVER_METRICS_H_

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lexora::server {

// What a request asked for, as counted.
enum class Endpoint : std::size_t {
  kDefine,
  kSuggest,
  kComplete,
  kMatch,
  kLx,
  kSynsets,
  kSearch,
  kSimilarity,
  kSimilar,
  kPage,
  kHealthz,
  kMetrics,
  kDatabases,
  kOpenApi,
  kOther,
  kCount
};
const char* EndpointLabel(Endpoint e);

class Metrics {
 public:
  // Status codes counted one by one; any other lands in the last slot.
  static constexpr std::array<unsigned, 13> kStatuses = {200, 204, 304, 400, 404, 405, 408,
                                                         413, 414, 431, 500, 503, 0};
  // Databases counted apart (the label database="NAME"); slot 0 counts the
  // answers of no database.
  static constexpr std::size_t kDatabaseSlots = 33;
  // Upper bounds of the latency buckets, in seconds.
  static constexpr std::array<double, 12> kBuckets = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                      0.01,   0.025,   0.05,   0.1,   0.5,    1.0};

  // Counts one answer in shard `shard` (an event loop's own; any number is
  // valid, numbers past kShards share), of database slot `database` (1 + its
  // index in the names given to SetDatabases, 0 for none).
  void Count(std::size_t shard, Endpoint endpoint, unsigned status,
             std::chrono::nanoseconds latency, std::size_t database = 0);
  // The names of the database slots 1, 2, ... (before the first Count; at
  // most kDatabaseSlots - 1).
  void SetDatabases(std::vector<std::string> names) { databases_ = std::move(names); }
  void CountDictCommand(std::size_t shard) {
    shards_[shard % kShards].dict_commands.fetch_add(1, std::memory_order_relaxed);
  }
  void ConnectionOpened() { open_.fetch_add(1, std::memory_order_relaxed); }
  void ConnectionClosed() { open_.fetch_sub(1, std::memory_order_relaxed); }
  void ConnectionRefused() { refused_.fetch_add(1, std::memory_order_relaxed); }
  // Labels of the reasons costly work is stopped for, by StopReason number
  // (work_pool.h); the first is never counted.
  static constexpr std::array<const char*, 4> kStopReasons = {"none", "time_limit", "client_gone",
                                                              "shutdown"};
  void CountStoppedWork(std::size_t reason) {
    stopped_[reason % kStopReasons.size()].fetch_add(1, std::memory_order_relaxed);
  }
  int64_t open_connections() const { return open_.load(std::memory_order_relaxed); }

  // The whole exposition text.
  std::string Render() const;

 private:
  static std::size_t StatusSlot(unsigned status);

  // The counters one event loop adds to, on cache lines of their own, so that
  // loops counting at once do not contend; Render adds the shards up.
  struct alignas(64) Shard {
    std::array<std::array<std::array<std::atomic<uint64_t>, kStatuses.size()>,
                          static_cast<std::size_t>(Endpoint::kCount)>,
               kDatabaseSlots>
        requests{};
    std::array<std::atomic<uint64_t>, kBuckets.size() + 1> buckets{};  // last: +Inf
    std::atomic<uint64_t> latency_ns{0};
    std::atomic<uint64_t> dict_commands{0};
  };
  static constexpr std::size_t kShards = 16;  // loops beyond share shards

  std::vector<std::string> databases_;
  std::array<Shard, kShards> shards_{};
  std::atomic<uint64_t> refused_{0};
  std::array<std::atomic<uint64_t>, kStopReasons.size()> stopped_{};
  std::atomic<int64_t> open_{0};
};

}  // namespace lexora::server

#endif  // LEXORA_SERVER_METRICS_H_
