#include "check.h"
namespace lxdb { long check_database(const std::string&, std::FILE*) { return 0; } }
