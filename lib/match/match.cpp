// Database::Match: each strategy over the lemma table. Exact, prefix, lev and
// soundex bisect an order of the table; re with a literal prefix reads only
// the range of that prefix; the others read every folded form once.
#include "lexora/match.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "lexora/database.h"
#include "lexora/entry.h"
#include "lexora/fold.h"
#include "match/lemma_table.h"

namespace lexora {
namespace {

// A pattern compiles into at most this much memory and this many instructions.
constexpr int64_t kMaxPatternMemory = int64_t{1} << 20;
constexpr int kMaxPatternProgram = 5000;

// The packaging reads these rows, one a line: the formatter leaves them be.
// clang-format off
const std::vector<MatchStrategyInfo> kStrategies = {
    {"exact", "The whole headword, case and accents aside"},
    {"prefix", "Headwords that begin with the query"},
    {"suffix", "Headwords that end with the query"},
    {"substring", "Headwords that hold the query anywhere"},
    {"re", "A POSIX extended regular expression, case aside"},
    {"lev", "Headwords one edit away: a character added, dropped, changed, or two neighbours swapped"},
    {"soundex", "Headwords of the same American Soundex code"},
    {"word", "Headwords with a word (parted by blanks or hyphens) equal to the query"},
    {"first", "Headwords whose first word is the query"},
    {"last", "Headwords whose last word is the query"},
};
// clang-format on

using Table = detail::FoldedTable;
using detail::PackSoundex;

bool Stopped(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}
using Order = std::vector<uint32_t>::const_iterator;

// The bytes of the character at the start of `s`: a valid UTF-8 sequence, or
// one byte.
std::size_t CharLength(std::string_view s) {
  const auto c = static_cast<unsigned char>(s[0]);
  std::size_t n = c < 0x80           ? 1
                  : (c >> 5) == 0x6  ? 2
                  : (c >> 4) == 0xe  ? 3
                  : (c >> 3) == 0x1e ? 4
                                     : 1;
  if (n > s.size()) return 1;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) return 1;
  return n;
}

std::vector<std::string_view> Characters(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t n = CharLength(s.substr(at));
    out.push_back(s.substr(at, n));
    at += n;
  }
  return out;
}

// The part of [first, last) of by_folded whose folded forms begin with `prefix`.
std::pair<Order, Order> PrefixRange(const Table& t, Order first, Order last,
                                    std::string_view prefix) {
  Order lo = std::partition_point(first, last, [&](uint32_t i) { return t.folded(i) < prefix; });
  Order hi =
      std::partition_point(lo, last, [&](uint32_t i) { return t.folded(i).starts_with(prefix); });
  return {lo, hi};
}

// Adds the lemmas of [first, last) of by_folded whose folded form is `key`.
void AddEqual(const Table& t, Order first, Order last, std::string_view key,
              std::vector<uint32_t>* out) {
  for (Order it = std::partition_point(first, last, [&](uint32_t i) { return t.folded(i) < key; });
       it != last && t.folded(*it) == key; ++it)
    out->push_back(*it);
}

