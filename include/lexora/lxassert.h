// Fatal assertions for failed allocations. The report is the front end's:
// by default the standard message on the error stream and an abnormal end;
// a front end may install its own handler (it must not return). Inside a
// session call (lexora::Database) with no handler installed, a failed
// assertion throws lexora::AllocationFailure instead, so that a server or an
// interpreter reports it to the caller and goes on.
#ifndef LEXORA_LXASSERT_H_
#define LEXORA_LXASSERT_H_

#include <new>

namespace lexora {

// What a session call throws when an allocation the library checks fails;
// the fields are those of the classic report.
struct AllocationFailure : std::bad_alloc {
  AllocationFailure(const char* e, const char* m, int l) : expr(e), module(m), line(l) {}
  const char* what() const noexcept override { return "lexora: out of memory"; }
  const char* expr;
  const char* module;
  int line;
};

namespace detail {

// While one lives on a thread, failed assertions there throw (see above).
class ThrowingAsserts {
 public:
  ThrowingAsserts();
  ~ThrowingAsserts();
  ThrowingAsserts(const ThrowingAsserts&) = delete;
  ThrowingAsserts& operator=(const ThrowingAsserts&) = delete;
};

}  // namespace detail
}  // namespace lexora

using lx_assert_handler = void (*)(const char* expr, const char* module, int line);

// Installs `handler` (null restores the default); returns the previous one.
lx_assert_handler lx_set_assert_handler(lx_assert_handler handler);
[[noreturn]] void lx_assert_failed(const char* expr, const char* module, int line);

#define LX_ASSERT(expr, module) \
  ((expr) ? static_cast<void>(0) : lx_assert_failed(#expr, module, __LINE__))

#endif  // LEXORA_LXASSERT_H_
