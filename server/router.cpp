/*
 * Turns a request into a complete reply. Handle checks the method and the target and picks a
 * database version; Query answers the paths that need a database, and Other those that do not.
 * Whatever comes out, errors included, then passes through Conventions, which adds caching,
 * compression and cross-origin headers. Costly is asked apart from this and only classifies a
 * target.
 */
#include "router.h"

#include <charconv>
#include <new>
#include <optional>

#include <nlohmann/json.hpp>

#include "lemmas.h"
#include "lexora/entry.h"
#include "lexora/fulltext.h"
#include "lexora/render.h"
#include "page.h"
#include "query.h"
#include "similarity_routes.h"

namespace lexora::server {

namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kText = "text/plain; charset=utf-8";

// A required word-like parameter: present, not empty, at most kMaxWordBytes.
// On failure fills *error.
const std::string* RequiredWord(const Target& t, const char* name, bool allow_empty,
                                Endpoint endpoint, std::optional<Reply>* error) {
  // The result points into `t` and is null exactly when *error has been filled, so callers may
  // return *error without a further check.
  const std::string* value = t.Get(name);
  if (value == nullptr) {
    *error = ErrorReply(400, std::string("missing parameter: ") + name, endpoint);
  } else if (value->empty() && !allow_empty) {
    *error = ErrorReply(400, std::string("empty parameter: ") + name, endpoint);
  } else if (value->size() > kMaxWordBytes) {
    *error = ErrorReply(400, std::string(name) + " is longer than 255 bytes", endpoint);
  } else {
    return value;
  }
  return nullptr;
}

// limit=N: 1..kMaxLimit, kDefaultLimit when absent.
std::optional<std::size_t> Limit(const Target& t, Endpoint endpoint, std::optional<Reply>* error) {
  const std::string* value = t.Get("limit");
  if (value == nullptr) return kDefaultLimit;
  std::size_t n = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
  // The whole value has to be a number, so "10x" is refused as 0 and 1001 are. The parser takes no
  // minus sign for an unsigned type.
  if (ec != std::errc() || end != value->data() + value->size() || n < 1 || n > kMaxLimit) {
    *error = ErrorReply(400, "limit must be a number from 1 to 1000", endpoint);
    return std::nullopt;
  }
  return n;
}

// The paths whose requests run on the server's workers (Router::Costly).
constexpr std::string_view kCostlyPaths[] = {"/v1/lx", kCostlySearchPath, "/v1/similar",
                                             "/v1/match"};

}  // namespace

// Compares the decoded path, as Query does, so "/v1/%6Cx" is costly just like "/v1/lx". A
// malformed target is not costly: Handle turns it down before any database work.
bool Router::Costly(std::string_view target) const {
  std::optional<Target> t = ParseTarget(target);
  if (!t) return false;
  for (std::string_view costly : kCostlyPaths) {
    if (t->path == costly) return true;
  }
  return false;
}

// `body` has to be serialized JSON already; nothing is checked or escaped here.
Reply JsonReply(unsigned status, std::string body, Endpoint endpoint) {
  Reply r;
  r.status = status;
  r.content_type = kJson;
  r.body = std::move(body);
  r.endpoint = endpoint;
  return r;
}

Reply ErrorReply(unsigned status, std::string_view message, Endpoint endpoint) {
  // The message may carry bytes from the request, and dump() throws on text that is not valid
  // UTF-8, so it is converted first.
  nlohmann::json doc = {{"error", AsUtf8(message)}};
  return JsonReply(status, doc.dump(), endpoint);
}

std::string AsUtf8(std::string_view s) { return render::AsUtf8(s); }

// The answer for work cut short. 503 with Retry-After tells a client that the same request may
// succeed later.
Reply StoppedReply(Endpoint endpoint) {
  Reply r = ErrorReply(503, "the search was stopped before its end", endpoint);
  r.headers.emplace_back("Retry-After", std::to_string(kRetryAfterSeconds));
  return r;
}

