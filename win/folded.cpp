// The folded lemma table of the window and its three queries.
#include "folded.h"

#include <algorithm>

#include "lexora/fold.h"
#include "text.h"

namespace lxwin {

namespace {

std::u32string chars_of(std::string_view s) {
  std::u32string out;
  for (const ShownChar& c : shown_chars(s)) out += c.code;
  return out;
}

// Whether a lemma is offered: one starting with a blank or a control
// character is no word a person types.
bool offered(std::string_view lemma) {
  return !lemma.empty() && static_cast<unsigned char>(lemma[0]) > ' ';
}

// Bytes that do not continue a UTF-8 sequence: no more than the characters
// shown_chars finds.
std::size_t lead_bytes(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return n;
}

std::string shown_form(std::string_view word) {
  std::string s(word);
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

}  // namespace

FoldedLemmas::FoldedLemmas(const lexora::Database& db) : table_(db.FoldedLemmas()) {
  for (std::size_t i = 0; i < table_.size(); ++i) size_ += offered(table_.shown(i));
}

std::vector<std::string> FoldedLemmas::same(std::string_view word) const {
  std::string folded = lexora::Fold(shown_form(word));
  std::vector<std::string> out;
  for (std::size_t i = table_.lower_bound(folded); i < table_.size() && table_.folded(i) == folded;
       ++i)
    if (offered(table_.shown(i))) out.emplace_back(table_.shown(i));
  return out;
}

std::vector<std::string> FoldedLemmas::beginning(std::string_view prefix, std::size_t limit) const {
  std::string folded = lexora::Fold(shown_form(prefix));
  std::vector<std::string> out;
  for (std::size_t i = table_.lower_bound(folded);
       i < table_.size() && out.size() < limit && table_.folded(i).starts_with(folded); ++i)
    if (offered(table_.shown(i))) out.emplace_back(table_.shown(i));
  return out;
}

std::vector<std::string> FoldedLemmas::near(std::string_view word, std::size_t limit) const {
  std::string folded = lexora::Fold(shown_form(word));
  std::u32string query = chars_of(folded);
  std::size_t most = query.size() <= kShortWord ? kShortDistance : kLongDistance;
  struct Hit {
    std::size_t distance;
    std::size_t at;
  };
  std::vector<Hit> hits;
  std::u32string key;
  for (std::size_t i = 0; i < table_.size(); ++i) {
    const std::string_view f = table_.folded(i);
    // Lengths alone rule most lemmas out: a form has at least as many
    // characters as lead bytes and at most as many as bytes.
    if (f.size() + most < query.size() || lead_bytes(f) > query.size() + most) continue;
    if (f == folded) continue;  // the word itself is no suggestion
    if (!offered(table_.shown(i))) continue;
    key.clear();
    for (const ShownChar& c : shown_chars(f)) key += c.code;
    std::size_t d = char_distance(query, key, most);
    if (d <= most) hits.push_back({d, i});
  }
  std::stable_sort(hits.begin(), hits.end(),
                   [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
  std::vector<std::string> out;
  for (const Hit& h : hits) {
    if (out.size() == limit) break;
    const std::string_view lemma = table_.shown(h.at);
    if (std::find(out.begin(), out.end(), lemma) == out.end()) out.emplace_back(lemma);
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
