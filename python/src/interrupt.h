// Long calls that Ctrl+C can interrupt: the search runs with the GIL
// released and a stop flag that SIGINT sets.
#ifndef LEXORA_PYTHON_INTERRUPT_H_
#define LEXORA_PYTHON_INTERRUPT_H_

#include <atomic>
#include <functional>

namespace lexora_python {

// Runs `search(stop)` with the GIL released; call with the GIL held. On the
// main thread, while Python handles SIGINT (Ctrl+C), a SIGINT during the
// search sets `stop` at once as well as telling the interpreter; once the
// search has returned, the handlers run here and when one raises
// (KeyboardInterrupt) the exception propagates as py::error_already_set
// (when none raises, the search runs again, as the signal never came). An
// exception of the search itself propagates as it is.
void RunInterruptible(const std::function<void(const std::atomic<bool>* stop)>& search);

}  // namespace lexora_python

#endif  // LEXORA_PYTHON_INTERRUPT_H_
