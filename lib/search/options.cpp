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

void SetClassicSearchOptions(const SearchOptions& options) {
  dflag = static_cast<int16_t>(options.glosses);
  fnflag = options.file_names ? 1 : 0;
  saflag = options.also_see ? 1 : 0;
  frflag = options.frames ? 1 : 0;
}

int RaiseClassicStop() {
  abortsearch = 1;
  return abortsearch;
}

int ClassicStop() { return abortsearch; }

}  // namespace lexora
