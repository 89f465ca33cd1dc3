// The threads that run costly work (grep and tree searches, whole lx
// commands, pattern matches) away from the event loops, so that one slow
// request never holds up the other connections of its loop.
#ifndef LEXORA_SERVER_WORK_POOL_H_
#define LEXORA_SERVER_WORK_POOL_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lexora::server {

// Why a piece of work was asked to stop.
enum class StopReason { kNone, kBudget, kClientGone, kShutdown };

// One request's costly work as its connection and the worker share it: the
// flag the search polls (SearchOptions::stop, RunLx's stop) and why it was set.
class Work {
 public:
  // Asks the work to stop; the first reason given is the one kept.
  void Stop(StopReason why) {
    StopReason none = StopReason::kNone;
    reason_.compare_exchange_strong(none, why);
    stop_.store(true, std::memory_order_relaxed);
  }
  // What the search polls.
  const std::atomic<bool>* flag() const { return &stop_; }
  bool stopped() const { return stop_.load(std::memory_order_relaxed); }
  StopReason reason() const { return reason_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<StopReason> reason_{StopReason::kNone};
};

class WorkPool {
 public:
  // `threads` workers (at least one); at most `max_queued` jobs wait at once.
  WorkPool(unsigned threads, std::size_t max_queued);
  // Finishes what is running, drops what waits, joins the workers.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Queues `job` for a worker. False, and the job is not run, when the queue
  // is full or the pool is shutting down: the caller answers "busy".
  bool Submit(std::function<void()> job);
  // Runs no more jobs and waits for the running ones to return. Any thread
  // but a worker; again is harmless.
  void Shutdown();

  std::size_t threads() const { return workers_.size(); }

 private:
  void Serve();

  const std::size_t max_queued_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace lexora::server

#endif  // LEXORA_SERVER_WORK_POOL_H_
