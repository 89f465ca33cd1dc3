// /v1/similarity?a=WORD&b=WORD[&pos=noun|verb][&measure=M|all] and
// /v1/similar?word=WORD[&pos=noun|verb][&sense=N][&measure=M][&limit=N]: the
// documents of `lexora similarity --json` and `lexora similar --json`.
#include "similarity_routes.h"

#include <charconv>
#include <string>
#include <vector>

#include "lexora/render.h"
#include "lexora/similarity.h"

namespace lexora::server {
namespace {

// Both endpoints fall back to this name and pass it through MeasureNamed like a client's own, so
// it must stay a name that function knows.
constexpr const char* kDefaultMeasure = "wup";

// A word parameter: present, not empty, at most kMaxWordBytes; else the error.
std::optional<Reply> CheckWord(const std::string* value, const char* name, Endpoint endpoint) {
  if (value == nullptr) return ErrorReply(400, std::string("missing parameter: ") + name, endpoint);
  if (value->empty()) return ErrorReply(400, std::string("empty parameter: ") + name, endpoint);
  // The size counts bytes, so an accented letter in UTF-8 takes two or more. The message spells
  // the limit out and must change together with kMaxWordBytes.
  if (value->size() > kMaxWordBytes)
    return ErrorReply(400, std::string(name) + " is longer than 255 bytes", endpoint);
  return std::nullopt;
}

// pos=noun|verb, 0 when absent, -1 when another value.
int PosParam(const Target& t) {
  const std::string* p = t.Get("pos");
  if (p == nullptr) return 0;
  const int pos = PosNumber(*p);
  // Whatever else PosNumber returns becomes -1, even a 0, so that a bad value is not mistaken for
  // an absent one.
  return pos == 1 || pos == 2 ? pos : -1;
}

// A number parameter in [lo, hi], `fallback` when absent; nothing when malformed.
std::optional<long> NumberParam(const Target& t, const char* name, long lo, long hi,
                                long fallback) {
  const std::string* v = t.Get(name);
  if (v == nullptr) return fallback;
  long n = 0;
  auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  // from_chars stops at the first character that does not fit a number, so the end test is what
  // rejects "12x"; an empty value or one too big for long shows in ec. With bounds 1 and 1000,
  // "1000" passes and "1001" gives nothing.
  if (ec != std::errc() || end != v->data() + v->size() || n < lo || n > hi) return std::nullopt;
  return n;
}

// The parameters are checked in a fixed order and the first mistake ends the request, so
// CompareWords sees only checked values.
Reply Similarity(const Database& db, const Target& t) {
  constexpr Endpoint kEndpoint = Endpoint::kSimilarity;
  const std::string* a = t.Get("a");
  const std::string* b = t.Get("b");
  if (auto error = CheckWord(a, "a", kEndpoint)) return *error;
  if (auto error = CheckWord(b, "b", kEndpoint)) return *error;
  const int pos = PosParam(t);
  if (pos < 0) return ErrorReply(400, "pos must be noun or verb", kEndpoint);
  const std::string* name = t.Get("measure");
  const std::string measure = name != nullptr ? *name : kDefaultMeasure;
  std::vector<Measure> measures;
  if (measure == "all") {
    measures.assign(std::begin(kAllMeasures), std::end(kAllMeasures));
  } else if (std::optional<Measure> m = MeasureNamed(measure)) {
    measures.push_back(*m);
  } else {
    return ErrorReply(400, "measure must be path, lch, wup, res, lin, jcn or all", kEndpoint);
  }
  bool found_a = false, found_b = false;
  std::vector<WordSimilarity> found = CompareWords(db, *a, *b, pos, measures, &found_a, &found_b);
  // The shape follows the word asked for, not the number of results: "all" renders the whole
  // vector, a single measure its one entry. front() needs that entry to exist.
  std::string body =
      measure == "all" ? render::SimilarityJson(found) : render::SimilarityJson(found.front());
  // When either word is not found the rendered comparison is still the body, under status 404, not
  // an ErrorReply.
  return JsonReply(found_a && found_b ? 200 : 404, std::move(body), kEndpoint);
}

Reply Similar(const Database& db, const Target& t, const std::atomic<bool>* stop) {
  constexpr Endpoint kEndpoint = Endpoint::kSimilar;
  const std::string* word = t.Get("word");
  if (auto error = CheckWord(word, "word", kEndpoint)) return *error;
  const int pos = PosParam(t);
  if (pos < 0) return ErrorReply(400, "pos must be noun or verb", kEndpoint);
  // The upper bound also keeps the later cast to int lossless.
  std::optional<long> sense = NumberParam(t, "sense", 1, INT16_MAX, 1);
  if (!sense) return ErrorReply(400, "sense must be a number from 1 to 32767", kEndpoint);
  std::optional<long> limit =
      NumberParam(t, "limit", 1, static_cast<long>(kMaxLimit), static_cast<long>(kDefaultLimit));
  if (!limit) return ErrorReply(400, "limit must be a number from 1 to 1000", kEndpoint);
  const std::string* name = t.Get("measure");
  std::optional<Measure> m = MeasureNamed(name != nullptr ? *name : kDefaultMeasure);
  if (!m) return ErrorReply(400, "measure must be path, lch, wup, res, lin or jcn", kEndpoint);
  std::optional<SimilarSenses> near = FindSimilar(db, *word, pos, static_cast<int>(*sense), *m,
                                                  static_cast<std::size_t>(*limit), stop);
  if (!near) return ErrorReply(404, "no such sense of a noun or verb", kEndpoint);
  // A search cut short by `stop` is answered as stopped, so its list is not passed off as a full
  // one.
  if (near->stopped) return StoppedReply(kEndpoint);
  return JsonReply(200, render::SimilarJson(*near), kEndpoint);
}

}  // namespace

// Paths are compared whole, so "/v1/similar/" gives nothing. A bad parameter on a known path is
// still an answer, a 400, and not nothing.
std::optional<Reply> SimilarityRoute(const Database& db, const Target& t,
                                     const std::atomic<bool>* stop) {
  if (t.path == "/v1/similarity") return Similarity(db, t);
  if (t.path == "/v1/similar") return Similar(db, t, stop);
  return std::nullopt;
}

}  // namespace lexora::server
