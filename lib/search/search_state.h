// Per-search state of the driver, shared by the search modules of lib/search.
#ifndef LEXORA_LIB_SEARCH_SEARCH_STATE_H_
#define LEXORA_LIB_SEARCH_SEARCH_STATE_H_

#include <cstdint>

#include "lexora/types.h"

namespace lexora {

struct SearchState {
  int16_t sense = 0;   // 0-based sense being processed by the driver's loop
  int16_t prflag = 0;  // 1 once the current sense's header and synset are written
};

SearchState& search_state();

// Writes the sense header (sense line and synset) once per sense.
void write_sense_header(SynsetPtr synptr);

}  // namespace lexora

#endif  // LEXORA_LIB_SEARCH_SEARCH_STATE_H_
