// Reader of the lexicon source directory (format described in data/README.md).
#ifndef LEXORA_TOOLS_LXDB_SOURCE_H_
#define LEXORA_TOOLS_LXDB_SOURCE_H_

#include <string>

#include "model.h"

namespace lxdb {

// Reads every source file of `dir` into `lex`, resolving references. Problems
// go to `diag`; the lexicon is usable only when diag.errors is empty.
void read_source(const std::string& dir, Lexicon& lex, Diagnostics& diag);

// Part of speech allowed to carry pointer `type`, and whether a pointer of
// that type may go from `from_pos` to `to_pos` (parts of speech 1..4).
bool pointer_allowed_from(int type, int from_pos);
bool pointer_target_allowed(int type, int from_pos, int to_pos);

}  // namespace lxdb

#endif  // LEXORA_TOOLS_LXDB_SOURCE_H_
