// Match strategies: lemmas found by the shape of their written form (prefix,
// pattern, sound, one edit away, ...), as `Database::Match` answers them.
// Lemmas are compared in their shown form (blanks for underscores), folded
// (lexora/fold.h) unless the strategy says otherwise.
#ifndef LEXORA_MATCH_H_
#define LEXORA_MATCH_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lexora {

// One strategy as listed to people and clients.
struct MatchStrategyInfo {
  std::string_view name;         // "prefix", "lev", ...
  std::string_view description;  // one line
};

// Every strategy Database::Match knows, in the order they are listed.
const std::vector<MatchStrategyInfo>& MatchStrategies();

// Whether Database::Match knows `name`.
bool IsMatchStrategy(std::string_view name);

// The longest query (bytes) any strategy takes.
constexpr std::size_t kMaxMatchQuery = 255;
// What Database::Match returns at most unless told otherwise.
constexpr std::size_t kDefaultMatchLimit = 100;

// The answer of Database::Match.
struct MatchResult {
  enum class Status {
    kOk,               // `matches` holds the answer (perhaps none)
    kUnknownStrategy,  // no strategy of that name
    kBadQuery,         // the query is too long, or its pattern does not compile
  };
  Status status = Status::kOk;
  std::string error;                 // for kBadQuery: what is wrong, one line
  std::vector<std::string> matches;  // shown forms, each once, in index order, at most the limit
  std::size_t total = 0;             // how many matched before the limit
};

namespace detail {
struct FoldedTable;
}  // namespace detail

// Every lemma of a session once, in order of its folded form (lexora/fold.h),
// then index order: what Database::FoldedLemmas returns. A view of the
// session's table, cheap to copy, valid while the Database lives.
class FoldedLemmaView {
 public:
  std::size_t size() const;
  // The folded form of the i-th lemma (i < size()).
  std::string_view folded(std::size_t i) const;
  // The shown form (blanks for underscores) of the i-th lemma.
  std::string_view shown(std::size_t i) const;
  // The first place whose folded form is not below `key`, or size().
  std::size_t lower_bound(std::string_view key) const;

 private:
  friend class Database;
  explicit FoldedLemmaView(const detail::FoldedTable* table) : table_(table) {}
  const detail::FoldedTable* table_;
};

// The American Soundex code (a letter and three digits) of the letters of
// Fold(word); "" when it has no letter a-z.
std::string Soundex(std::string_view word);

}  // namespace lexora

#endif  // LEXORA_MATCH_H_
