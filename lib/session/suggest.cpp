// Suggest: lemmas near a misspelt word.
//
// The lemmas of the four index files are merged once into one sorted table
// (blanks for underscores). A query walks that table as if it were a trie: the
// edit-distance rows of a prefix are computed once and reused by every lemma
// that shares the prefix, and as soon as every entry of a row exceeds the
// distance allowed, all lemmas with that prefix are skipped by bisection.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/database.h"
#include "lexora/types.h"
#include "session/osa.h"

namespace lexora {

namespace {

// Words of at most this many bytes get suggestions one edit away, longer ones two.
constexpr std::size_t kShortWord = 4;
constexpr int kShortDistance = 1;
constexpr int kLongDistance = 2;

}  // namespace

struct Database::SuggestIndex {
  std::string bytes;               // every lemma, back to back
  std::vector<uint32_t> start;     // lemma i is bytes[start[i], start[i + 1])
  std::vector<uint8_t> pos_mask;   // bit p: part of speech p holds it
  std::vector<int32_t> senses;     // senses across those parts of speech

  std::size_t size() const { return pos_mask.size(); }
  std::string_view lemma(std::size_t i) const {
    return std::string_view(bytes).substr(start[i], start[i + 1] - start[i]);
  }
};

void Database::SuggestIndexDeleter::operator()(SuggestIndex* index) const { delete index; }

namespace {

struct RawLemma {
  std::string lemma;
  int pos;
  int senses;
};

// Appends the lemmas of one index file. Lines that start with a blank (the
// notice at the head of the file) or carry no lemma are passed over.
void CollectLemmas(std::string_view file, int pos, std::vector<RawLemma>* out) {
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = file.find('\n', at);
    if (end == std::string_view::npos) end = file.size();
    std::string_view line = file.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == ' ') continue;
    std::size_t blank = line.find(' ');
    std::string_view lemma = line.substr(0, blank);
    int senses = 0;
    if (blank != std::string_view::npos) {
      // lemma, part-of-speech letter, sense count
      std::size_t second = line.find(' ', blank + 1);
      if (second != std::string_view::npos) {
        std::string_view rest = line.substr(second + 1);
        auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), senses);
        if (ec != std::errc() || senses < 0) senses = 0;
      }
    }
    out->push_back({ShownLemma(lemma), pos, senses});
  }
}

}  // namespace

const Database::SuggestIndex& Database::suggest_index() const {
  std::call_once(suggest_once_, [this] {
    std::vector<RawLemma> raw;
    for (int pos = 1; pos <= NUMPARTS; ++pos) CollectLemmas(IndexFileBytes(pos), pos, &raw);
    std::sort(raw.begin(), raw.end(),
              [](const RawLemma& a, const RawLemma& b) { return a.lemma < b.lemma; });
    std::unique_ptr<SuggestIndex, SuggestIndexDeleter> index(new SuggestIndex);
    index->start.push_back(0);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (i > 0 && raw[i].lemma == raw[i - 1].lemma) {
        index->pos_mask.back() |= static_cast<uint8_t>(1u << raw[i].pos);
        index->senses.back() += raw[i].senses;
        continue;
      }
      index->bytes += raw[i].lemma;
      index->start.push_back(static_cast<uint32_t>(index->bytes.size()));
      index->pos_mask.push_back(static_cast<uint8_t>(1u << raw[i].pos));
      index->senses.push_back(raw[i].senses);
    }
    index->bytes.shrink_to_fit();
    suggest_index_ = std::move(index);
  });
  return *suggest_index_;
}

std::vector<Suggestion> Database::Suggest(std::string_view word, std::size_t limit) const {
  std::vector<Suggestion> result;
  if (limit == 0) return result;
  const std::string query = ShownLemma(QueryLemma(word));
  const int max_distance = query.size() <= kShortWord ? kShortDistance : kLongDistance;
  // No lemma is longer than the longest search string.
  if (query.size() > static_cast<std::size_t>(LX_MAXSTR + max_distance)) return result;

  const SuggestIndex& index = suggest_index();
  struct Hit {
    std::size_t lemma;
    int distance;
  };
  std::vector<Hit> hits;
  OsaRows rows(query, max_distance);
  std::string_view previous;  // the lemma whose prefix rows are held
  std::size_t held = 0;       // rows 1..held belong to previous[0, held)
  std::size_t i = 0;
  const std::size_t n = index.size();
  while (i < n) {
    std::string_view lemma = index.lemma(i);
    std::size_t common = 0;
    const std::size_t limit_common = std::min({held, lemma.size(), previous.size()});
    while (common < limit_common && lemma[common] == previous[common]) ++common;
    std::size_t depth = common;
    bool pruned = false;
    while (depth < lemma.size()) {
      ++depth;
      if (!rows.Extend(lemma, depth)) {
        pruned = true;
        break;
      }
    }
    previous = lemma;
    held = depth;
    if (!pruned) {
      int distance = rows.Distance(depth);
      if (distance <= max_distance && lemma != query) hits.push_back({i, distance});
      ++i;
      continue;
    }
    // Every lemma that begins with lemma[0, depth) is too far: skip them all.
    std::string_view prefix = lemma.substr(0, depth);
    std::size_t lo = i + 1, hi = n;
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      if (index.lemma(mid).substr(0, depth) == prefix)
        lo = mid + 1;
      else
        hi = mid;
    }
    // The next lemma differs within the prefix, so the rows of the prefix minus
    // its last byte may still serve; the pruned row itself must be recomputed.
    held = depth - 1;
    i = lo;
  }

  std::sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    if (index.senses[a.lemma] != index.senses[b.lemma])
      return index.senses[a.lemma] > index.senses[b.lemma];
    return a.lemma < b.lemma;  // the table is in bytewise order
  });
  if (hits.size() > limit) hits.resize(limit);
  for (const Hit& hit : hits) {
    Suggestion s;
    s.lemma = std::string(index.lemma(hit.lemma));
    s.distance = hit.distance;
    for (int pos = 1; pos <= NUMPARTS; ++pos)
      if (index.pos_mask[hit.lemma] & (1u << pos)) s.pos.push_back(pos);
    s.senses = index.senses[hit.lemma];
    result.push_back(std::move(s));
  }
  return result;
}

}  // namespace lexora
