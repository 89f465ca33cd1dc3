// Complete: lemmas beginning with a prefix, by bisection over the mapped
// index files. The mappings are read only under the SIGBUS guard: the
// bisection, the scan and the sort work on views of them without allocating,
// and the lemmas answered are copied out. A file that shrinks under the
// session ends its matches instead of faulting.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dbfile/dbfile.h"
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

// Scans the lines of a file that begin with `prefix` from *at on, keeping in
// *kept the first `limit` keys in the order of their shown form. Stops early,
// false, before an insertion that would outgrow kept's capacity (*at is then
// the line to go on from); true when the scan is over. Allocates nothing.
bool ScanMatches(std::string_view file, std::string_view prefix, std::size_t limit, std::size_t* at,
                 std::vector<std::string_view>* kept) {
  for (; *at < file.size(); *at = NextLine(file, *at)) {
    std::string_view key = KeyAt(file, *at);
    if (key.substr(0, prefix.size()) != prefix) return true;
    // A line of the notice, or the zeros a shrunken file shows past its end.
    if (key.empty() || key.find('\0') != std::string_view::npos) continue;
    if (kept->size() == limit) {
      // Keys come in ascending raw order; a later key can only come before the
      // last kept one once both are shown if it has an underscore where that
      // one has a byte between blank and underscore, sharing everything before.
      std::string_view last = kept->back();
      std::size_t split = prefix.size();
      while (split < last.size() && !SortsBetweenBlankAndUnderscore(last[split])) ++split;
      if (split == last.size() || key.substr(0, split) != last.substr(0, split)) return true;
    }
    if (kept->size() == kept->capacity()) return false;
    kept->insert(std::upper_bound(kept->begin(), kept->end(), key, ShownLess), key);
    if (kept->size() > limit) kept->pop_back();
  }
  return true;
}

// Room reserved at first for the keys of one file.
constexpr std::size_t kKeptReserve = 1024;

// Adds to `out` views of the first `limit` keys of one mapped index file that
// begin with `prefix`, in the order of their shown form. When the mapping
// faults, the keys found before the fault.
void FileMatches(std::string_view file, std::string_view prefix, std::size_t limit,
                 std::vector<std::string_view>* out) {
  std::vector<std::string_view> kept;
  kept.reserve(std::min(limit, kKeptReserve) + 1);
  std::size_t at = 0;
  bool done = false;
  if (!guarded_read([&] {
        at = LowerBound(file, prefix);
        done = ScanMatches(file, prefix, limit, &at, &kept);
      }))
    done = true;
  while (!done) {
    kept.reserve(kept.capacity() * 2);
    if (!guarded_read([&] { done = ScanMatches(file, prefix, limit, &at, &kept); })) done = true;
  }
  out->insert(out->end(), kept.begin(), kept.end());
}

}  // namespace

std::vector<std::string> Database::Complete(std::string_view prefix, std::size_t limit) const {
  std::vector<std::string> lemmas;
  if (limit == 0) return lemmas;
  const std::string key = QueryLemma(prefix);
  if (key.size() > static_cast<std::size_t>(LX_MAXSTR)) return lemmas;
  std::vector<std::string_view> keys;  // views of the mappings
  for (int pos = 1; pos <= NUMPARTS; ++pos) FileMatches(IndexFileBytes(pos), key, limit, &keys);
  std::size_t kept = 0;
  if (!guarded_read([&] {
        std::sort(keys.begin(), keys.end(), ShownLess);
        kept = static_cast<std::size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
      }))
    return lemmas;
  lemmas.reserve(std::min(kept, limit));
  std::string raw;
  for (std::size_t i = 0; i < kept && lemmas.size() < limit; ++i) {
    raw.resize(keys[i].size());
    if (guarded_copy(raw.data(), keys[i].data(), raw.size())) lemmas.push_back(ShownLemma(raw));
  }
  return lemmas;
}

}  // namespace lexora
