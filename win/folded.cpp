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
    std::size_t chars = shown_chars(folded).size();
    keys_.push_back({std::move(folded), std::move(lemma), chars});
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
  std::u32string key;
  for (const Key& k : keys_) {
    // Lengths alone rule most lemmas out.
    if (k.chars + most < query.size() || k.chars > query.size() + most) continue;
    if (k.folded == folded) continue;  // the word itself is no suggestion
    key.clear();
    for (const ShownChar& c : shown_chars(k.folded)) key += c.code;
    std::size_t d = char_distance(query, key, most);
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
  return char_distance(a, b, std::max(a.size(), b.size()));
}

std::size_t char_distance(std::u32string_view a, std::u32string_view b, std::size_t most) {
  // Three rows of the table; a row whose least entry is past `most` ends it.
  thread_local std::vector<std::size_t> prev2, prev, row;
  prev2.assign(b.size() + 1, 0);
  prev.resize(b.size() + 1);
  row.assign(b.size() + 1, 0);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    std::size_t least = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], prev2[j - 2] + 1);
      least = std::min(least, row[j]);
    }
    // A transposition reaches back two rows: stop only when both are past it.
    std::size_t least_prev = *std::min_element(prev.begin(), prev.end());
    if (least > most && least_prev > most) return most + 1;
    std::swap(prev2, prev);
    std::swap(prev, row);
  }
  return std::min(prev[b.size()], most + 1);
}

}  // namespace lxwin
