// The GIL hand-over of GilReleased.
#include "gil.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace lexora_python {
namespace {

// Releasing the GIL for a search
//
// A call holds the GIL for a few microseconds (arguments, result objects) and
// releases it for the search (some 20 us for a define). When the search ends
// while another thread holds the GIL, taking it back the ordinary way sleeps
// on the interpreter's condition variable, and waking a thread that sleeps on
// an idle CPU (of a virtual machine above all) takes 10 to 50 us, all that
// time with the GIL free. With short calls from several threads that wake-up,
// not the search, bounded the rate: four threads made no more calls than one.
//
// So a thread whose search is done first waits, briefly, while
// g_module_holds_gil says that a thread which came back through this module
// holds the GIL (or is taking it). That thread clears the flag as soon as it
// has released the GIL for its next search, the waiter claims the flag and
// takes the GIL, now free, without sleeping. The flag is only a hint: code
// outside the module takes and releases the GIL without touching it, and the
// GIL is always taken with PyEval_RestoreThread, so a wrong hint costs at
// most one bounded wait, never a wrong result.
//
// The wait spins with a pause instruction for its first kPauseNs, then
// yields the CPU between looks, so that on a busy machine the threads that
// have work (the GIL's holder among them) run instead. Yielding matters as
// much as spinning: a waiter that gives up while a caller holds the GIL
// sleeps in the interpreter, and such sleepers hold on: woken late, each
// takes the GIL from under a waiter that had claimed it, which then sleeps
// in its turn; four threads fell back to the rate of one or two that way.
// The whole wait is bounded (kMaxWaitNs) and adapts: it halves when a wait
// runs out (the GIL held elsewhere, say by a thread in pure Python) and
// grows back when waits end in time. Only a few threads wait at once, none
// on a single CPU.

constexpr int kMaxWaiters = 4;
constexpr std::int64_t kPauseNs = 20'000;
constexpr std::int64_t kMaxWaitNs = 1'000'000;
constexpr std::int64_t kMinWaitNs = 2'000;
// Each on its own cache line, so that the waiters' reads of the flag are
// not disturbed by the writes to the others.
alignas(64) std::atomic<bool> g_module_holds_gil{false};
alignas(64) std::atomic<int> g_waiters{0};
alignas(64) std::atomic<std::int64_t> g_wait_ns{kMaxWaitNs};

// Threads that may wait at once: fewer than the CPUs this process may run on.
int WaiterLimit() {
  static const int limit = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus - 1, 0, kMaxWaiters);
  }();
  return limit;
}

inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Waits, for at most the current budget, until no thread that came through
// this module holds the GIL, and claims the flag for this thread.
void AwaitGilHandover() {
  if (g_waiters.fetch_add(1, std::memory_order_relaxed) >= WaiterLimit()) {
    g_waiters.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  using Clock = std::chrono::steady_clock;
  const std::int64_t budget = g_wait_ns.load(std::memory_order_relaxed);
  const Clock::time_point start = Clock::now();
  bool claimed = false;
  std::int64_t waited = 0;
  for (unsigned i = 0;; ++i) {
    if (!g_module_holds_gil.load(std::memory_order_relaxed) &&
        !g_module_holds_gil.exchange(true, std::memory_order_relaxed)) {
      claimed = true;
      break;
    }
    if (waited < kPauseNs) {
      CpuPause();
      if (i % 8 != 7) continue;
    } else {
      sched_yield();
    }
    waited = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    if (waited >= budget) break;
  }
  g_waiters.fetch_sub(1, std::memory_order_relaxed);
  if (claimed) {
    if (waited > 0 && budget < kMaxWaitNs) {
      g_wait_ns.store(std::min(kMaxWaitNs, budget + budget / 4 + 1), std::memory_order_relaxed);
    }
  } else {
    g_wait_ns.store(std::max(kMinWaitNs, budget / 2), std::memory_order_relaxed);
  }
}

}  // namespace

GilReleased::GilReleased() : state_(PyEval_SaveThread()) {
  g_module_holds_gil.store(false, std::memory_order_relaxed);
}

GilReleased::~GilReleased() {
  AwaitGilHandover();
  PyEval_RestoreThread(state_);
  g_module_holds_gil.store(true, std::memory_order_relaxed);
}

}  // namespace lexora_python
