// The engine's error hook. Errors are silent in this system: the null or 0
// result tells the caller. Tests may observe the texts.
#include "pcgrep/regexp.h"

namespace {
struct RegerrorState {
  lexora::rx::regerror_observer observer = nullptr;
};
RegerrorState& state() {
  static RegerrorState s;
  return s;
}
}  // namespace

namespace lexora::rx {
regerror_observer set_regerror_observer(regerror_observer fn) {
  regerror_observer old = state().observer;
  state().observer = fn;
  return old;
}
}  // namespace lexora::rx

void regerror(const char* s) {
  if (state().observer != nullptr) state().observer(s);
}
