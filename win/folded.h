// Words as people type them: case and accents set aside with the library's
// folding (lexora/fold.h), so that "CAFÉ", "Café" and "cafe" all reach
// "café", and near words counted in characters, not bytes.
#ifndef LEXORA_WIN_FOLDED_H_
#define LEXORA_WIN_FOLDED_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/database.h"
#include "lexora/match.h"

namespace lxwin {

// Nearest words offered for a word of at most kShortWord characters are at
// most kShortDistance edits away, others kLongDistance.
inline constexpr std::size_t kShortWord = 4;
inline constexpr std::size_t kShortDistance = 1;
inline constexpr std::size_t kLongDistance = 2;

// Every lemma of a session by its folded form: the session's own table
// (Database::FoldedLemmas), but the lemmas whose shown form starts with a
// blank or a control character. Only read; valid while the session lives.
class FoldedLemmas {
 public:
  explicit FoldedLemmas(const lexora::Database& db);

  // Lemmas (shown form, blanks for underscores) whose folded form is that of `word`.
  std::vector<std::string> same(std::string_view word) const;
  // Lemmas whose folded form begins with that of `prefix`, in folded order.
  std::vector<std::string> beginning(std::string_view prefix, std::size_t limit) const;
  // Lemmas whose folded form is near that of `word`, nearest first.
  std::vector<std::string> near(std::string_view word, std::size_t limit) const;
  std::size_t size() const { return size_; }

 private:
  lexora::FoldedLemmaView table_;  // by folded form, then index order
  std::size_t size_ = 0;           // the lemmas offered
};

// Optimal-string-alignment distance of two texts in characters (a byte that
// is not UTF-8 counts as one character).
std::size_t char_distance(std::string_view a, std::string_view b);
// The same on decoded characters; any distance past `most` is reported as most + 1.
std::size_t char_distance(std::u32string_view a, std::u32string_view b, std::size_t most);

}  // namespace lxwin

#endif  // LEXORA_WIN_FOLDED_H_
