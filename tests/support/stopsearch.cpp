// The library's stopsearch callback for test programs: by default it never
// stops; a test may install its own rule.
#include "support/test_support.h"

namespace {
std::function<int16_t()>& hook() {
  static std::function<int16_t()> fn;
  return fn;
}
}  // namespace

namespace testing_support {
void set_stopsearch(std::function<int16_t()> fn) { hook() = std::move(fn); }
}  // namespace testing_support

int16_t stopsearch() { return hook() ? hook()() : 0; }
