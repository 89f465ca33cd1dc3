// The match strategies the DICT front end offers: the library's
// (lexora/match.h), then any the server adds of its own, over one database.
#ifndef LEXORA_SERVER_LEMMAS_H_
#define LEXORA_SERVER_LEMMAS_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/database.h"
#include "lexora/match.h"

namespace lexora::server {

// Matches a DICT reply lists at most unless the server is told otherwise.
inline constexpr std::size_t kDefaultMaxMatches = 2000;

struct StrategyInfo {
  std::string name;
  std::string description;
  // The first `limit` lemmas `query` matches, in index order, and their
  // count; a walk of every lemma ends early once `stop` is set.
  std::function<MatchResult(const Database& db, std::string_view query, std::size_t limit,
                            const std::atomic<bool>* stop)>
      match;
};

// Every strategy in the order SHOW STRAT lists them.
const std::vector<StrategyInfo>& Strategies();
// The strategy of a name ("." is the default one, lev); null when unknown.
const StrategyInfo* StrategyByName(std::string_view name);

// What the DICT front end holds of a database: its tables built before the
// server answers anyone, so that no request pays for them.
class LemmaIndex {
 public:
  explicit LemmaIndex(const Database& db);

  // Lemmas of the four index files (each once).
  std::size_t headwords() const { return headwords_; }

  // The first `limit` lemmas `query` matches under `strategy`, in index order.
  MatchResult Match(const StrategyInfo& strategy, std::string_view query, std::size_t limit,
                    const std::atomic<bool>* stop = nullptr) const {
    return strategy.match(db_, query, limit, stop);
  }

 private:
  const Database& db_;
  std::size_t headwords_ = 0;
};

}  // namespace lexora::server

#endif  // LEXORA_SERVER_LEMMAS_H_
