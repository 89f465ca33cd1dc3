// The answers of the HTTP front end, as plain values: method and target in,
// status, headers and body out. No sockets here.
#ifndef LEXORA_SERVER_ROUTER_H_
#define LEXORA_SERVER_ROUTER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexora/database.h"
#include "metrics.h"

namespace lexora::server {

inline constexpr std::size_t kMaxWordBytes = 255;   // the library's longest search string
inline constexpr std::size_t kMaxLimit = 1000;      // largest limit= a client may ask for
inline constexpr std::size_t kDefaultLimit = 10;
inline constexpr std::size_t kMaxSynsetIds = 512;   // ids of one /v1/synsets request
inline constexpr std::size_t kMaxSearchQueryBytes = 1024;  // q= of one /v1/search request
// The full-text search: the one endpoint whose cost grows with the database
// (the first request of a process also builds the index), not a lookup.
inline constexpr std::string_view kCostlySearchPath = "/v1/search";

struct Reply {
  unsigned status = 200;
  std::string_view content_type;  // a constant
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers
  Endpoint endpoint = Endpoint::kOther;
};

// {"error": message} with `status`.
Reply ErrorReply(unsigned status, std::string_view message, Endpoint endpoint = Endpoint::kOther);

// Text as UTF-8: valid sequences kept, every other byte read as Latin-1.
std::string AsUtf8(std::string_view bytes);

class Router {
 public:
  Router(const Database& db, const Metrics& metrics) : db_(db), metrics_(metrics) {}

  // The answer to one request. HEAD is answered like GET (the caller drops
  // the body); other methods get 405.
  Reply Handle(std::string_view method, std::string_view target) const;

 private:
  const Database& db_;
  const Metrics& metrics_;
};

// The web page served at "/".
std::string_view PageHtml();

}  // namespace lexora::server

#endif  // LEXORA_SERVER_ROUTER_H_
