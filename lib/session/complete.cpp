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

// Bytewise order of two keys as they are shown (underscores as blanks).
bool ShownLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i] == '_' ? ' ' : a[i]);
    const auto y = static_cast<unsigned char>(b[i] == '_' ? ' ' : b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Adds to `out` the first `limit` keys of one index file that begin with
// `prefix`, in the order of their shown form.
void FileMatches(std::string_view file, std::string_view prefix, std::size_t limit,
                 std::vector<std::string_view>* out) {
  std::vector<std::string_view> kept;  // in shown order
  for (std::size_t at = LowerBound(file, prefix); at < file.size(); at = NextLine(file, at)) {
    std::string_view key = KeyAt(file, at);
    if (key.substr(0, prefix.size()) != prefix) break;
    if (key.empty()) continue;  // a line of the notice
    if (kept.size() == limit) {
      // Keys come in ascending raw order; a later key can only come before the
      // last kept one once both are shown if it has an underscore where that
      // one has a byte between blank and underscore, sharing everything before.
      std::string_view last = kept.back();
      std::size_t split = prefix.size();
      while (split < last.size() && !SortsBetweenBlankAndUnderscore(last[split])) ++split;
      if (split == last.size() || key.substr(0, split) != last.substr(0, split)) break;
    }
    kept.insert(std::upper_bound(kept.begin(), kept.end(), key, ShownLess), key);
    if (kept.size() > limit) kept.pop_back();
  }
  out->insert(out->end(), kept.begin(), kept.end());
}

}  // namespace

std::vector<std::string> Database::Complete(std::string_view prefix, std::size_t limit) const {
  std::vector<std::string> lemmas;
  if (limit == 0) return lemmas;
  const std::string key = QueryLemma(prefix);
  if (key.size() > static_cast<std::size_t>(LX_MAXSTR)) return lemmas;
  std::vector<std::string_view> keys;
  for (int pos = 1; pos <= NUMPARTS; ++pos) FileMatches(IndexFileBytes(pos), key, limit, &keys);
  std::sort(keys.begin(), keys.end(), ShownLess);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (keys.size() > limit) keys.resize(limit);
  lemmas.reserve(keys.size());
  for (std::string_view k : keys) lemmas.push_back(ShownLemma(k));
  return lemmas;
}

}  // namespace lexora
