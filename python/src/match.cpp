// Database.match: the lemmas of a match strategy, as a list of str.
#include "match.h"

#include <string>

#include "convert.h"
#include "gil.h"
#include "lexora/match.h"

namespace lexora_python {
namespace {

// Looks up lemmas by a named strategy and returns them as Python strings. The arguments become C++
// values first, so that the lookup can run without the GIL; its result is a plain struct, turned
// into an exception or a list only after the GIL is back. No stop flag is passed, unlike in the
// full-text search.
py::list Match(const PyDatabase& self, const py::handle& query, const std::string& strategy,
               const py::handle& limit) {
  DbRef db = self.Need();
  const std::size_t n = ParseLimit(limit, "limit");
  if (!lexora::IsMatchStrategy(strategy)) {
    std::string names;
    for (const lexora::MatchStrategyInfo& s : lexora::MatchStrategies())
      names += (names.empty() ? "" : ", ") + std::string(s.name);
    throw py::value_error("unknown strategy '" + strategy + "' (expected one of " + names + ")");
  }
  const std::string q = Bytes(query, "query");
  lexora::MatchResult found;
  {
    // The inner scope ends the release before the status check, since throwing the error and
    // building the list both need the GIL.
    GilReleased release;
    found = db->Match(strategy, q, n);
  }
  if (found.status != lexora::MatchResult::Status::kOk) throw py::value_error(found.error);
  py::list out(found.matches.size());
  for (std::size_t i = 0; i < found.matches.size(); ++i) out[i] = Text(found.matches[i]);
  return out;
}

}  // namespace

void RegisterMatch(Bindings& b) {
  b.database.def(
      "match", &Match, py::arg("query"), py::arg("strategy") = "prefix", py::arg("limit") = 100,
      "match(query, strategy='prefix', limit=100) -> list[str]\n\nLemmas `query` matches under "
      "`strategy` (exact, prefix, suffix, substring, re, lev, soundex, word, first, last; case "
      "and accents aside but for re), the first `limit` in index order: a list of str. Raises "
      "ValueError for an unknown strategy or a pattern that does not compile.");
}

}  // namespace lexora_python
