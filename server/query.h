// The target of an HTTP request split into its path and decoded parameters.
#ifndef LEXORA_SERVER_QUERY_H_
#define LEXORA_SERVER_QUERY_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexora::server {

struct Target {
  std::string path;                                         // decoded
  std::vector<std::pair<std::string, std::string>> params;  // decoded, in order

  // The first value of `name`, or nothing.
  const std::string* Get(std::string_view name) const;
  // Every value of `name`, in order.
  std::vector<std::string> All(std::string_view name) const;
};

// Decodes %XX escapes, and '+' as a blank when `plus_is_blank`. Nothing for a
// malformed escape or an escaped NUL byte.
std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_blank);

// Splits an origin-form ("/path?query") or absolute-form target. Nothing when
// the target is neither or an escape is malformed.
std::optional<Target> ParseTarget(std::string_view target);

}  // namespace lexora::server

#endif  // LEXORA_SERVER_QUERY_H_