// Lemmas within distance one of `query`: the query itself, its deletions and
// swaps looked up whole; its substitutions and insertions found by walking, at
// each place, the characters the lemmas sharing the query's prefix go on with.
void Lev(const Table& t, std::string_view query, std::vector<uint32_t>* out) {
  const Order all_first = t.by_folded.begin(), all_last = t.by_folded.end();
  const std::vector<std::string_view> chars = Characters(query);
  const std::size_t k = chars.size();
  auto join = [&](std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to; ++i) s += chars[i];
    return s;
  };
  AddEqual(t, all_first, all_last, query, out);
  for (std::size_t i = 0; i < k; ++i) {
    AddEqual(t, all_first, all_last, join(0, i) + join(i + 1, k), out);  // deletion
    if (i + 1 < k && chars[i] != chars[i + 1])                           // swap
      AddEqual(t, all_first, all_last,
               join(0, i) + std::string(chars[i + 1]) + std::string(chars[i]) + join(i + 2, k),
               out);
  }
  for (std::size_t i = 0; i <= k; ++i) {
    const std::string prefix = join(0, i);
    const std::string substituted_rest = i < k ? join(i + 1, k) : std::string();
    const std::string inserted_rest = join(i, k);
    auto [at, end] = PrefixRange(t, all_first, all_last, prefix);
    while (at != end) {
      std::string_view f = t.folded(*at);
      if (f.size() == prefix.size()) {  // the prefix itself: it goes on with nothing
        ++at;
        continue;
      }
      const std::string child =
          prefix + std::string(f.substr(prefix.size(), CharLength(f.substr(prefix.size()))));
      const Order child_end =
          std::partition_point(at, end, [&](uint32_t j) { return t.folded(j).starts_with(child); });
      if (i < k && std::string_view(child).substr(prefix.size()) != chars[i])
        AddEqual(t, at, child_end, child + substituted_rest, out);
      AddEqual(t, at, child_end, child + inserted_rest, out);
      at = child_end;
    }
  }
}

// The literal text every match of an anchored pattern begins with, lowered
// (ASCII letters, digits, blanks, hyphens and escaped punctuation only), or "".
std::string LiteralPrefix(std::string_view pattern) {
  if (pattern.empty() || pattern[0] != '^' || pattern.find('|') != std::string_view::npos)
    return {};
  std::string prefix;
  std::size_t i = 1;
  std::size_t last_start = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    const std::size_t before = prefix.size();
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '\'' ||
        c == '_' || c == ',' || c == '/' || c == '&' || c == '!' || c == ':') {
      prefix.push_back(c == '_' ? ' ' : c);
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      prefix.push_back(static_cast<char>(c - 'A' + 'a'));
      ++i;
    } else if (c == '\\' && i + 1 < pattern.size() &&
               std::string_view(".[]()*+?{}|^$\\").find(pattern[i + 1]) != std::string_view::npos) {
      prefix.push_back(pattern[i + 1]);
      i += 2;
    } else {
      break;
    }
    last_start = before;
  }
  // A repeat after the run applies to its last character, which may then be absent.
  if (i < pattern.size() && std::string_view("*?{+").find(pattern[i]) != std::string_view::npos)
    prefix.resize(last_start);
  return prefix;
}

// Adds the lemmas a pattern matches, reading only its literal prefix's range.
bool Regex(const Table& t, std::string_view pattern, const std::atomic<bool>* stop,
           std::vector<uint32_t>* out, std::string* error) {
  RE2::Options options;
  options.set_posix_syntax(true);
  options.set_case_sensitive(false);
  options.set_log_errors(false);
  options.set_max_mem(kMaxPatternMemory);
  const RE2 re(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re.ok()) {
    *error = "the pattern does not compile: " + re.error();
    return false;
  }
  if (re.ProgramSize() > kMaxPatternProgram) {
    *error = "the pattern is too large";
    return false;
  }
  const std::string prefix = LiteralPrefix(pattern);
  if (!prefix.empty()) {
    auto [first, last] = PrefixRange(t, t.by_folded.begin(), t.by_folded.end(), prefix);
    for (Order it = first; it != last && !Stopped(stop); ++it) {
      std::string_view s = t.shown(*it);
      if (RE2::PartialMatch(re2::StringPiece(s.data(), s.size()), re)) out->push_back(*it);
    }
    return true;
  }
  for (uint32_t i = 0; i < t.size() && !Stopped(stop); ++i) {
    std::string_view s = t.shown(i);
    if (RE2::PartialMatch(re2::StringPiece(s.data(), s.size()), re)) out->push_back(i);
  }
  return true;
}

// The words of a folded form: split at blanks and hyphens.
template <typename Fn>
void ForWords(std::string_view s, Fn&& fn) {
  std::size_t at = 0;
  while (at <= s.size()) {
    std::size_t end = s.find_first_of(" -", at);
    if (end == std::string_view::npos) end = s.size();
    if (end > at) fn(s.substr(at, end - at), at == 0, end == s.size());
    at = end + 1;
  }
}

