/*
 * Splits a request target at its delimiters first and decodes the pieces afterwards, so an escaped
 * '&', '=' or '?' stays part of a name, value or path. ParseTarget does the splitting and calls
 * PercentDecode on each piece; one bad escape makes it refuse the whole target. Target then looks
 * parameters up by a linear search that keeps repeated names.
 */
#include "query.h"

namespace lexora::server {

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// The pointer leads into `params`, so it holds only while the Target lives and its list is
// unchanged.
const std::string* Target::Get(std::string_view name) const {
  for (const auto& [key, value] : params) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::vector<std::string> Target::All(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [key, value] : params) {
    if (key == name) out.push_back(value);
  }
  return out;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  const std::string_view special = plus_is_blank ? "%+" : "%";
  std::size_t i = 0;
  while (i < text.size()) {
    // What needs no decoding is copied a run at a time.
    std::size_t at = text.find_first_of(special, i);
    if (at == std::string_view::npos) at = text.size();
    out.append(text.substr(i, at - i));
    if (at == text.size()) break;
    i = at;
    if (text[i] == '+') {
      out.push_back(' ');
      ++i;
      continue;
    }
    // Both digits have to be there: "%4" fails, while "%41" goes on and gives 4 * 16 + 1 = 65,
    // 'A'.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = HexValue(text[i + 1]);
    int lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char byte = static_cast<char>(hi * 16 + lo);
    if (byte == '\0') return std::nullopt;
    out.push_back(byte);
    i += 3;
  }
  return out;
}

std::optional<Target> ParseTarget(std::string_view target) {
  // Absolute form: drop the scheme and authority.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.starts_with(scheme)) {
      target.remove_prefix(scheme.size());
      std::size_t slash = target.find_first_of("/?");
      if (slash == std::string_view::npos) {
        // A bare host asks for the root path.
        target = "/";
      } else {
        target.remove_prefix(slash);
        if (target.front() == '?') return std::nullopt;
      }
      break;
    }
  }
  if (target.empty() || target.front() != '/') return std::nullopt;
  // The fragment goes before '?' is looked for, so a '?' inside it does not start a query.
  std::size_t hash = target.find('#');
  if (hash != std::string_view::npos) target = target.substr(0, hash);
  std::size_t q = target.find('?');
  Target out;
  // In a path '+' is an ordinary character; only the query part reads it as a blank.
  auto path = PercentDecode(target.substr(0, q), false);
  if (!path) return std::nullopt;
  out.path = std::move(*path);
  if (q == std::string_view::npos) return out;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Doubled or trailing '&' add no parameter.
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    auto key = PercentDecode(pair.substr(0, eq), true);
    // A name without '=' gets an empty value: "a&b=1" gives a with "" and b with "1".
    auto value = PercentDecode(
        eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), true);
    if (!key || !value) return std::nullopt;
    out.params.emplace_back(std::move(*key), std::move(*value));
  }
  return out;
}

}  // namespace lexora::server
