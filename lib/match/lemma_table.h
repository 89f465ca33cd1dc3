// The lemma table of the match strategies: every lemma of the four index
// files once, in index order (bytewise order of the written form, with its
// underscores), with its shown and folded forms, and the orders the
// strategies bisect.
#ifndef LEXORA_LIB_MATCH_LEMMA_TABLE_H_
#define LEXORA_LIB_MATCH_LEMMA_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/database.h"

namespace lexora {

struct Database::LemmaTable {
  struct Lemma {
    uint32_t shown = 0;     // where its shown form starts in `text`
    uint32_t folded = 0;    // where its folded form starts; the shown form ends there
    uint32_t end = 0;       // where the folded form ends
    uint32_t soundex = 0;   // its Soundex code packed in four bytes, 0 for none
    uint8_t pos_mask = 0;   // bit p: index file p holds it
    int32_t senses = 0;     // senses across those files
  };
  std::string text;                // shown and folded forms, lemma after lemma
  std::vector<Lemma> lemmas;       // index order
  std::vector<uint32_t> by_folded;   // lemma numbers in order of folded form, then number
  std::vector<uint32_t> by_soundex;  // lemma numbers with a code, by code, then number

  std::size_t size() const { return lemmas.size(); }
  std::string_view shown(std::size_t i) const {
    return std::string_view(text).substr(lemmas[i].shown, lemmas[i].folded - lemmas[i].shown);
  }
  std::string_view folded(std::size_t i) const {
    return std::string_view(text).substr(lemmas[i].folded, lemmas[i].end - lemmas[i].folded);
  }

  // Reads the lemmas of `db`'s index files (under the fault guard: a file cut
  // short gives the lemmas of its whole lines).
  static LemmaTable Build(const Database& db);
};

// A Soundex code packed into four bytes (0 for "").
uint32_t PackSoundex(std::string_view code);

}  // namespace lexora

#endif  // LEXORA_LIB_MATCH_LEMMA_TABLE_H_