// cache_control_ reads options_, not the parameter, which has been moved from by then. Members are
// initialized in the order they are declared, so options_ has to stand before cache_control_ in
// the class.
Router::Router(const Catalog& catalog, const Metrics& metrics, HttpOptions options)
    : catalog_(catalog),
      metrics_(metrics),
      options_(std::move(options)),
      cache_control_("public, max-age=" + std::to_string(options_.max_age.count())) {}

// Serves one database through a catalog the router keeps itself. catalog_ refers to what owned_
// holds, so owned_ has to be declared first; options_ keeps its defaults.
Router::Router(const Database& db, const Metrics& metrics)
    : owned_(Catalog::Borrow(db, false)),
      catalog_(*owned_),
      metrics_(metrics),
      cache_control_("public, max-age=" + std::to_string(options_.max_age.count())) {}

Router::~Router() = default;

Reply Router::Handle(std::string_view method, std::string_view target,
                     const std::atomic<bool>* stop) const {
  // Passes no header values, so this form makes no conditional request and names no origin or
  // accepted coding.
  return Handle(Request{method, target, {}}, stop);
}

Reply Router::Handle(const Request& req, const std::atomic<bool>* stop) const {
  Reply r;
  std::optional<Target> target;
  VersionRef version;
  // Without a configured origin OPTIONS is not special and falls through to the 405 below.
  if (req.method == "OPTIONS" && !options_.cors_origin.empty()) {
    // A CORS preflight: what a page of the allowed origin may send.
    r.status = 204;
    r.content_type = kText;
    r.headers.emplace_back("Access-Control-Allow-Methods", "GET, HEAD");
    r.headers.emplace_back("Access-Control-Allow-Headers", "If-None-Match");
    r.headers.emplace_back("Access-Control-Max-Age", std::to_string(kCorsPreflightMaxAge.count()));
  } else if (req.method != "GET" && req.method != "HEAD") {
    r = ErrorReply(405, "method not allowed");
    r.headers.emplace_back("Allow", "GET, HEAD");
  } else if (!(target = ParseTarget(req.target))) {
    r = ErrorReply(400, "malformed request target");
  } else {
    const std::string* name = target->Get("db");
    // A missing `db` is looked up as the empty name. An index past the end means an unknown name
    // and leaves `version` null.
    std::size_t index =
        catalog_.IndexOf(name == nullptr ? std::string_view() : std::string_view(*name));
    if (index < catalog_.size()) version = catalog_.At(index);
    std::optional<Reply> answer;
    try {
      // Without a version Query is skipped and Other gets its turn, so /healthz or /metrics answer
      // even when `db` names nothing served.
      if (version) answer = Query(*target, *version->db, stop);
    } catch (const std::bad_alloc&) {
      answer = ErrorReply(
          503, "out of memory");  // the session could not serve it: this request fails alone
    }
    if (answer) {
      r = std::move(*answer);
      // Metrics slots count databases from 1 and keep 0 for answers of none, hence the shift.
      r.database = index + 1;
    } else {
      r = Other(*target);
      // Not a path of its own: a database's, of a database that is not served.
      if (!version && r.status == 404 && r.endpoint == Endpoint::kOther) {
        // Only the general 404 is reworded: /v1/define with an unknown `db` comes here, as Other
        // does not know that path.
        r = ErrorReply(404, "no such database: " + (name ? AsUtf8(*name) : std::string()),
                       r.endpoint);
      }
      // The default database may have been found although Other gave the answer. Clearing it keeps
      // Conventions from caching /metrics or tagging it with a database version.
      version = nullptr;
    }
  }
  Conventions(req, version.get(), &r);
  return r;
}

