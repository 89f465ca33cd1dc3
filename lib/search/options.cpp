// The one way from option flags to a search: the classic interface's flags
// and the environment as SearchOptions, and SearchOptions into a context.
#include <cstdlib>

#include "lexora/database.h"
#include "lexora/globals.h"
#include "search/internal.h"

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

namespace detail {

void apply_options(Ctx& c, const SearchOptions& options) {
  c.glosses = options.glosses;
  c.file_names = options.file_names;
  c.lexical_ids = options.lexical_ids;
  c.also_see = options.also_see;
  c.frames = options.frames;
  c.stop = options.stop;
}

}  // namespace detail
}  // namespace lexora
