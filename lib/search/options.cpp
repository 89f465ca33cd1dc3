// The one way from option flags to a search: the classic interface's flags
// and the environment as SearchOptions (apply_options, search/internal.h,
// takes them into a context).
#include <cstdlib>

#include "lexora/database.h"
#include "lexora/globals.h"

namespace lexora {

SearchOptions SearchOptions::FromEnvironment() {
  SearchOptions options;
  const char* v = std::getenv("LXDEBUG");
  options.lexical_ids = v != nullptr && *v != '\0';
  return options;
}

SearchOptions ClassicSearchOptions() {
  SearchOptions options = SearchOptions::FromEnvironment();
  options.glosses = dflag;
  options.file_names = fnflag != 0;
  options.also_see = saflag != 0;
  options.frames = frflag != 0;
  return options;
}

}  // namespace lexora
