// The folded lemma table of the window and its three queries.
#include "folded.h"

#include <algorithm>
#include <limits>

#include "lexora/fold.h"
#include "text.h"

namespace lxwin {

namespace {

std::u32string chars_of(std::string_view s) {
  std::u32string out;
  for (const ShownChar& c : shown_chars(s)) out += c.code;
  return out;
}

std::string shown_form(std::string_view word) {
  std::string s(word);
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

}  // namespace

FoldedLemmas::FoldedLemmas(const lexora::Database& db) {
  for (std::string& lemma : db.Complete("", std::numeric_limits<std::size_t>::max())) {
    if (lemma.empty() || static_cast<unsigned char>(lemma[0]) <= ' ') continue;
    std::string folded = lexora::Fold(lemma);
    keys_.push_back({std::move(folded), std::move(lemma)});
  }
  std::sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) {
    return a.folded != b.folded ? a.folded < b.folded : a.lemma < b.lemma;
  });
}

std::vector<std::string> FoldedLemmas::same(std::string_view word) const {
  std::string folded = lexora::Fold(shown_form(word));
  std::vector<std::string> out;
  auto it = std::lower_bound(keys_.begin(), keys_.end(), folded,
                             [](const Key& k, const std::string& f) { return k.folded < f; });
  for (; it != keys_.end() && it->folded == folded; ++it) out.push_back(it->lemma);
  return out;
}

std::vector<std::string> FoldedLemmas::beginning(std::string_view prefix, std::size_t limit) const {
  std::string folded = lexora::Fold(shown_form(prefix));
  std::vector<std::string> out;
  auto it = std::lower_bound(keys_.begin(), keys_.end(), folded,
                             [](const Key& k, const std::string& f) { return k.folded < f; });
  for (; it != keys_.end() && out.size() < limit && it->folded.compare(0, folded.size(), folded) == 0; ++it)
    out.push_back(it->lemma);
  return out;
}

std::vector<std::string> FoldedLemmas::near(std::string_view word, std::size_t limit) const {
  std::string folded = lexora::Fold(shown_form(word));
  std::u32string query = chars_of(folded);
  std::size_t most = query.size() <= kShortWord ? kShortDistance : kLongDistance;
  struct Hit {
    std::size_t distance;
    const Key* key;
  };
  std::vector<Hit> hits;
  for (const Key& k : keys_) {
    if (k.folded == folded) continue;  // the word itself is no suggestion
    // Lengths alone rule most lemmas out (bytes bound characters from above).
    if (k.folded.size() + most < query.size() || chars_of(k.folded).size() > query.size() + most) continue;
    std::size_t d = char_distance(folded, k.folded);
    if (d <= most) hits.push_back({d, &k});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
  std::vector<std::string> out;
  for (const Hit& h : hits) {
    if (out.size() == limit) break;
    if (std::find(out.begin(), out.end(), h.key->lemma) == out.end()) out.push_back(h.key->lemma);
  }
  return out;
}

std::size_t char_distance(std::string_view a_bytes, std::string_view b_bytes) {
  std::u32string a = chars_of(a_bytes), b = chars_of(b_bytes);
  std::vector<std::size_t> prev2(b.size() + 1), prev(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], prev2[j - 2] + 1);
    }
    prev2 = prev;
    prev = row;
  }
  return prev[b.size()];
}

}  // namespace lxwin