// Applies the HTTP rules common to the replies. The order matters: the coding is chosen first
// because the entity tag depends on it, the tag is compared before anything is packed, and
// Content-Encoding is written once the coding is final.
void Router::Conventions(const Request& req, const DatabaseVersion* version, Reply* reply) const {
  Reply& r = *reply;
  const std::string allow_origin = CorsOrigin(options_, req.headers.origin);
  bool vary_coding = false, vary_origin = false;
  // With a database version, each 200 may be cached and also the 404 of /v1/define, since an
  // unknown word stays unknown within that version. Without one, only the page and the API
  // description may.
  const bool cacheable =
      (version && (r.status == 200 || (r.status == 404 && r.endpoint == Endpoint::kDefine))) ||
      (r.status == 200 && (r.endpoint == Endpoint::kPage || r.endpoint == Endpoint::kOpenApi));
  Coding coding = Coding::kIdentity;
  if (options_.compress && (r.status == 200 || r.status == 404)) {
    // Set even for a body too small to pack, so Vary does not depend on the size.
    vary_coding = true;
    if (r.body.size() >= kMinCompressBytes) coding = ChooseCoding(req.headers.accept_encoding);
  }
  if (cacheable) {
    r.headers.emplace_back("Cache-Control", cache_control_);
  }
  if (cacheable && version) {
    // The tag comes from version, target and coding, not from the body, so plain and packed forms
    // of one answer are told apart.
    std::string etag = EntityTag(version->version, req.target, coding);
    if (!req.headers.if_none_match.empty() && NoneMatch(req.headers.if_none_match, etag)) {
      // The client's copy still holds. The body goes, and with it the coding, so no
      // Content-Encoding is sent; the tag stays the one that matched.
      r.status = 304;
      r.body.clear();
      coding = Coding::kIdentity;
    } else if (coding != Coding::kIdentity) {
      if (std::optional<std::string> packed = Compress(r.body, coding)) {
        r.body = std::move(*packed);
      } else {
        // Packing failed, so the plain body is sent. The tag was made for the packed form and has
        // to be made again, or caches would mix up the two.
        coding = Coding::kIdentity;
        etag = EntityTag(version->version, req.target, coding);
      }
    }
    r.headers.emplace_back("ETag", std::move(etag));
  } else if (coding != Coding::kIdentity) {
    // The same packing for answers without a tag, such as errors or /metrics.
    if (std::optional<std::string> packed = Compress(r.body, coding)) {
      r.body = std::move(*packed);
    } else {
      coding = Coding::kIdentity;
    }
  }
  if (coding != Coding::kIdentity) r.headers.emplace_back("Content-Encoding", CodingName(coding));
  if (!allow_origin.empty()) {
    r.headers.emplace_back("Access-Control-Allow-Origin", allow_origin);
    r.headers.emplace_back("Access-Control-Expose-Headers", "ETag, X-Lx-Status");
    // A named origin makes the reply depend on who asks, so caches must keep such replies apart;
    // "*" is the same for everyone.
    vary_origin = allow_origin != "*";
  }
  if (vary_coding || vary_origin) {
    r.headers.emplace_back("Vary", vary_coding && vary_origin ? "Accept-Encoding, Origin"
                                   : vary_coding              ? "Accept-Encoding"
                                                              : "Origin");
  }
}

