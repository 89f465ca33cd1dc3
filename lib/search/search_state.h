// The classic interface's search state: the context its searches run in
// (result buffer, counters, printing state), for code that inspects it.
#ifndef LEXORA_LIB_SEARCH_SEARCH_STATE_H_
#define LEXORA_LIB_SEARCH_SEARCH_STATE_H_

#include "context.h"  // beside this header, for code outside the library

namespace lexora {

detail::Ctx& search_state();

}  // namespace lexora

#endif  // LEXORA_LIB_SEARCH_SEARCH_STATE_H_
