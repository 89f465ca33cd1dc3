// The program's stopsearch(), asked by the classic interface's searches. A
// program that never uses the classic interface need not define it: the
// reference is weak, and a program without one is never asked.
#ifndef LEXORA_LIB_STOP_HOOK_H_
#define LEXORA_LIB_STOP_HOOK_H_

#include <cstdint>

[[gnu::weak]] int16_t stopsearch();

namespace lexora::detail {

// What the program's stopsearch() says; 0 (go on) without one.
inline int16_t program_stopsearch() { return &stopsearch != nullptr ? stopsearch() : 0; }

}  // namespace lexora::detail

#endif  // LEXORA_LIB_STOP_HOOK_H_