// Nothing returned means the path is not a database's and Handle should try Other; a bad parameter
// is an answer of its own. Each branch checks its parameters before it starts the database work,
// so a refused request costs little.
std::optional<Reply> Router::Query(const Target& t, const Database& db,
                                   const std::atomic<bool>* stop) const {
  std::optional<Reply> error;

  if (t.path == "/v1/define") {
    const std::string* word = RequiredWord(t, "word", false, Endpoint::kDefine, &error);
    if (word == nullptr) return *error;
    int pos = 0;
    if (const std::string* p = t.Get("pos")) {
      pos = PosNumber(*p);
      // 0 stands for every part of speech while `pos` is absent, but PosNumber also gives 0 for an
      // unknown name. It is refused here, or a typo would quietly search them all.
      if (pos == 0) return ErrorReply(400, "pos must be noun, verb, adj or adv", Endpoint::kDefine);
    }
    std::vector<Entry> entries = db.Describe(*word, pos);
    if (!entries.empty())
      return JsonReply(200, render::DefineJson(*word, entries), Endpoint::kDefine);
    // Suggestions are looked up only once the word is known to be missing, and go into the body of
    // the 404.
    std::vector<Suggestion> suggestions = db.Suggest(*word, kDefaultLimit);
    return JsonReply(404, render::DefineJson(*word, entries, &suggestions), Endpoint::kDefine);
  }
  if (t.path == "/v1/suggest") {
    const std::string* word = RequiredWord(t, "word", false, Endpoint::kSuggest, &error);
    if (word == nullptr) return *error;
    std::optional<std::size_t> limit = Limit(t, Endpoint::kSuggest, &error);
    if (!limit) return *error;
    return JsonReply(200, render::SuggestJson(*word, db.Suggest(*word, *limit)),
                     Endpoint::kSuggest);
  }
  if (t.path == "/v1/complete") {
    // An empty prefix is allowed, unlike an empty word; `limit` still bounds the list.
    const std::string* prefix = RequiredWord(t, "prefix", true, Endpoint::kComplete, &error);
    if (prefix == nullptr) return *error;
    std::optional<std::size_t> limit = Limit(t, Endpoint::kComplete, &error);
    if (!limit) return *error;
    return JsonReply(200, render::CompleteJson(*prefix, db.Complete(*prefix, *limit)),
                     Endpoint::kComplete);
  }
  if (t.path == "/v1/match") {
    const std::string* strategy_name = t.Get("strategy");
    // Without a name this path uses "prefix", not the "." default of the DICT side.
    const StrategyInfo* strategy =
        StrategyByName(strategy_name == nullptr ? "prefix" : *strategy_name);
    if (strategy == nullptr) return ErrorReply(400, "unknown strategy", Endpoint::kMatch);
    const std::string* query = RequiredWord(t, "q", true, Endpoint::kMatch, &error);
    if (query == nullptr) return *error;
    std::optional<std::size_t> limit = Limit(t, Endpoint::kMatch, &error);
    if (!limit) return *error;
    MatchResult found = strategy->match(db, *query, *limit, stop);
    if (found.status != MatchResult::Status::kOk)
      return ErrorReply(400, found.error, Endpoint::kMatch);
    return JsonReply(200, render::MatchJson(strategy->name, *query, found.matches),
                     Endpoint::kMatch);
  }
  if (t.path == "/v1/lx") {
    std::vector<std::string> args = t.All("arg");
    // Checked before the run, while the size of the answer can only be checked after it.
    if (args.size() > kMaxLxArgs)
      return ErrorReply(400, "too many arguments (at most 17)", Endpoint::kLx);
    LxOutput out = db.RunLx(args, stop);
    if (out.out.size() > kMaxLxAnswerBytes) {
      return ErrorReply(400, "the answer is larger than 1 MiB; ask for fewer searches",
                        Endpoint::kLx);
    }
    Reply r;
    r.content_type = kText;
    r.body = std::move(out.out);
    // The status of the run travels in a header, apart from the HTTP status. Conventions lists
    // this header as exposed, so scripts of an allowed origin can read it.
    r.headers.emplace_back("X-Lx-Status", std::to_string(out.status));
    r.endpoint = Endpoint::kLx;
    return r;
  }
  if (t.path == "/v1/synsets") {
    // The words and gloss of pointer targets, for the page: id=POS:OFFSET.
    std::vector<std::string> ids = t.All("id");
    if (ids.empty()) return ErrorReply(400, "missing parameter: id", Endpoint::kSynsets);
    if (ids.size() > kMaxSynsetIds) return ErrorReply(400, "too many ids", Endpoint::kSynsets);
    nlohmann::json list = nlohmann::json::array();
    for (const std::string& id : ids) {
      std::size_t colon = id.find(':');
      // Without a colon `pos` is 0 and the parsing below is skipped, so colon + 1 is never
      // computed from npos. For "noun:1740" the name is the first four characters and the digits
      // start at index 5.
      int pos = colon == std::string::npos ? 0 : PosNumber(id.substr(0, colon));
      int32_t offset = -1;
      if (pos != 0) {
        const char* b = id.data() + colon + 1;
        const char* e = id.data() + id.size();
        auto [end, ec] = std::from_chars(b, e, offset);
        if (ec != std::errc() || end != e || b == e) offset = -1;
      }
      if (pos == 0 || offset < 0) {
        return ErrorReply(400, "id must be POS:OFFSET", Endpoint::kSynsets);
      }
      std::optional<SynsetInfo> s = db.SynsetAt(pos, offset);
      if (!s) {
        // A synset that is not found keeps its place as null, so the list lines up with the ids:
        // three ids with the second missing give object, null, object. A malformed id, in
        // contrast, fails the whole request.
        list.push_back(nullptr);
        continue;
      }
      nlohmann::json words = nlohmann::json::array();
      for (const WordForm& w : s->words) words.push_back(AsUtf8(w.word));
      list.push_back(
          {{"pos", PosName(pos)},
           {"offset", offset},
           {"words", std::move(words)},
           {"gloss", s->gloss ? nlohmann::json(AsUtf8(*s->gloss)) : nlohmann::json(nullptr)}});
    }
    nlohmann::json doc = {{"synsets", std::move(list)}};
    return JsonReply(200, doc.dump(), Endpoint::kSynsets);
  }
  if (t.path == kCostlySearchPath) {
    const std::string* q = t.Get("q");
    if (q == nullptr) return ErrorReply(400, "missing parameter: q", Endpoint::kSearch);
    if (q->size() > kMaxSearchQueryBytes) {
      return ErrorReply(400, "q is longer than 1024 bytes", Endpoint::kSearch);
    }
    std::optional<std::size_t> limit = Limit(t, Endpoint::kSearch, &error);
    if (!limit) return *error;
    int pos = 0;
    if (const std::string* p = t.Get("pos")) {
      pos = PosNumber(*p);
      if (pos == 0) return ErrorReply(400, "pos must be noun, verb, adj or adv", Endpoint::kSearch);
    }
    bool stopped = false;
    std::vector<SearchHit> hits = FullTextSearch(db, *q, *limit, pos, stop, &stopped);
    // Hits of a stopped search are incomplete and are thrown away. As a 503 the reply is also not
    // cacheable, where a short 200 would be kept as if it were whole.
    if (stopped) return StoppedReply(Endpoint::kSearch);
    return JsonReply(200, render::SearchJson(*q, hits), Endpoint::kSearch);
  }
  // /v1/similarity and /v1/similar; /v1/similar is a costly request.
  if (std::optional<Reply> r = SimilarityRoute(db, t, stop)) return r;
  if (t.path == "/") return PageReply(db, t);
  return std::nullopt;
}

