// The HTTP front end on the sample database: every endpoint and its errors,
// the lx endpoint against the lx program, hostile clients, limits and stop.
#include <gtest/gtest.h>

#include <algorithm>

#include <boost/asio.hpp>
#include <nlohmann/json.hpp>

#include "lexora/fulltext.h"
#include "lexora/match.h"
#include "lexora/render.h"
#include "query.h"
#include "router.h"
#include "server.h"
#include "server_fixture.h"
#include "support/test_support.h"

using lexora::server::ServerOptions;
using server_testing::Encode;
using server_testing::Exchange;
using server_testing::Get;
using server_testing::RunningServer;

namespace {

class HttpTest : public ::testing::Test {
 protected:
  // One server serves all tests of this fixture, so its counters add up from test to test. Tests
  // that need other options start a server of their own.
  static void SetUpTestSuite() { server_ = new RunningServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static uint16_t port() { return server_->http_port(); }
  static const lexora::Database& db() { return server_->db(); }
  static RunningServer* server_;
};
RunningServer* HttpTest::server_ = nullptr;

// A complete request of its own, used after hostile input to show that the server still serves
// others.
bool Healthy(uint16_t port) {
  auto r = Get(port, "/healthz");
  return r.status == 200 && r.body == "ok";
}

TEST(QueryTest, DecodesParametersAndRejectsBadEscapes) {
  struct Case {
    const char* target;
    bool ok;
    const char* path;
    const char* word;  // value of the first "word", or null
  };
  // A plus sign is a blank and %2B a plus, so a%2Bb gives "a+b". Escapes are decoded in the path
  // as well (%64 is d), empty parameters are skipped, and scheme, host and fragment are dropped.
  // An escape that is cut short, is not hexadecimal or stands for a zero byte spoils the whole
  // target, as does one that does not start with a slash or a scheme.
  const Case cases[] = {
      {"/v1/define?word=dog", true, "/v1/define", "dog"},
      {"/v1/define?word=hot+dog", true, "/v1/define", "hot dog"},
      {"/v1/define?word=hot%20dog&pos=noun", true, "/v1/define", "hot dog"},
      {"/v1/define?word=caf%C3%A9", true, "/v1/define", "caf\xC3\xA9"},
      {"/v1/define?&&word=a%2Bb&", true, "/v1/define", "a+b"},
      {"/v1/define?word=", true, "/v1/define", ""},
      {"/v1/%64efine?word=x", true, "/v1/define", "x"},
      {"http://example.org/v1/define?word=x", true, "/v1/define", "x"},
      {"/?q=dog#frag", true, "/", nullptr},
      {"/v1/define?word=%", false, nullptr, nullptr},
      {"/v1/define?word=%4", false, nullptr, nullptr},
      {"/v1/define?word=%G0", false, nullptr, nullptr},
      {"/v1/define?word=a%00b", false, nullptr, nullptr},
      {"v1/define", false, nullptr, nullptr},
      {"*", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto t = lexora::server::ParseTarget(c.target);
    ASSERT_EQ(t.has_value(), c.ok);
    // A refused target has no value to look into.
    if (!c.ok) continue;
    EXPECT_EQ(t->path, c.path);
    // Get returns a pointer so that an absent parameter (null) differs from one given without a
    // value (an empty string).
    const std::string* word = t->Get("word");
    if (c.word == nullptr) {
      EXPECT_EQ(word, nullptr);
    } else {
      ASSERT_NE(word, nullptr);
      EXPECT_EQ(*word, c.word);
    }
  }
  auto t = lexora::server::ParseTarget("/v1/lx?arg=dog&arg=-synsn&x=1&arg=");
  ASSERT_TRUE(t);
  // Repeated parameters come back in the order given, the empty one included and the other name
  // left out.
  EXPECT_EQ(t->All("arg"), (std::vector<std::string>{"dog", "-synsn", ""}));
}

TEST(AddressTest, ListenAddresses) {
  struct Case {
    const char* text;
    const char* host;  // "" when the text is refused
    uint16_t port;
  };
  // The brackets around an IPv6 host are removed, and without them "::1:80" is refused, since
  // nothing marks where the port begins. An empty host means all interfaces, localhost is the one
  // name accepted, port 0 is allowed, and 65536 is one too many for 16 bits.
  const Case cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", 8080},
      {"localhost:0", "127.0.0.1", 0},
      {"[::1]:2628", "::1", 2628},
      {":80", "0.0.0.0", 80},
      {"::1:80", "", 0},
      {"localhost", "", 0},
      {"example.org:80", "", 0},
      {"127.0.0.1:65536", "", 0},
  };
  for (const Case& c : cases) {
    auto a = lexora::server::ParseAddress(c.text);
    // The empty host in the table stands for a refusal.
    EXPECT_EQ(a.has_value(), c.host[0] != '\0') << c.text;
    if (a && c.host[0] != '\0') {
      EXPECT_EQ(a->host, c.host) << c.text;
      EXPECT_EQ(a->port, c.port) << c.text;
    }
  }
}

TEST(Utf8Test, InvalidBytesAreReadAsLatin1) {
  EXPECT_EQ(lexora::server::AsUtf8("dog"), "dog");
  EXPECT_EQ(lexora::server::AsUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
  // The byte E9 is no valid UTF-8 by itself. Read as Latin-1 it is U+00E9, which is written C3 A9.
  EXPECT_EQ(lexora::server::AsUtf8("caf\xE9"), "caf\xC3\xA9");
  // C0 AF would be a slash in two bytes, a form UTF-8 forbids, so each byte is converted by
  // itself: C0 to C3 80 and AF to C2 AF.
  EXPECT_EQ(lexora::server::AsUtf8("\xC0\xAF"), "\xC3\x80\xC2\xAF");              // overlong
  EXPECT_EQ(lexora::server::AsUtf8("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xC2\x80");  // surrogate
  // A valid sequence of four bytes passes unchanged.
  EXPECT_EQ(lexora::server::AsUtf8("\xF0\x9F\x90\xB6"), "\xF0\x9F\x90\xB6");
}

TEST_F(HttpTest, EndpointTable) {
  // The two words lie on either side of the limit: 255 letters are looked up and give 404, 256 are
  // refused with 400.
  const std::string long_word(256, 'a');
  const std::string longest_word(255, 'a');
  struct Case {
    std::string target;
    unsigned status;
    std::string type;      // content type prefix
    std::string contains;  // a piece of the body
  };
  // An empty word is an error for define, while an empty search gives an empty list. Match falls
  // back to the prefix strategy when none is named. A synset id of the right form that leads
  // nowhere gives 200 with null in its place, whereas a malformed one gives 400. A path is matched
  // whole, so /v1/define/extra is unknown.
  const std::vector<Case> cases = {
      {"/v1/define?word=dog", 200, "application/json", "\"query\":"},
      {"/v1/define?word=dog&pos=verb", 200, "application/json", "\"verb\""},
      {"/v1/define?word=dgo", 404, "application/json", "\"suggestions\""},
      {"/v1/define?word=" + longest_word, 404, "application/json", "\"entries\""},
      {"/v1/define?word=" + long_word, 400, "application/json", "255 bytes"},
      {"/v1/define", 400, "application/json", "missing parameter: word"},
      {"/v1/define?word=", 400, "application/json", "empty parameter: word"},
      {"/v1/define?word=dog&pos=pronoun", 400, "application/json", "\"error\""},
      {"/v1/define?word=%zz", 400, "application/json", "\"error\""},
      {"/v1/define?word=a%00", 400, "application/json", "\"error\""},
      {"/v1/suggest?word=dgo", 200, "application/json", "\"dog\""},
      {"/v1/suggest?word=dgo&limit=0", 400, "application/json", "limit"},
      {"/v1/suggest?word=dgo&limit=1001", 400, "application/json", "limit"},
      {"/v1/suggest?word=dgo&limit=3x", 400, "application/json", "limit"},
      {"/v1/suggest", 400, "application/json", "missing parameter: word"},
      {"/v1/complete?prefix=do", 200, "application/json", "\"prefix\":"},
      {"/v1/complete", 400, "application/json", "missing parameter: prefix"},
      {"/v1/match?strategy=prefix&q=do", 200, "application/json", "\"dog days\""},
      {"/v1/match?q=do", 200, "application/json", "\"strategy\": \"prefix\""},
      {"/v1/match?strategy=lev&q=dgo&limit=2", 200, "application/json", "\"dog\""},
      {"/v1/match?strategy=re&q=(dog", 400, "application/json", "does not compile"},
      {"/v1/match?strategy=nosuch&q=dog", 400, "application/json", "unknown strategy"},
      {"/v1/match?strategy=prefix", 400, "application/json", "missing parameter: q"},
      {"/v1/match?q=do&limit=0", 400, "application/json", "limit"},
      {"/v1/lx?arg=dog&arg=-synsn", 200, "text/plain", "dog"},
      {"/v1/synsets", 400, "application/json", "missing parameter: id"},
      {"/v1/synsets?id=noun", 400, "application/json", "POS:OFFSET"},
      {"/v1/synsets?id=noun:12x", 400, "application/json", "POS:OFFSET"},
      {"/v1/synsets?id=noun:0", 200, "application/json", "null"},
      {"/v1/search?q=animal+that+barks&limit=2&pos=noun", 200, "application/json", "\"score\": "},
      {"/v1/search?q=qqqqqq", 200, "application/json", "\"results\": []"},
      {"/v1/search?q=", 200, "application/json", "\"results\": []"},
      {"/v1/search", 400, "application/json", "missing parameter: q"},
      {"/v1/search?q=dog&limit=0", 400, "application/json", "limit"},
      {"/v1/search?q=dog&pos=noum", 400, "application/json", "pos must be"},
      {"/v1/search?q=" + std::string(1025, 'a'), 400, "application/json", "1024 bytes"},
      {"/", 200, "text/html", "<input id=\"q\""},
      {"/?q=dog", 200, "text/html", "history.pushState"},
      {"/healthz", 200, "text/plain", "ok"},
      {"/metrics", 200, "text/plain; version=0.0.4", "lexora_open_connections"},
      {"/nowhere", 404, "application/json", "no such resource"},
      {"/v1/define/extra?word=dog", 404, "application/json", "no such resource"},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters, as some targets are over a thousand long.
    SCOPED_TRACE(c.target.substr(0, 80));
    auto r = Get(port(), c.target);
    EXPECT_EQ(r.status, c.status);
    // Compared as a prefix, because a character set may follow the type.
    EXPECT_EQ(r.headers["content-type"].rfind(c.type, 0), 0u) << r.headers["content-type"];
    EXPECT_NE(r.body.find(c.contains), std::string::npos) << r.body.substr(0, 300);
    // Accept checks the syntax without throwing, so a broken body fails this case and the loop
    // goes on.
    if (c.type == "application/json") {
      EXPECT_TRUE(nlohmann::json::accept(r.body)) << r.body.substr(0, 300);
    }
  }
}

// Each body must equal, byte for byte, what the library renders for the same query, so the server
// may not add a format of its own.
TEST_F(HttpTest, DocumentsAreTheCommandsDocuments) {
  auto r = Get(port(), "/v1/define?word=dogs");
  ASSERT_EQ(r.status, 200u);
  EXPECT_EQ(r.body, lexora::render::DefineJson("dogs", db().Describe("dogs")));

  r = Get(port(), "/v1/define?word=dog&pos=verb");
  // The number 2 selects verbs here, as pos=verb does in the request; further down 1 goes with
  // noun.
  EXPECT_EQ(r.body, lexora::render::DefineJson("dog", db().Describe("dog", 2)));

  r = Get(port(), "/v1/define?word=dgo");
  auto suggestions = db().Suggest("dgo", 10);
  ASSERT_FALSE(suggestions.empty());
  // A word without entries is rendered with an empty entry list plus suggestions, at most ten of
  // them, and sent with status 404.
  EXPECT_EQ(r.body, lexora::render::DefineJson("dgo", {}, &suggestions));
  auto doc = nlohmann::json::parse(r.body);
  EXPECT_TRUE(doc["entries"].empty());

  r = Get(port(), "/v1/suggest?word=dgo&limit=2");
  EXPECT_EQ(r.body, lexora::render::SuggestJson("dgo", db().Suggest("dgo", 2)));

  // The query is echoed with its capitals, as it was typed, and the plus arrives as a blank.
  r = Get(port(), "/v1/complete?prefix=Hot+D&limit=3");
  EXPECT_EQ(r.body, lexora::render::CompleteJson("Hot D", db().Complete("Hot D", 3)));

  r = Get(port(), "/v1/search?q=Logs+in+a+fireplace&limit=4&pos=noun");
  EXPECT_EQ(r.body,
            lexora::render::SearchJson("Logs in a fireplace",
                                       lexora::FullTextSearch(db(), "Logs in a fireplace", 4, 1)));
  // The document repeats the strategy and the query as given, DOG in capitals, even though the
  // matching ignores case.
  r = Get(port(), "/v1/match?strategy=suffix&q=DOG&limit=3");
  EXPECT_EQ(r.body,
            lexora::render::MatchJson("suffix", "DOG", db().Match("suffix", "DOG", 3).matches));
}

TEST_F(HttpTest, InvalidUtf8IsEscapedNotDropped) {
  auto r = Get(port(), "/v1/define?word=d%FFg");
  // The byte is not an error in the request: it makes a word that has no entry, hence 404 and not
  // 400.
  EXPECT_EQ(r.status, 404u);
  auto doc = nlohmann::json::parse(r.body);  // throws on bytes that are not UTF-8
  // The byte FF is read as U+00FF, which is C3 BF in UTF-8.
  EXPECT_EQ(doc["query"], "d\xC3\xBFg");
}

TEST_F(HttpTest, SynsetsGiveTheWordsOfPointerTargets) {
  auto entries = db().Describe("dog", 1);
  // The test follows the first pointer of the first sense, so each of these lists must hold
  // something before its first element is used.
  ASSERT_FALSE(entries.empty());
  ASSERT_FALSE(entries[0].senses.empty());
  const auto& sense = entries[0].senses[0];
  ASSERT_FALSE(sense.pointers.empty());
  const auto& p = sense.pointers[0];
  // Builds the POS:OFFSET form that the endpoint expects, from the part of speech and offset the
  // pointer carries.
  std::string id = std::string(lexora::PosName(p.pos)) + ":" + std::to_string(p.offset);
  // Two ids in one request: the sense itself and its pointer's target. The checks below rely on
  // the answers coming in the order of the ids.
  auto r = Get(port(), "/v1/synsets?id=noun:" + std::to_string(sense.offset) + "&id=" + Encode(id));
  ASSERT_EQ(r.status, 200u);
  auto doc = nlohmann::json::parse(r.body);
  ASSERT_EQ(doc["synsets"].size(), 2u);
  EXPECT_EQ(doc["synsets"][0]["words"][0], sense.words[0].word);
  // The target is read straight from the database to have something independent to compare the
  // second answer with.
  auto target = db().SynsetAt(p.pos, p.offset);
  ASSERT_TRUE(target);
  EXPECT_EQ(doc["synsets"][1]["words"][0], target->words[0].word);
}

TEST_F(HttpTest, LxEndpointEqualsTheLxProgram) {
  // Besides ordinary searches the lists cover no arguments at all, an unknown word, an unknown
  // option and an option without a word, where the program's messages and status count as much as
  // its results.
  const std::vector<std::vector<std::string>> arg_lists = {
      {},
      {"dog"},
      {"dog", "-synsn"},
      {"dogs", "-hypen", "-g"},
      {"hot dog", "-synsn"},
      {"dog", "-over"},
      {"run", "-synsv", "-n2"},
      {"nosuchword", "-synsn"},
      {"dog", "-bogus"},
      {"-synsn"},
      {"dog", "-grepn"},
  };
  for (const auto& args : arg_lists) {
    std::string target = "/v1/lx";
    for (std::size_t i = 0; i < args.size(); ++i)
      target += (i == 0 ? "?arg=" : "&arg=") + Encode(args[i]);
    SCOPED_TRACE(target);
    // The program's own path comes first in its argument list; the arguments under test follow.
    std::vector<std::string> argv = {testing_support::lx_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    // The environment points the program at the dictionary the server uses, otherwise the outputs
    // could not be equal.
    auto lx = testing_support::run_program(
        argv, {std::string("LXSEARCHDIR=") + testing_support::sample_dict()});
    auto r = Get(port(), target);
    // The HTTP status is 200 even when the program fails. Its exit status travels in the
    // x-lx-status header instead.
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.headers["content-type"], "text/plain; charset=utf-8");
    EXPECT_EQ(r.body, lx.out);
    EXPECT_EQ(r.headers["x-lx-status"], std::to_string(lx.status));
  }
  // '+' is a blank in a query.
  EXPECT_EQ(Get(port(), "/v1/lx?arg=hot+dog&arg=-synsn").body,
            Get(port(), "/v1/lx?arg=hot%20dog&arg=-synsn").body);
}

TEST_F(HttpTest, HeadHasTheHeadersOfGetAndNoBody) {
  for (const char* target : {"/v1/define?word=dog", "/", "/v1/define?word=dgo", "/nowhere"}) {
    SCOPED_TRACE(target);
    auto get = Get(port(), target);
    auto head = Get(port(), target, "HEAD");
    EXPECT_EQ(head.status, get.status);
    EXPECT_EQ(head.headers["content-type"], get.headers["content-type"]);
    // HEAD announces the length GET would send, although no body follows.
    EXPECT_EQ(head.headers["content-length"], std::to_string(get.body.size()));
    EXPECT_TRUE(head.body.empty());
  }
  // The raw answer to HEAD carries no body bytes before the next answer.
  std::string raw = Exchange(port(),
                             "HEAD /healthz HTTP/1.1\r\nHost: x\r\n\r\n"
                             "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // The search starts at 1 to pass over the first answer, which begins at 0.
  auto second = raw.find("HTTP/1.1 200", 1);
  ASSERT_NE(second, std::string::npos) << raw;
  // The second answer must follow the blank line of the first directly. Had the body "ok" been
  // sent, the four bytes before it would be a line end and "ok".
  EXPECT_EQ(raw.substr(second - 4, 4), "\r\n\r\n");
}

TEST_F(HttpTest, OtherMethodsAre405) {
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
    SCOPED_TRACE(method);
    auto r = Get(port(), "/v1/define?word=dog", method);
    EXPECT_EQ(r.status, 405u);
    // A 405 has to name the methods that are allowed.
    EXPECT_EQ(r.headers["allow"], "GET, HEAD");
    EXPECT_NE(r.body.find("\"error\""), std::string::npos);
  }
  // A body sent with a refused method does not confuse the server.
  std::string raw =
      Exchange(port(), "POST /v1/define HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello");
  // The five bytes of the body follow the header at once; the refusal must still be the first
  // thing the client reads.
  EXPECT_EQ(raw.rfind("HTTP/1.1 405", 0), 0u) << raw;
  EXPECT_TRUE(Healthy(port()));
}

TEST_F(HttpTest, KeepAliveAndPipelining) {
  std::string raw = Exchange(port(),
                             "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"
                             "GET /v1/complete?prefix=do HTTP/1.1\r\nHost: x\r\n\r\n"
                             "GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // Each search starts behind the previous find, so the three answers are checked to come in the
  // order of the requests: 200, 200, 404.
  auto a = raw.find("HTTP/1.1 200");
  auto b = raw.find("HTTP/1.1 200", a + 1);
  auto c = raw.find("HTTP/1.1 404", b + 1);
  EXPECT_EQ(a, 0u) << raw;
  EXPECT_NE(b, std::string::npos) << raw;
  EXPECT_NE(c, std::string::npos) << raw;
  EXPECT_NE(raw.find("\"lemmas\""), std::string::npos);
  // HTTP/1.0 closes unless asked to keep the connection.
  raw = Exchange(port(), "GET /healthz HTTP/1.0\r\n\r\nGET /healthz HTTP/1.0\r\n\r\n");
  // Two requests were sent, and an answer beyond the first would mean that the connection had been
  // kept open.
  EXPECT_EQ(raw.find("HTTP/1.0 200", 1), std::string::npos) << raw;
}

TEST_F(HttpTest, HostileRequestsLeaveTheServerAnswering) {
  // The word alone is 1,048,576 letters, so the request line is refused as too long before any
  // lookup.
  const std::string huge_url =
      "GET /v1/define?word=" + std::string(1 << 20, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n";
  std::string many_headers = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
  // Each field is tiny, but together they come to 118,890 bytes, so this case meets the limit on
  // the whole header and not the one on a single field.
  for (int i = 0; i < 10000; ++i) many_headers += "X-H" + std::to_string(i) + ": v\r\n";
  many_headers += "\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    const char* status_line;  // expected start of the answer
    const char* contains;     // a piece of its body
  };
  // The shared end of a request. Asking for the connection to be closed lets the exchange end
  // without waiting for a timeout.
  const std::string close = "Host: x\r\nConnection: close\r\n\r\n";
  // Raw bytes that are not UTF-8 are a word without an entry and give 404, while a broken escape
  // gives 400. The huge Content-Length is refused by its number, as no body is sent. The string
  // with the zero byte is given its length, 36, because it would otherwise end at that byte.
  const std::vector<Case> cases = {
      {"bad percent-encoding", "GET /v1/define?word=%G%1 HTTP/1.1\r\n" + close, "HTTP/1.1 400",
       "\"error\""},
      {"invalid UTF-8 in the target", "GET /v1/define?word=\xFF\xFE\xC0 HTTP/1.1\r\n" + close,
       "HTTP/1.1 404", "\"entries\""},
      {"1 MB URL", huge_url, "HTTP/1.1 414", "\"error\""},
      {"10,000 headers", many_headers, "HTTP/1.1 431", "\"error\""},
      {"garbage", "HELLO THERE\r\n\r\n", "HTTP/1.1 400", "\"error\""},
      {"bad header line", "GET / HTTP/1.1\r\nNo colon here\r\n\r\n", "HTTP/1.1 400", "\"error\""},
      {"huge content length", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n",
       "HTTP/1.1 413", "\"error\""},
      {"NUL in the target", std::string("GET /v1/define?word=a\0b HTTP/1.1\r\n\r\n", 36),
       "HTTP/1.1 400", "\"error\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string answer = Exchange(port(), c.bytes);
    EXPECT_EQ(answer.rfind(c.status_line, 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find(c.contains), std::string::npos) << answer.substr(0, 200);
    // Asked after each case, so a failure is laid to the request that caused it.
    EXPECT_TRUE(Healthy(port()));
  }
}

TEST_F(HttpTest, HalfClosedSockets) {
  // A complete request followed by the end of the client's stream is answered.
  std::string answer = Exchange(port(), "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", true);
  // The client has stopped sending but still reads, so the end of its stream must not be taken for
  // a lost connection.
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  // A request cut off by the end of the stream is dropped without an answer.
  answer = Exchange(port(), "GET /v1/define?word=dog HTTP/1.1\r\nHo", true);
  // Nothing was asked in full, so there is nothing to answer; the same holds for a connection that
  // sent no byte at all.
  EXPECT_EQ(answer, "");
  answer = Exchange(port(), "", true);
  EXPECT_EQ(answer, "");
  EXPECT_TRUE(Healthy(port()));
}

TEST_F(HttpTest, MetricsCountRequestsByEndpointAndStatus) {
  // These requests are made first, so that the series looked for below exist whichever tests ran
  // before.
  Get(port(), "/healthz");
  Get(port(), "/nowhere");
  Get(port(), "/v1/define?word=dog");
  std::string m = Get(port(), "/metrics").body;
  EXPECT_NE(m.find("lexora_http_requests_total{endpoint=\"/healthz\",status=\"200\"}"),
            std::string::npos)
      << m;
  // An unknown path is counted under the common name "other", so clients can't add a series for
  // each path they invent.
  EXPECT_NE(m.find("lexora_http_requests_total{endpoint=\"other\",status=\"404\"}"),
            std::string::npos)
      << m;
  // A database's answers carry its name.
  EXPECT_NE(
      m.find(
          "lexora_http_requests_total{endpoint=\"/v1/define\",status=\"200\",database=\"lexora\"}"),
      std::string::npos)
      << m;
  EXPECT_NE(m.find("# TYPE lexora_http_request_duration_seconds histogram"), std::string::npos);
  // The last bucket of a histogram has no upper bound and takes in all observations.
  EXPECT_NE(m.find("lexora_http_request_duration_seconds_bucket{le=\"+Inf\"}"), std::string::npos);
  // The connection asking for the metrics is open while they are written.
  EXPECT_EQ(m.find("lexora_open_connections 0\n"), std::string::npos) << m;
}

// The value of one series of the exposition text, or -1 when it is absent.
long long Series(const std::string& text, const std::string& name) {
  // The newline before and the blank after the name make it match a whole series name at the start
  // of a line, so neither a comment line nor a longer name is found.
  std::size_t at = text.find("\n" + name + " ");
  if (at == std::string::npos) return -1;
  // Adds 2 for that newline and blank: with the name "x" in "\nx 5" found at 0, the number begins
  // at 3. The conversion stops at the end of the line.
  return std::stoll(text.substr(at + name.size() + 2));
}

TEST_F(HttpTest, MetricsShowEveryAnswerTheClientHasRead) {
  // An answer read by the client is counted by then, whichever worker thread
  // wrote it and whichever serves the next request.
  const std::string define =
      "lexora_http_requests_total{endpoint=\"/v1/define\",status=\"200\",database=\"lexora\"}";
  const std::string missing =
      "lexora_http_requests_total{endpoint=\"/v1/define\",status=\"404\",database=\"lexora\"}";
  // Earlier tests on the shared server may have raised this counter, so later values are compared
  // with this one. A series not yet written reads as -1 and is taken as 0.
  long long before = std::max(0LL, Series(Get(port(), "/metrics").body, define));
  // Repeated thirty times because a count that lags behind its answer would show up in some rounds
  // and not in others.
  for (int i = 1; i <= 30; ++i) {
    ASSERT_EQ(Get(port(), "/v1/define?word=dog").status, 200u);
    ASSERT_EQ(Get(port(), "/v1/define?word=qqqzzz").status, 404u);
    std::string m = Get(port(), "/metrics").body;
    // Equality, not a lower bound: a request counted twice is as wrong as one counted late.
    ASSERT_EQ(Series(m, define), before + i) << m;
    ASSERT_EQ(Series(m, missing), i) << m;
  }
}

TEST(HttpLimitsTest, SlowHeadersAreCutOff) {
  ServerOptions o = RunningServer::Defaults();
  // Short enough to keep the test quick, and far below the 30 s allowed further down.
  o.header_timeout = std::chrono::milliseconds(300);
  RunningServer server(o);
  // The client would wait a minute: only the server's cut ends the exchange
  // well before that, however loaded the machine.
  auto start = std::chrono::steady_clock::now();
  // The blank line that ends the header is missing, so the server goes on waiting for more fields
  // until its timeout.
  std::string answer = Exchange(server.http_port(), "GET /healthz HTTP/1.1\r\nHost: x\r\n", false,
                                std::chrono::seconds(60));
  auto took = std::chrono::steady_clock::now() - start;
  // The connection is closed without any status line.
  EXPECT_EQ(answer, "");
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_TRUE(Healthy(server.http_port()));
}

TEST_F(HttpTest, ARefusedClientThatTricklesIsCutOff) {
  // After the 431 the server reads what the client still sends for a while,
  // but not for as long as the client cares to send it a byte at a time.
  namespace net = boost::asio;
  net::io_context io;
  net::ip::tcp::socket s(io);
  s.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port()));
  // A field of more than 9000 bytes with no line end is over the 8 KiB allowed for one field, so
  // the server refuses it while the header is still incomplete.
  std::string head = "GET /healthz HTTP/1.1\r\nX-Big: " + std::string(9000, 'a');
  net::write(s, net::buffer(head));
  auto start = std::chrono::steady_clock::now();
  boost::system::error_code ec;
  // The server drains for 2 s; a client allowed a minute shows the cut.
  while (!ec && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Writes may go on succeeding for a moment after the server has closed, until its system
    // rejects one of them; that error ends the loop.
    net::write(s, net::buffer("a", 1), ec);
  }
  auto took = std::chrono::steady_clock::now() - start;
  // Without an error the loop ran into its own limit of a minute, which means the trickle kept the
  // connection alive.
  EXPECT_TRUE(ec) << "the server kept the connection for a minute";
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_TRUE(Healthy(port()));
}

TEST(HttpLimitsTest, ConnectionLimitIsEnforced) {
  ServerOptions o = RunningServer::Defaults();
  o.max_connections = 2;
  RunningServer server(o);
  namespace net = boost::asio;
  net::io_context io;
  net::ip::tcp::endpoint ep(net::ip::make_address("127.0.0.1"), server.http_port());
  // These two connections send nothing and still take up both places.
  net::ip::tcp::socket a(io), b(io);
  a.connect(ep);
  b.connect(ep);
  // The two held connections are counted before the third arrives.
  std::string answer;
  // A connect can succeed before the server has accepted and counted the connection, so an early
  // third request may still be served. The loop asks again until the refusal comes, up to fifty
  // times.
  for (int i = 0; i < 50; ++i) {
    answer = Exchange(server.http_port(), "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    if (answer.rfind("HTTP/1.1 503", 0) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
  // Frees one of the two places. The server notices the close a little later, so the request is
  // repeated, with pauses that add up to two seconds.
  a.close();
  bool served = false;
  for (int i = 0; i < 100 && !served; ++i) {
    served = Exchange(server.http_port(),
                      "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                 .rfind("HTTP/1.1 200", 0) == 0;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(served);
}

// A grace far longer than any loaded machine delays a stop: returning well
// within it shows the stop did not wait for it.
lexora::server::ServerOptions LongGrace() {
  lexora::server::ServerOptions o = RunningServer::Defaults();
  o.shutdown_grace = std::chrono::seconds(120);
  return o;
}

TEST(HttpStopTest, StopClosesIdleConnectionsAndReturnsPromptly) {
  RunningServer server(LongGrace());
  namespace net = boost::asio;
  net::io_context io;
  net::ip::tcp::socket idle(io);
  idle.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), server.http_port()));
  ASSERT_TRUE(Healthy(server.http_port()));
  auto took = server.StopAndWait();
  // Half of the grace of 120 s: far more than a prompt stop takes, and still less than waiting the
  // grace out.
  EXPECT_LT(took, std::chrono::seconds(60));
  char c;
  boost::system::error_code ec;
  idle.read_some(net::buffer(&c, 1), ec);
  // The idle client sees an orderly end of the stream, so the stop closed the connection and did
  // not just abandon it.
  EXPECT_EQ(ec, net::error::eof);
}

}  // namespace

namespace {

TEST(HttpStopTest, StopEndsEveryLoopsConnections) {
  // Connections are spread over the event loops; a stop must reach each loop,
  // close its idle connections and let Run return well before the grace ends.
  RunningServer server(LongGrace());  // four loops
  namespace net = boost::asio;
  net::io_context io;
  std::vector<net::ip::tcp::socket> held;
  const std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  // Twelve connections for four loops, three for each if they are spread evenly.
  for (int i = 0; i < 12; ++i) {
    auto& s = held.emplace_back(io);
    s.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), server.http_port()));
    // The request does not ask for a close, so after its answer the connection stays open and
    // idle, the state the stop has to deal with.
    net::write(s, net::buffer(request));
    std::string answer(256, '\0');
    // One read is enough for the status line. This form of the call throws on an error, which
    // would fail the test.
    std::size_t n = s.read_some(net::buffer(answer));
    ASSERT_EQ(answer.substr(0, n).rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, n);
  }
  std::string m = Get(server.http_port(), "/metrics").body;
  // The twelve held connections and the one that asks for the metrics make 13, so none was closed
  // early.
  EXPECT_NE(m.find("lexora_open_connections 13\n"), std::string::npos) << m;
  auto took = server.StopAndWait();
  EXPECT_LT(took, std::chrono::seconds(60));
  // All of them are looked at, since a loop the stop did not reach would leave its own share open.
  for (auto& s : held) {
    char c;
    boost::system::error_code ec;
    s.read_some(net::buffer(&c, 1), ec);
    EXPECT_EQ(ec, net::error::eof);
  }
}

}  // namespace

namespace {

TEST_F(HttpTest, BodyFramingAsRfc9112Says) {
  // Each request is followed by a pipelined second one: a request whose
  // framing the server refuses gets 400 and the connection closes, so the
  // second is never read as a request of its own.
  const std::string next = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  struct Case {
    const char* name;
    std::string head;      // request line and fields, without the blank line
    std::string body;      // what follows the blank line
    const char* status;    // the first answer's status line
    bool second_answered;  // whether `next` was answered too
  };
  const std::string get = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
  // Chunked alone is accepted as a transfer coding, once, in any case and in HTTP/1.1; beside a
  // Content-Length it is refused in either order. In the case with the short chunk, the size 5
  // takes "ab", the line end and the "0" as data, so an empty line stands where the next size
  // should be. The fields of 9000 letters exceed 8192 bytes: 431 for a field, 414 for the request
  // line.
  const std::vector<Case> cases = {
      {"chunked body", get + "Transfer-Encoding: chunked", "3\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 200",
       true},
      {"chunked, any case and blanks", get + "Transfer-Encoding:  Chunked ", "0\r\n\r\n",
       "HTTP/1.1 200", true},
      {"gzip alone", get + "Transfer-Encoding: gzip", "", "HTTP/1.1 400", false},
      {"identity", get + "Transfer-Encoding: identity", "", "HTTP/1.1 400", false},
      {"chunked, then gzip", get + "Transfer-Encoding: chunked, gzip", "0\r\n\r\n", "HTTP/1.1 400",
       false},
      {"gzip, then chunked", get + "Transfer-Encoding: gzip, chunked", "0\r\n\r\n", "HTTP/1.1 400",
       false},
      {"chunked twice, two fields",
       get + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked", "0\r\n\r\n",
       "HTTP/1.1 400", false},
      {"empty coding", get + "Transfer-Encoding: ", "", "HTTP/1.1 400", false},
      {"in HTTP/1.0", "GET /healthz HTTP/1.0\r\nTransfer-Encoding: chunked", "0\r\n\r\n",
       "HTTP/1.1 400", false},
      {"beside Content-Length", get + "Transfer-Encoding: chunked\r\nContent-Length: 5",
       "0\r\n\r\n", "HTTP/1.1 400", false},
      {"Content-Length beside it, first", get + "Content-Length: 5\r\nTransfer-Encoding: chunked",
       "0\r\n\r\n", "HTTP/1.1 400", false},
      {"chunk size not hex", get + "Transfer-Encoding: chunked", "zz\r\nabc\r\n0\r\n\r\n",
       "HTTP/1.1 400", false},
      {"chunk shorter than its size", get + "Transfer-Encoding: chunked", "5\r\nab\r\n0\r\n\r\n",
       "HTTP/1.1 400", false},
      {"Content-Length body", get + "Content-Length: 3", "abc", "HTTP/1.1 200", true},
      {"two Content-Lengths", get + "Content-Length: 3\r\nContent-Length: 4", "abc", "HTTP/1.1 400",
       false},
      {"one field over 8 KiB", get + "X-Big: " + std::string(9000, 'a'), "", "HTTP/1.1 431", false},
      {"request line over 8 KiB", "GET /healthz?" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x",
       "", "HTTP/1.1 414", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table leaves out the blank line between head and body; it is added here, and the second
    // request follows the body without a gap.
    std::string answer = Exchange(port(), c.head + "\r\n\r\n" + c.body + next);
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer.substr(0, 300);
    // Searching from 1 skips the first answer, so a find is the answer to the second request.
    bool second = answer.find("HTTP/1.1 200", 1) != std::string::npos;
    EXPECT_EQ(second, c.second_answered) << answer.substr(0, 600);
    // "HTTP/1.1 " has nine characters, so index 9 is the first digit of the status. Refusals carry
    // an error document.
    if (answer[9] == '4') {
      EXPECT_NE(answer.find("\"error\""), std::string::npos) << answer.substr(0, 300);
    }
  }
  EXPECT_TRUE(Healthy(port()));
}

TEST_F(HttpTest, LxRequestsAreCapped) {
  std::string target = "/v1/lx?arg=dog";
  // Counts from 1 because the word is an argument already, which makes exactly kMaxLxArgs in all:
  // the largest request that is still accepted.
  for (std::size_t i = 1; i < lexora::server::kMaxLxArgs; ++i) target += "&arg=-synsn";
  EXPECT_EQ(Get(port(), target).status, 200u);
  // One argument more than allowed.
  auto r = Get(port(), target + "&arg=-synsn");
  EXPECT_EQ(r.status, 400u);
  EXPECT_NE(r.body.find("too many arguments"), std::string::npos) << r.body;
}

// A raw connection from the loopback address `from` to the server's HTTP port.
boost::asio::ip::tcp::socket ConnectFrom(boost::asio::io_context& io, const char* from,
                                         uint16_t port) {
  namespace net = boost::asio;
  net::ip::tcp::socket s(io);
  // Opened by hand, as the local address has to be bound between opening and connecting.
  s.open(net::ip::tcp::v4());
  s.bind(net::ip::tcp::endpoint(net::ip::make_address(from), 0));
  s.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  return s;
}

// The answer to one request on `s`, up to the server's close or 3 s.
std::string Ask(boost::asio::ip::tcp::socket& s, const std::string& request) {
  namespace net = boost::asio;
  net::write(s, net::buffer(request));
  std::string out;
  char chunk[4096];
  boost::system::error_code ec;
  struct timeval tv = {3, 0};
  setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // Reads until an error, and the end of the stream counts as one. Callers ask for Connection:
  // close, so the server's close ends the loop soon after the answer.
  while (!ec) {
    std::size_t n = s.read_some(net::buffer(chunk), ec);
    // On an error the count is 0 and nothing is appended.
    out.append(chunk, n);
  }
  return out;
}

TEST(HttpLimitsTest, OneAddressCannotTakeEverySlot) {
  ServerOptions o = RunningServer::Defaults();
  // Well within what a server takes in all, so the refusals below come from the limit per address.
  o.max_per_address = 3;
  RunningServer server(o);
  namespace net = boost::asio;
  net::io_context io;
  const std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  // Three held from one address; the fourth from it is refused, once the
  // three are counted.
  std::vector<net::ip::tcp::socket> held;
  // Held in a vector outside the loop, so that they stay open and counted while the next
  // connections are tried.
  for (int i = 0; i < 3; ++i) held.push_back(ConnectFrom(io, "127.0.0.1", server.http_port()));
  std::string answer;
  for (int i = 0; i < 100; ++i) {
    // The socket closes at the end of each round, so a connection that was let in does not go on
    // taking a place.
    auto s = ConnectFrom(io, "127.0.0.1", server.http_port());
    answer = Ask(s, request);
    if (answer.rfind("HTTP/1.1 503", 0) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
  // Another address is served meanwhile, and so is the first once it lets go.
  auto other = ConnectFrom(io, "127.0.0.2", server.http_port());
  // The first address is still at its limit here, so this answer shows that the places are counted
  // for each address separately.
  answer = Ask(other, request);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  // Destroying the sockets closes them. The server takes a moment to see it, hence the repeated
  // tries below.
  held.clear();
  bool served = false;
  for (int i = 0; i < 100 && !served; ++i) {
    auto s = ConnectFrom(io, "127.0.0.1", server.http_port());
    served = Ask(s, request).rfind("HTTP/1.1 200", 0) == 0;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(served);
}

TEST(HttpLimitsTest, IdleAndHalfSentRequestsHaveDeadlinesOfTheirOwn) {
  // A connection that sends nothing may stay for the idle timeout; one that
  // has begun a request must finish its header within the header timeout.
  ServerOptions o = RunningServer::Defaults();
  // The two timeouts are far apart, a minute against 300 ms, so which of them applies can be told
  // from the outcome.
  o.idle_timeout = std::chrono::milliseconds(60000);
  o.header_timeout = std::chrono::milliseconds(300);
  RunningServer server(o);
  namespace net = boost::asio;
  net::io_context io;
  // Opened before the half-sent request and silent throughout. If the header timeout ran from the
  // connect, this one would be cut off first.
  auto idle = ConnectFrom(io, "127.0.0.1", server.http_port());
  std::string answer = Exchange(server.http_port(), "GET /healthz HTTP/1.1\r\nHost: x\r\n", false,
                                std::chrono::milliseconds(20000));
  EXPECT_EQ(answer, "");  // cut off well before the 20 s wait ended
  // The idle one, older than the cut-off one, is still served.
  answer = Ask(idle, "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // The first request on this connection comes long after 300 ms have passed, and it is still
  // answered.
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

}  // namespace
