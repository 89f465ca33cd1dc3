// Where the database lives when LXSEARCHDIR does not say.
#ifndef LEXORA_LIB_LXUTIL_DEFAULTDIR_H_
#define LEXORA_LIB_LXUTIL_DEFAULTDIR_H_

#include <string>

namespace lexora {

// The default database directory: the sample database beside the program (a
// build tree), the installed one relative to the shared object that holds
// this code (the shared library, the Python module), then relative to the
// program (a statically linked one too), then the configured default.
// "Relative" is the configured relative path, else the nearest directory
// above that holds share/lexora/dict.
std::string DefaultDatabaseDirectory();

namespace detail {
// The directory start-up opens: LXSEARCHDIR when set (even empty), else
// DefaultDatabaseDirectory().
std::string default_database_directory();
}  // namespace detail

}  // namespace lexora

#endif  // LEXORA_LIB_LXUTIL_DEFAULTDIR_H_
