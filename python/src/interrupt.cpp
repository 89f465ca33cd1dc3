#include "interrupt.h"

#include <pybind11/pybind11.h>
#include <signal.h>

namespace py = pybind11;

namespace lexora_python {

// Why a handler of our own and not a thread that runs the handlers while it
// waits for the search: a thread started (or woken) per call costs tens of
// microseconds, ten times a short lx call. Standing in for the
// interpreter's SIGINT handler during the search costs two sigaction calls,
// and it stops the search at once rather than at the next look.
namespace {

// What a SIGINT during a search sets, and the interpreter's handler it then
// calls; both belong to the main thread's call in progress.
std::atomic<std::atomic<bool>*> g_stop{nullptr};
struct sigaction g_python_handler;

void OnInterrupt(int sig, siginfo_t* info, void* context) {
  if (std::atomic<bool>* stop = g_stop.load(std::memory_order_relaxed))
    stop->store(true, std::memory_order_relaxed);
  if (g_python_handler.sa_flags & SA_SIGINFO) {
    g_python_handler.sa_sigaction(sig, info, context);
  } else {
    g_python_handler.sa_handler(sig);
  }
}

bool IsFunction(const struct sigaction& a) {
  if (a.sa_flags & SA_SIGINFO) return a.sa_sigaction != nullptr;
  return a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN;
}

// Our handler stands in for the interpreter's while it lives.
class StandIn {
 public:
  StandIn() {
    if (sigaction(SIGINT, nullptr, &g_python_handler) != 0 || !IsFunction(g_python_handler)) return;
    struct sigaction ours = {};
    ours.sa_sigaction = OnInterrupt;
    ours.sa_mask = g_python_handler.sa_mask;
    ours.sa_flags = (g_python_handler.sa_flags & (SA_ONSTACK | SA_RESTART)) | SA_SIGINFO;
    active_ = sigaction(SIGINT, &ours, nullptr) == 0;
  }
  ~StandIn() {
    if (active_) sigaction(SIGINT, &g_python_handler, nullptr);
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

 private:
  bool active_ = false;
};

// A SIGINT sets `stop` while this lives.
class Aimed {
 public:
  explicit Aimed(std::atomic<bool>* stop) { g_stop.store(stop, std::memory_order_relaxed); }
  ~Aimed() { g_stop.store(nullptr, std::memory_order_relaxed); }
  Aimed(const Aimed&) = delete;
  Aimed& operator=(const Aimed&) = delete;
};

}  // namespace

void RunInterruptible(const std::function<void(const std::atomic<bool>* stop)>& search) {
  std::atomic<bool> stop{false};
  // The interpreter's main thread, the one signal handlers run on; found
  // with the GIL held on the first call.
  static const unsigned long main_thread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  if (PyThread_get_thread_ident() != main_thread) {
    py::gil_scoped_release release;
    search(&stop);
    return;
  }
  StandIn stand_in;
  while (true) {
    stop.store(false, std::memory_order_relaxed);
    {
      Aimed aimed(&stop);
      py::gil_scoped_release release;
      search(&stop);
    }
    if (!stop.load(std::memory_order_relaxed)) return;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
}

}  // namespace lexora_python
