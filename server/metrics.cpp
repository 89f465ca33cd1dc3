/*
 * Counts requests without locks and turns the counts into Prometheus text on demand. Count adds to
 * one of sixteen shards, so event loops seldom touch the same cache line, and Render pays for that
 * by summing a counter over the shards when the text is asked for. Open connections, refusals and
 * stopped work are single atomics outside the shards. The database names are read without a lock,
 * so SetDatabases has to run before counting starts.
 */
#include "metrics.h"

#include <algorithm>
#include <cstdio>

namespace lexora::server {

// The switch has no default, so a compiler that checks enum switches can point at a new endpoint
// without a label. kOther and the bound kCount both end as "other".
const char* EndpointLabel(Endpoint e) {
  switch (e) {
    case Endpoint::kDefine:
      return "/v1/define";
    case Endpoint::kSuggest:
      return "/v1/suggest";
    case Endpoint::kComplete:
      return "/v1/complete";
    case Endpoint::kMatch:
      return "/v1/match";
    case Endpoint::kLx:
      return "/v1/lx";
    case Endpoint::kSynsets:
      return "/v1/synsets";
    case Endpoint::kSearch:
      return "/v1/search";
    case Endpoint::kSimilarity:
      return "/v1/similarity";
    case Endpoint::kSimilar:
      return "/v1/similar";
    case Endpoint::kPage:
      return "/";
    case Endpoint::kHealthz:
      return "/healthz";
    case Endpoint::kMetrics:
      return "/metrics";
    case Endpoint::kDatabases:
      return "/v1/databases";
    case Endpoint::kOpenApi:
      return "/openapi.json";
    case Endpoint::kOther:
    case Endpoint::kCount:
      break;
  }
  return "other";
}

// Searches all but the last entry, which is the catch-all and is returned when nothing matches:
// 404 gives slot 4, 418 gives slot 12.
std::size_t Metrics::StatusSlot(unsigned status) {
  for (std::size_t i = 0; i + 1 < kStatuses.size(); ++i) {
    if (kStatuses[i] == status) return i;
  }
  return kStatuses.size() - 1;
}

void Metrics::Count(std::size_t shard_index, Endpoint endpoint, unsigned status,
                    std::chrono::nanoseconds latency, std::size_t database) {
  // Any shard number is folded into range: 17 counts in shard 1.
  Shard& shard = shards_[shard_index % kShards];
  // A slot without a name falls back to 0, because Render walks only the named slots and would
  // never print it. With two names, slots 0 to 2 stand and 3 becomes 0.
  if (database >= kDatabaseSlots || database > databases_.size()) database = 0;
  // Relaxed order is enough: the counters guard no other data, and an atomic add loses no count.
  shard.requests[database][static_cast<std::size_t>(endpoint)][StatusSlot(status)].fetch_add(
      1, std::memory_order_relaxed);
  const double seconds = std::chrono::duration<double>(latency).count();
  // Finds the first bound not below the latency, as Prometheus's inclusive "le" asks. 0.003 s
  // passes five bounds and stops at 0.005, bucket 5; anything over 1 s ends at index 12, the +Inf
  // bucket.
  std::size_t b = 0;
  while (b < kBuckets.size() && seconds > kBuckets[b]) ++b;
  shard.buckets[b].fetch_add(1, std::memory_order_relaxed);
  shard.latency_ns.fetch_add(static_cast<uint64_t>(latency.count()), std::memory_order_relaxed);
}

// Counting may go on while this reads, so the text is not one instant's snapshot.
std::string Metrics::Render() const {
  std::string out;
  char line[256];
  out +=
      "# HELP lexora_http_requests_total HTTP requests answered, by endpoint, status and "
      "database.\n";
  out += "# TYPE lexora_http_requests_total counter\n";
  // Atomics cannot be copied, so `field` has to return a reference; that is why the lambdas passed
  // in spell out their return type.
  auto sum = [this](auto field) {
    uint64_t n = 0;
    for (const Shard& shard : shards_) n += field(shard).load(std::memory_order_relaxed);
    return n;
  };
  // Slot 0 plus one for each name, capped at the array's size: two names give 3.
  const std::size_t slots = std::min(kDatabaseSlots, databases_.size() + 1);
  for (std::size_t d = 0; d < slots; ++d) {
    // The answers of a database carry its name; the others no database label.
    std::string database = d == 0 ? std::string() : ",database=\"" + databases_[d - 1] + "\"";
    for (std::size_t e = 0; e < static_cast<std::size_t>(Endpoint::kCount); ++e) {
      for (std::size_t s = 0; s < kStatuses.size(); ++s) {
        uint64_t n = sum([&](const Shard& shard) -> const std::atomic<uint64_t>& {
          return shard.requests[d][e][s];
        });
        // Combinations never counted are left out; each database slot alone has 15 endpoints times
        // 13 statuses.
        if (n == 0) continue;
        const char* label = EndpointLabel(static_cast<Endpoint>(e));
        if (kStatuses[s] == 0) {
          std::snprintf(line, sizeof line,
                        "lexora_http_requests_total{endpoint=\"%s\",status=\"other\"%s} %llu\n",
                        label, database.c_str(), static_cast<unsigned long long>(n));
        } else {
          std::snprintf(line, sizeof line,
                        "lexora_http_requests_total{endpoint=\"%s\",status=\"%u\"%s} %llu\n", label,
                        kStatuses[s], database.c_str(), static_cast<unsigned long long>(n));
        }
        out += line;
      }
    }
  }
  out +=
      "# HELP lexora_http_request_duration_seconds Time from a complete request header to the "
      "answer ready to send.\n";
  out += "# TYPE lexora_http_request_duration_seconds histogram\n";
  // Histogram buckets are stored apart but printed as running totals: counts of 2, 3 and 0 print
  // as 2, 5 and 5.
  uint64_t cumulative = 0;
  for (std::size_t b = 0; b < kBuckets.size() + 1; ++b) {
    cumulative +=
        sum([&](const Shard& shard) -> const std::atomic<uint64_t>& { return shard.buckets[b]; });
    if (b < kBuckets.size()) {
      std::snprintf(line, sizeof line,
                    "lexora_http_request_duration_seconds_bucket{le=\"%g\"} %llu\n", kBuckets[b],
                    static_cast<unsigned long long>(cumulative));
    } else {
      std::snprintf(line, sizeof line,
                    "lexora_http_request_duration_seconds_bucket{le=\"+Inf\"} %llu\n",
                    static_cast<unsigned long long>(cumulative));
    }
    out += line;
  }
  // Latencies are added up as whole nanoseconds and become seconds only here.
  std::snprintf(line, sizeof line, "lexora_http_request_duration_seconds_sum %.9f\n",
                static_cast<double>(sum([](const Shard& shard) -> const std::atomic<uint64_t>& {
                  return shard.latency_ns;
                })) /
                    1e9);
  out += line;
  // Reuses the running total instead of summing again, so the count equals the +Inf bucket even if
  // requests are counted meanwhile.
  std::snprintf(line, sizeof line, "lexora_http_request_duration_seconds_count %llu\n",
                static_cast<unsigned long long>(cumulative));
  out += line;
  out += "# HELP lexora_open_connections Connections open now (HTTP and DICT).\n";
  out += "# TYPE lexora_open_connections gauge\n";
  std::snprintf(line, sizeof line, "lexora_open_connections %lld\n",
                static_cast<long long>(open_.load(std::memory_order_relaxed)));
  out += line;
  out += "# HELP lexora_refused_connections_total Connections refused at the connection limit.\n";
  out += "# TYPE lexora_refused_connections_total counter\n";
  std::snprintf(line, sizeof line, "lexora_refused_connections_total %llu\n",
                static_cast<unsigned long long>(refused_.load(std::memory_order_relaxed)));
  out += line;
  out += "# HELP lexora_dict_commands_total DICT commands answered.\n";
  out += "# TYPE lexora_dict_commands_total counter\n";
  std::snprintf(
      line, sizeof line, "lexora_dict_commands_total %llu\n",
      static_cast<unsigned long long>(sum(
          [](const Shard& shard) -> const std::atomic<uint64_t>& { return shard.dict_commands; })));
  out += line;
  out += "# HELP lexora_stopped_work_total Costly requests stopped before their end, by reason.\n";
  out += "# TYPE lexora_stopped_work_total counter\n";
  // Starts at 1 to leave out "none", which is no reason for stopping.
  for (std::size_t r = 1; r < kStopReasons.size(); ++r) {
    std::snprintf(line, sizeof line, "lexora_stopped_work_total{reason=\"%s\"} %llu\n",
                  kStopReasons[r],
                  static_cast<unsigned long long>(stopped_[r].load(std::memory_order_relaxed)));
    out += line;
  }
  return out;
}

}  // namespace lexora::server
