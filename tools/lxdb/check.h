// Validator of a database directory.
#ifndef LEXORA_TOOLS_LXDB_CHECK_H_
#define LEXORA_TOOLS_LXDB_CHECK_H_

#include <cstdio>
#include <string>

namespace lxdb {

// Checks every file of the database in `dir`, writing one line per problem
// to `out`, then a summary line. Returns the number of problems found.
long check_database(const std::string& dir, std::FILE* out);

}  // namespace lxdb

#endif  // LEXORA_TOOLS_LXDB_CHECK_H_
