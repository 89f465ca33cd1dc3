// The HTTP conventions around an answer, as plain functions: content coding
// (gzip, and br when built with libbrotli), strong validators and 304,
// Cache-Control, CORS. No sockets here.
#ifndef LEXORA_SERVER_CONVENTIONS_H_
#define LEXORA_SERVER_CONVENTIONS_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lexora::server {

inline constexpr std::size_t kMinCompressBytes = 512;  // smaller bodies gain too little
inline constexpr std::chrono::seconds kDefaultMaxAge{300};
inline constexpr std::chrono::seconds kCorsPreflightMaxAge{86400};

struct HttpOptions {
  std::chrono::seconds max_age = kDefaultMaxAge;  // Cache-Control max-age of cacheable answers
  std::string cors_origin;  // empty: no CORS headers; "*" any origin; else that origin only
  bool compress = true;     // off: never a Content-Encoding
};

// The request header fields the conventions read (empty when absent).
struct RequestHeaders {
  std::string_view accept_encoding;
  std::string_view if_none_match;
  std::string_view origin;
};

enum class Coding { kIdentity, kGzip, kBrotli };

// The coding to answer with: the best one Accept-Encoding allows (q-values
// honoured, br before gzip), identity when none is.
Coding ChooseCoding(std::string_view accept_encoding);
// "gzip", "br", or "" for identity.
const char* CodingName(Coding coding);
// The body in `coding`; nothing when it cannot be compressed or gains nothing.
std::optional<std::string> Compress(std::string_view body, Coding coding);
// Whether br is built in.
bool BrotliAvailable();

// A strong entity tag for one representation: the database version, the
// request target and the coding.
std::string EntityTag(std::string_view version, std::string_view target, Coding coding);
// Whether If-None-Match names `etag` (or is "*"); weak comparison, as for GET.
bool NoneMatch(std::string_view if_none_match, std::string_view etag);

// The Access-Control-Allow-Origin value for `origin` under `allowed`, or "".
std::string CorsOrigin(const HttpOptions& options, std::string_view origin);

}  // namespace lexora::server

#endif  // LEXORA_SERVER_CONVENTIONS_H_
