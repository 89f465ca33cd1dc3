// Where the database lives when LXSEARCHDIR does not say.
#ifndef LEXORA_LIB_LXUTIL_DEFAULTDIR_H_
#define LEXORA_LIB_LXUTIL_DEFAULTDIR_H_

#include <string>

namespace lexora {

// The default database directory: the sample database beside the program (a
// build tree), the installed one relative to the shared library that holds
// this code, then relative to the program, then the configured default.
std::string DefaultDatabaseDirectory();

}  // namespace lexora

#endif  // LEXORA_LIB_LXUTIL_DEFAULTDIR_H_
