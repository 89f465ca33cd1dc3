// Fatal assertions: the front end's report, or the standard one.
#include "lexora/lxassert.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A failed assertion goes first to the installed handler, then, if that returns or none is set,
// becomes an AllocationFailure exception on a thread with a live ThrowingAsserts, and otherwise
// prints its message and aborts.
[[noreturn]] void default_handler(const char* expr, const char* module, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, module, line);
  std::fflush(stderr);
  std::abort();
}

lx_assert_handler current_handler = nullptr;

// A count rather than a flag, so that ending an inner scope leaves the outer one in force.
thread_local int throwing_depth = 0;  // ThrowingAsserts alive on this thread

}  // namespace

lx_assert_handler lx_set_assert_handler(lx_assert_handler handler) {
  lx_assert_handler previous = current_handler;
  current_handler = handler;
  return previous;
}

lexora::detail::ThrowingAsserts::ThrowingAsserts() { ++throwing_depth; }
lexora::detail::ThrowingAsserts::~ThrowingAsserts() { --throwing_depth; }

void lx_assert_failed(const char* expr, const char* module, int line) {
  if (current_handler != nullptr) current_handler(expr, module, line);
  if (throwing_depth > 0) throw lexora::AllocationFailure(expr, module, line);
  default_handler(expr, module, line);
}
