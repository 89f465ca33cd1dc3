// Per-search state of the driver, shared by the search modules of lib/search.
#ifndef LEXORA_LIB_SEARCH_SEARCH_STATE_H_
#define LEXORA_LIB_SEARCH_SEARCH_STATE_H_

#include <cstdint>
#include <string>

#include "lexora/types.h"

namespace lexora {

struct SearchState {
  int16_t sense = 0;   // 0-based sense being processed by the driver's loop
  int16_t prflag = 0;  // 1 once the current sense's header and synset are written

  // The result buffer. `report` holds the text; `bufsize` is the size the
  // buffer has grown to (the text plus its terminator always fits below it).
  std::string report;
  int32_t bufsize = LX_SEARCHBUF_INIT;
  int16_t overflag = 0;  // an append was refused; later appends are dropped

  // Synset printing.
  int16_t prsense = 0;     // show lexical ids after words (LXDEBUG set)
  int16_t adj_marker = 0;  // marker found by the last deadjify: 0, 1 (a), 2 (ip), 3 (p)
  int16_t lexical_ids = -1;  // 0 or 1 set by a session; -1: LXDEBUG decides

  // How the last findtheinfo ended.
  bool overflowed = false;
  bool aborted = false;
};

SearchState& search_state();

// Writes the sense header (sense line and synset) once per sense.
void write_sense_header(SynsetPtr synptr);

// The result buffer's text (created empty on first use); it stays owned by the
// library and is reused by the next search.
char* report_buffer();

// Synset printing helpers used inside the module.
// Appends word `wdnum` (0-based) of `synptr` to `buf`: marker cut off, lexical id
// when shown, for adjectives the readable marker and direct antonyms.
void printword(std::string& buf, SynsetPtr synptr, int wdnum, int adjmarker, int antflag);
// The antonyms of word `wdnum` (1-based), each written through `templ` (one
// "%s"), separated by `tail`; empty when the word has none.
std::string printant(int dbase, SynsetPtr synptr, int wdnum, const char* templ, const char* tail);

}  // namespace lexora

#endif  // LEXORA_LIB_SEARCH_SEARCH_STATE_H_
