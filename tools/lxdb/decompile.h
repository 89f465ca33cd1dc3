// Decompiler: the lexicon source of any database directory in the format.
#ifndef LEXORA_TOOLS_LXDB_DECOMPILE_H_
#define LEXORA_TOOLS_LXDB_DECOMPILE_H_

#include <map>
#include <string>

#include "model.h"

namespace lxdb {

// The source files (name -> text) that `lxdb build` compiles into a database
// answering every search as the one in `db_dir` does; for a database lxdb
// built, into the same bytes. A database `lxdb check` finds problems in is
// refused with those problems in `diag`; with `force` its damaged records
// are left out instead, each named in diag.warnings. Returns false, with the
// reasons in diag.errors, when there is nothing to write.
bool decompile_database(const std::string& db_dir, bool force,
                        std::map<std::string, std::string>& files, Diagnostics& diag);

}  // namespace lxdb

#endif  // LEXORA_TOOLS_LXDB_DECOMPILE_H_