// Answers that need no single database. Handle comes here after Query has declined or when no
// version was found.
Reply Router::Other(const Target& t) const {
  if (t.path == "/v1/databases") {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < catalog_.size(); ++i) {
      VersionRef v = catalog_.At(i);
      // The list keeps the catalog's order, whose first entry is the default.
      list.push_back({{"name", v->name},
                      {"release", Release()},
                      {"version", v->version},
                      {"default", i == 0}});
    }
    nlohmann::json doc = {{"databases", std::move(list)}};
    return JsonReply(200, doc.dump(), Endpoint::kDatabases);
  }
  if (t.path == "/openapi.json") {
    Reply r = JsonReply(200, std::string(OpenApiJson()), Endpoint::kOpenApi);
    return r;
  }
  if (t.path == "/healthz") {
    Reply r;
    r.content_type = kText;
    r.body = "ok";
    r.endpoint = Endpoint::kHealthz;
    return r;
  }
  if (t.path == "/metrics") {
    Reply r;
    // This content type names the Prometheus text format that Render writes.
    r.content_type = "text/plain; version=0.0.4; charset=utf-8";
    r.body = metrics_.Render();
    r.endpoint = Endpoint::kMetrics;
    return r;
  }
  // Handle recognizes this reply by its 404 and kOther and rewords it when the database was
  // unknown.
  return ErrorReply(404, "no such resource");
}

}  // namespace lexora::server
