// The answers of the HTTP front end, as plain values: method and target in,
// status, headers and body out. No sockets here.
#ifndef LEXORA_SERVER_ROUTER_H_
#define LEXORA_SERVER_ROUTER_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog.h"
#include "conventions.h"
#include "lexora/database.h"
#include "metrics.h"
#include "query.h"

namespace lexora::server {

inline constexpr std::size_t kMaxWordBytes = 255;  // the library's longest search string
inline constexpr std::size_t kMaxLimit = 1000;     // largest limit= a client may ask for
inline constexpr std::size_t kDefaultLimit = 10;
inline constexpr std::size_t kMaxSynsetIds = 512;          // ids of one /v1/synsets request
inline constexpr std::size_t kMaxSearchQueryBytes = 1024;  // q= of one /v1/search request
// The full-text search: the one endpoint whose cost grows with the database
// (the first request of a process also builds the index), not a lookup.
inline constexpr std::string_view kCostlySearchPath = "/v1/search";
inline constexpr std::size_t kMaxLxArgs = 17;  // arg= of one /v1/lx request: a word and 16 more
inline constexpr std::size_t kMaxLxAnswerBytes = 1 << 20;  // what one /v1/lx request may write
// Seconds a client is told to wait (Retry-After) when its request found the
// server busy or ran past its time.
inline constexpr unsigned kRetryAfterSeconds = 1;

struct Reply {
  unsigned status = 200;
  std::string_view content_type;  // a constant
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers
  Endpoint endpoint = Endpoint::kOther;
  std::size_t database = 0;  // 1 + the catalog index of the database answering, 0 for none
};

// One request as the router sees it.
struct Request {
  std::string_view method;
  std::string_view target;
  RequestHeaders headers;
};

// A JSON document `body` with `status`.
Reply JsonReply(unsigned status, std::string body, Endpoint endpoint);

// {"error": message} with `status`.
Reply ErrorReply(unsigned status, std::string_view message, Endpoint endpoint = Endpoint::kOther);

// 503 with Retry-After: a costly request's search gave up because `stop` was set.
Reply StoppedReply(Endpoint endpoint);

// Text as UTF-8: valid sequences kept, every other byte read as Latin-1.
std::string AsUtf8(std::string_view bytes);

class Router {
 public:
  // Serves the databases of `catalog` (?db=NAME, the first by default).
  Router(const Catalog& catalog, const Metrics& metrics, HttpOptions options = {});
  // Serves one session as the database "lexora", with the default options.
  Router(const Database& db, const Metrics& metrics);
  ~Router();

  // The answer to one request. HEAD is answered like GET (the caller drops
  // the body); other methods get 405 (OPTIONS, with --cors, the preflight).
  // A costly request's search gives up soon after `stop` is set (its answer
  // is then incomplete, or, for /v1/search and /v1/similar, StoppedReply).
  Reply Handle(const Request& request, const std::atomic<bool>* stop = nullptr) const;
  // The same without request header fields.
  Reply Handle(std::string_view method, std::string_view target,
               const std::atomic<bool>* stop = nullptr) const;

  // Whether the request may take long (a grep, a tree, several searches, a
  // full-text search): the server runs it on a worker under a time limit,
  // never on an event loop.
  bool Costly(std::string_view target) const;

 private:
  // The answer of a database's endpoint, or nothing when `t` names none.
  std::optional<Reply> Query(const Target& t, const Database& db,
                             const std::atomic<bool>* stop) const;
  // The answer of the endpoints that need no database.
  Reply Other(const Target& t) const;
  // Content coding, validators and 304, Cache-Control and CORS on an answer
  // (of `version`'s database, or of none).
  void Conventions(const Request& req, const DatabaseVersion* version, Reply* reply) const;

  std::unique_ptr<Catalog> owned_;
  const Catalog& catalog_;
  const Metrics& metrics_;
  HttpOptions options_;
  std::string cache_control_;  // the Cache-Control value of cacheable answers
};

// The OpenAPI description served at "/openapi.json".
std::string_view OpenApiJson();

// The web page served at "/".
std::string_view PageHtml();

}  // namespace lexora::server

#endif  // LEXORA_SERVER_ROUTER_H_
