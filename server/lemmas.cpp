#include "lemmas.h"

#include <algorithm>

#include "lexora/fulltext.h"

namespace lexora::server {

namespace {

// The gloss strategy: the first word of each of the best synsets for the
// meaning `query`, each once, best first; none once `stop` is set.
MatchResult GlossMatches(const Database& db, std::string_view query, std::size_t limit,
                         const std::atomic<bool>* stop) {
  MatchResult r;
  std::vector<std::string>& out = r.matches;
  for (const SearchHit& hit : FullTextSearch(db, query, kSearchDefaultLimit, 0, stop)) {
    if (hit.synset.words.empty()) continue;
    const std::string& word = hit.synset.words.front().word;
    if (std::find(out.begin(), out.end(), word) == out.end()) out.push_back(word);
  }
  r.total = out.size();
  if (out.size() > limit) out.resize(limit);
  return r;
}

std::vector<StrategyInfo> MakeStrategies() {
  std::vector<StrategyInfo> all;
  for (const MatchStrategyInfo& s : MatchStrategies()) {
    std::string name(s.name);
    all.push_back(
        {name, std::string(s.description),
         [name](const Database& db, std::string_view query, std::size_t limit,
                const std::atomic<bool>* stop) { return db.Match(name, query, limit, stop); }});
  }
  // Strategies of the server's own, after the library's.
  all.push_back(
      {"gloss",
       "Search glosses and words for the meaning given: first word of each of the 10 best synsets",
       GlossMatches});
  return all;
}

}  // namespace

const std::vector<StrategyInfo>& Strategies() {
  static const std::vector<StrategyInfo> kStrategies = MakeStrategies();
  return kStrategies;
}

const StrategyInfo* StrategyByName(std::string_view name) {
  if (name == ".") name = "lev";  // what a client asks for a misspelling
  const auto& all = Strategies();
  auto it =
      std::find_if(all.begin(), all.end(), [&](const StrategyInfo& s) { return s.name == name; });
  return it == all.end() ? nullptr : &*it;
}

LemmaIndex::LemmaIndex(const Database& db) : db_(db) {
  headwords_ = db.Match("prefix", "", 0).total;  // builds the match table
  db.Suggest("a", 1);                            // maps or builds the suggestion table
}

}  // namespace lexora::server
