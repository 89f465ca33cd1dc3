// Compiler back end: completes a lexicon and writes the database files.
#ifndef LEXORA_TOOLS_LXDB_WRITER_H_
#define LEXORA_TOOLS_LXDB_WRITER_H_

#include <string>

#include "model.h"

namespace lxdb {

// Adds inverse pointers and the similar pointers of adjective clusters,
// assigns lexical ids. Problems (clashing explicit ids) go to `diag`.
void complete_lexicon(Lexicon& lex, Diagnostics& diag);

// Reports every cycle of hypernym pointers (run on a completed lexicon, so
// that hyponym pointers count too): a cycle would send the searches round
// forever.
void check_hypernym_cycles(const Lexicon& lex, Diagnostics& diag);

// Completes `lex`, lays the files out and writes them into `out_dir`, which is
// replaced as a whole only when everything succeeded (the files are written
// into a temporary sibling directory first). Returns false with the reasons in
// `diag` otherwise; nothing is left behind then.
bool write_database(Lexicon& lex, const std::string& out_dir, Diagnostics& diag);

// The 1738-byte notice that heads the noun data file.
std::string noun_notice();

}  // namespace lxdb

#endif  // LEXORA_TOOLS_LXDB_WRITER_H_
