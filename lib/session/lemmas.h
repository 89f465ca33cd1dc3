// The lemmas of a session's four index files, read once and shared by every
// query that walks them all (the match strategies, the suggestion trie, the
// folded lemmas): each lemma once, in index order, with what the index
// lines say of it.
#ifndef LEXORA_LIB_SESSION_LEMMAS_H_
#define LEXORA_LIB_SESSION_LEMMAS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/database.h"

namespace lexora::detail {

struct alignas(kCacheLineBytes) LemmaList {
  // Shown forms (blanks for underscores), lemma after lemma, in index order:
  // the bytewise order of the written forms, underscores kept.
  std::string shown;
  std::vector<uint32_t> start;    // lemma i is shown[start[i], start[i + 1]); size() + 1 of them
  std::vector<uint8_t> pos_mask;  // bit p: index file p holds it
  std::vector<int32_t> senses;    // its sense counts across those files

  std::size_t size() const { return pos_mask.size(); }
  std::string_view shown_at(std::size_t i) const {
    return std::string_view(shown).substr(start[i], start[i + 1] - start[i]);
  }
};

// The lemmas of `db`, read on first use under the fault guard and then only
// read: an index file cut short under the session gives the lemmas of its
// whole lines up to the first page it no longer backs.
const LemmaList& SessionLemmas(const Database& db);

}  // namespace lexora::detail

#endif  // LEXORA_LIB_SESSION_LEMMAS_H_
