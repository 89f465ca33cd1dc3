// The folded lemma table of the match strategies and of Database::FoldedLemmas:
// the session's lemmas (session/lemmas.h), each folded once, and the orders
// the strategies bisect.
#ifndef LEXORA_LIB_MATCH_LEMMA_TABLE_H_
#define LEXORA_LIB_MATCH_LEMMA_TABLE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/database.h"
#include "session/lemmas.h"

namespace lexora::detail {

struct alignas(kCacheLineBytes) FoldedTable {
  std::shared_ptr<const LemmaList> lemmas;  // the session's, in index order
  std::string text;                         // folded forms, lemma after lemma
  std::vector<uint32_t> start;  // lemma i folds to text[start[i], start[i + 1]); size() + 1 of them
  std::vector<uint32_t> soundex;     // lemma i's Soundex code packed in four bytes, 0 for none
  std::vector<uint32_t> by_folded;   // lemma numbers in order of folded form, then number
  std::vector<uint32_t> by_soundex;  // lemma numbers with a code, by code, then number

  // Lemmas folded: all of the session's but those past where 32-bit offsets end.
  std::size_t size() const { return soundex.size(); }
  std::string_view shown(std::size_t i) const { return lemmas->shown_at(i); }
  std::string_view folded(std::size_t i) const {
    return std::string_view(text).substr(start[i], start[i + 1] - start[i]);
  }
};

// The folded table of `db`, built on first use from its lemmas and then only read.
const FoldedTable& SessionFolded(const Database& db);

// A Soundex code packed into four bytes (0 for "").
uint32_t PackSoundex(std::string_view code);

}  // namespace lexora::detail

#endif  // LEXORA_LIB_MATCH_LEMMA_TABLE_H_
