// The "Similar senses" item of the Noun and Verb menus: the senses nearest
// each sense of the word, listed in the pane.
#ifndef LEXORA_WIN_SIMILAR_H_
#define LEXORA_WIN_SIMILAR_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "lexora/database.h"
#include "misc.h"

namespace lxwin {

// Its entry number in the menu, past every search of the menu tables, and
// the search type its job carries (no search of the library has it).
inline constexpr int kSimilarEntry = 30;
inline constexpr int16_t kSimilarSearch = 100;
inline constexpr const char* kSimilarLabel = "Similar senses of %s";
// The status line names the search by this.
inline constexpr const char* kSimilarTitle = "Similar Senses";
// Senses listed for each sense of the word.
inline constexpr std::size_t kSimilarSenses = 10;

// Whether part of speech p has the item (nouns and verbs).
inline bool has_similar(int p) { return p == 1 || p == 2; }

// Appends to `h` the senses nearest sense `whichsense` (0: each sense) of
// `word` in `pos`, by Wu-Palmer similarity, best first.
TextBlock& similar_senses(const lexora::Database& db, const std::string& word, TextBlock& h,
                          int pos, int whichsense);

}  // namespace lxwin

#endif  // LEXORA_WIN_SIMILAR_H_
