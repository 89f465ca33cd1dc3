// Differences between two databases, keyed by content rather than offsets.
#ifndef LEXORA_TOOLS_LXDB_DIFF_H_
#define LEXORA_TOOLS_LXDB_DIFF_H_

#include <string>

#include "model.h"

namespace lxdb {

// Compares the databases in `a` and `b`. Synsets are matched by the sense
// keys of their words (offsets never count): a synset of `a` is the one of
// `b` sharing most of its keys. Writes the differences to `out` as text for
// a reviewer, or with `json` as one JSON document. Returns 0 when there is
// none, 1 when there are, 2 when a database cannot be read (the reasons in
// `diag`).
int diff_databases(const std::string& a, const std::string& b, bool json, std::string& out,
                   Diagnostics& diag);

}  // namespace lxdb

#endif  // LEXORA_TOOLS_LXDB_DIFF_H_