template <typename Pred>
void Scan(const Table& t, const std::atomic<bool>* stop, std::vector<uint32_t>* out, Pred&& pred) {
  for (uint32_t i = 0; i < t.size() && !Stopped(stop); ++i)
    if (pred(t.folded(i))) out->push_back(i);
}

}  // namespace

const std::vector<MatchStrategyInfo>& MatchStrategies() { return kStrategies; }

bool IsMatchStrategy(std::string_view name) {
  return std::any_of(kStrategies.begin(), kStrategies.end(),
                     [&](const MatchStrategyInfo& s) { return s.name == name; });
}

std::string Soundex(std::string_view word) {
  // Digits of a-z; '0' for the vowels (and y), which part two equal digits,
  // '-' for h and w, which do not.
  static constexpr char kDigit[] = "01230120022455012623010202";
  std::string code;
  char last = 0;
  for (char c : Fold(word)) {
    if (c < 'a' || c > 'z') continue;
    const char d = kDigit[c - 'a'];
    if (code.empty()) {
      code.push_back(static_cast<char>(c - 'a' + 'A'));
      last = d;
      continue;
    }
    if (c == 'h' || c == 'w') continue;
    if (d != '0' && d != last) code.push_back(d);
    last = d;
    if (code.size() == 4) break;
  }
  if (!code.empty()) code.resize(4, '0');
  return code;
}

MatchResult Database::Match(std::string_view strategy, std::string_view query, std::size_t limit,
                            const std::atomic<bool>* stop) const {
  MatchResult result;
  if (!IsMatchStrategy(strategy)) {
    result.status = MatchResult::Status::kUnknownStrategy;
    result.error = "unknown strategy";
    return result;
  }
  if (query.size() > kMaxMatchQuery) {
    result.status = MatchResult::Status::kBadQuery;
    result.error = "the query is longer than " + std::to_string(kMaxMatchQuery) + " bytes";
    return result;
  }
  const Table& t = detail::SessionFolded(*this);
  const std::string key = Fold(ShownLemma(query));
  std::vector<uint32_t> found;
  if (strategy == "exact") {
    AddEqual(t, t.by_folded.begin(), t.by_folded.end(), key, &found);
  } else if (strategy == "prefix") {
    auto [first, last] = PrefixRange(t, t.by_folded.begin(), t.by_folded.end(), key);
    found.assign(first, last);
  } else if (strategy == "suffix") {
    Scan(t, stop, &found, [&](std::string_view f) { return f.ends_with(key); });
  } else if (strategy == "substring") {
    Scan(t, stop, &found,
         [&](std::string_view f) { return f.find(key) != std::string_view::npos; });
  } else if (strategy == "re") {
    if (!Regex(t, query, stop, &found, &result.error)) {
      result.status = MatchResult::Status::kBadQuery;
      return result;
    }
  } else if (strategy == "lev") {
    Lev(t, key, &found);
  } else if (strategy == "soundex") {
    const uint32_t code = PackSoundex(Soundex(key));
    if (code != 0) {
      auto code_of = [&](uint32_t i) { return t.soundex[i]; };
      Order first = std::partition_point(t.by_soundex.begin(), t.by_soundex.end(),
                                         [&](uint32_t i) { return code_of(i) < code; });
      Order last = std::partition_point(first, t.by_soundex.end(),
                                        [&](uint32_t i) { return code_of(i) == code; });
      found.assign(first, last);
    }
  } else {
    const bool first_only = strategy == "first", last_only = strategy == "last";
    Scan(t, stop, &found, [&](std::string_view f) {
      bool hit = false;
      ForWords(f, [&](std::string_view w, bool first, bool last) {
        if (w == key && (!first_only || first) && (!last_only || last)) hit = true;
      });
      return hit;
    });
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  result.total = found.size();
  for (std::size_t i = 0; i < found.size() && i < limit; ++i)
    result.matches.emplace_back(t.shown(found[i]));
  return result;
}

}  // namespace lexora
