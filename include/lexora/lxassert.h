// Fatal assertions for failed allocations. The report is the front end's:
// by default the standard message on the error stream and an abnormal end;
// a front end may install its own handler (it must not return).
#ifndef LEXORA_LXASSERT_H_
#define LEXORA_LXASSERT_H_

using lx_assert_handler = void (*)(const char* expr, const char* module, int line);

// Installs `handler` (null restores the default); returns the previous one.
lx_assert_handler lx_set_assert_handler(lx_assert_handler handler);
[[noreturn]] void lx_assert_failed(const char* expr, const char* module, int line);

#define LX_ASSERT(expr, module) \
  ((expr) ? static_cast<void>(0) : lx_assert_failed(#expr, module, __LINE__))

#endif  // LEXORA_LXASSERT_H_
