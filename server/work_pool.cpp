/*
 * Runs jobs on a fixed set of threads that take them, oldest first, from one bounded queue.
 * Submit, Shutdown and the workers' Serve loops share the queue and the closing flag, both guarded
 * by one mutex.
 */
#include "work_pool.h"

#include <algorithm>
#include <utility>

namespace lexora::server {

WorkPool::WorkPool(unsigned threads, std::size_t max_queued) : max_queued_(max_queued) {
  threads = std::max(1u, threads);
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Serve(); });
}

WorkPool::~WorkPool() { Shutdown(); }

bool WorkPool::Submit(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only waiting jobs count towards the limit, not running ones.
    if (closing_ || queue_.size() >= max_queued_) return false;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void WorkPool::Shutdown() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (std::thread& t : workers_) {
    // A repeated call finds the threads already joined and skips them.
    if (t.joinable()) t.join();
  }
  // What never ran goes here, outside the lock: its captures may hold
  // connections whose ends take locks of their own.
  dropped.clear();
}

void WorkPool::Serve() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (closing_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the lock released, so other workers and Submit can go on meanwhile.
    job();
  }
}

}  // namespace lexora::server
