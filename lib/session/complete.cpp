// Complete: lemmas beginning with a prefix, by bisection over the mapped
// index files.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/database.h"
#include "lexora/types.h"

namespace lexora {
namespace {

// The key of the line starting at `at`: the text before its first blank.
std::string_view KeyAt(std::string_view file, std::size_t at) {
  std::size_t end = at;
  while (end < file.size() && file[end] != ' ' && file[end] != '\n') ++end;
  return file.substr(at, end - at);
}

std::size_t NextLine(std::string_view file, std::size_t at) {
  std::size_t nl = file.find('\n', at);
  return nl == std::string_view::npos ? file.size() : nl + 1;
}

// Start of the first line whose key is not below `key` (or the file's end).
std::size_t LowerBound(std::string_view file, std::string_view key) {
  std::size_t lo = 0, hi = file.size();
  // Lines that start before lo have smaller keys; lines from hi on do not.
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    std::size_t line = file.rfind('\n', mid == 0 ? 0 : mid - 1);
    line = (line == std::string_view::npos || mid == 0) ? 0 : line + 1;
    if (line < lo) line = lo;
    if (KeyAt(file, line) < key)
      lo = NextLine(file, line);
    else
      hi = line;
  }
  return lo;
}

// Bytes that sort after a blank but before an underscore: an underscore shown
// as a blank moves ahead of them.
bool SortsBetweenBlankAndUnderscore(char c) { return c > ' ' && c < '_'; }

// The first `limit` lemmas of one index file that begin with `prefix`, in the
// bytewise order of their shown form, itself ascending.
std::vector<std::string> FileMatches(std::string_view file, std::string_view prefix,
                                     std::size_t limit) {
  struct Kept {
    std::string shown;
    std::string_view key;
  };
  std::vector<Kept> kept;
  for (std::size_t at = LowerBound(file, prefix); at < file.size(); at = NextLine(file, at)) {
    std::string_view key = KeyAt(file, at);
    if (key.substr(0, prefix.size()) != prefix) break;
    if (key.empty()) continue;  // a line of the notice
    if (kept.size() == limit) {
      // Keys come in ascending raw order; a later key can only come before the
      // last kept lemma once both are shown if it has an underscore where that
      // one has a byte between blank and underscore, sharing everything before.
      std::string_view last = kept.back().key;
      std::size_t split = prefix.size();
      while (split < last.size() && !SortsBetweenBlankAndUnderscore(last[split])) ++split;
      if (split == last.size() || key.substr(0, split) != last.substr(0, split)) break;
    }
    Kept k{ShownLemma(key), key};
    auto place = std::upper_bound(kept.begin(), kept.end(), k.shown,
                                  [](const std::string& s, const Kept& e) { return s < e.shown; });
    kept.insert(place, std::move(k));
    if (kept.size() > limit) kept.pop_back();
  }
  std::vector<std::string> out;
  out.reserve(kept.size());
  for (Kept& k : kept) out.push_back(std::move(k.shown));
  return out;
}

}  // namespace

std::vector<std::string> Database::Complete(std::string_view prefix, std::size_t limit) const {
  std::vector<std::string> merged;
  if (limit == 0) return merged;
  const std::string key = QueryLemma(prefix);
  if (key.size() > static_cast<std::size_t>(LX_MAXSTR)) return merged;
  for (int pos = 1; pos <= NUMPARTS; ++pos) {
    std::vector<std::string> part = FileMatches(IndexFileBytes(pos), key, limit);
    std::vector<std::string> both;
    both.reserve(merged.size() + part.size());
    std::set_union(std::make_move_iterator(merged.begin()), std::make_move_iterator(merged.end()),
                   std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()),
                   std::back_inserter(both));
    if (both.size() > limit) both.resize(limit);
    merged = std::move(both);
  }
  return merged;
}

}  // namespace lexora
