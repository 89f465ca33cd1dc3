// The lemmas of a database's four index files as one sorted list, and the
// match strategies the DICT front end offers over it.
#ifndef LEXORA_SERVER_LEMMAS_H_
#define LEXORA_SERVER_LEMMAS_H_

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/database.h"

namespace lexora::server {

// kGloss is the full-text search over glosses: the DICT front end answers it
// from the session, not from the lemmas (Match gives nothing for it).
enum class Strategy { kExact, kPrefix, kSuffix, kSubstring, kLev, kRe, kGloss };

struct StrategyInfo {
  const char* name;
  const char* description;
  Strategy strategy;
};

// Every strategy in the order SHOW STRAT lists them.
const std::vector<StrategyInfo>& Strategies();
// The strategy of a name ("." is the default one); nothing when unknown.
std::optional<Strategy> StrategyByName(std::string_view name);

// Lower case, blanks for underscores: how a query meets the lemmas.
std::string NormalizeQuery(std::string_view word);

class LemmaIndex {
 public:
  // Reads every lemma (blanks for underscores) of the four index files.
  explicit LemmaIndex(const Database& db);

  const std::vector<std::string>& lemmas() const { return lemmas_; }

  // Lemmas matching `query` under `strategy`, bytewise order. Sets *bad_pattern
  // (when given) for an `re` pattern that does not compile. The walk of
  // every lemma ends early once `stop` is set.
  std::vector<std::string> Match(Strategy strategy, std::string_view query,
                                 bool* bad_pattern = nullptr, const std::atomic<bool>* stop = nullptr) const;

 private:
  std::vector<std::string> lemmas_;  // sorted, unique, blanks for underscores
};

// Whether a and b are within one insertion, deletion or substitution (bytes).
bool WithinOneEdit(std::string_view a, std::string_view b);

}  // namespace lexora::server

#endif  // LEXORA_SERVER_LEMMAS_H_
