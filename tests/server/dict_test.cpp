// The DICT front end: the protocol object answer by answer, the real `dict`
// client, and raw sockets for the error answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <boost/asio.hpp>

#include "dict.h"
#include "lexora/fulltext.h"
#include "lexora/match.h"
#include "lexora/render.h"
#include "server_fixture.h"
#include "support/test_support.h"

using lexora::server::DictProtocol;
using lexora::server::LemmaIndex;
using server_testing::Exchange;
using server_testing::RunningServer;

namespace {

class DictProtocolTest : public ::testing::Test {
 protected:
  // Opens the sample database once for the whole suite. The release call hands ownership to the
  // static pointer, so TearDownTestSuite has to delete it. The index is built from the open
  // database, hence the check on the pointer before it is dereferenced.
  static void SetUpTestSuite() {
    std::string error;
    db_ = lexora::Database::Open(testing_support::sample_dict(), &error).release();
    ASSERT_NE(db_, nullptr) << error;
    lemmas_ = new LemmaIndex(*db_);
  }
  static void TearDownTestSuite() {
    // Reverse order of creation, so that the database outlives the index built from it.
    delete lemmas_;
    delete db_;
  }
  // Gives each test a protocol object of its own. A session keeps state between commands, such as
  // the one OPTION MIME sets, and sharing the object would carry it into other tests.
  DictProtocol Fresh() { return DictProtocol(*db_, *lemmas_, "testhost", "<1.2@testhost>"); }
  static lexora::Database* db_;
  static LemmaIndex* lemmas_;
};
lexora::Database* DictProtocolTest::db_ = nullptr;
LemmaIndex* DictProtocolTest::lemmas_ = nullptr;

// The lines of a matching answer between its first line and the final ".".
std::vector<std::string> TextLines(const std::string& answer) {
  std::vector<std::string> lines;
  // Skips the status line with its two end bytes. The answer must consist of lines ended by CRLF,
  // the status line included, or the offsets computed here are meaningless.
  std::size_t at = answer.find("\r\n") + 2;
  while (at < answer.size()) {
    std::size_t end = answer.find("\r\n", at);
    std::string line = answer.substr(at, end - at);
    at = end + 2;
    // Stops at the lone dot, so the closing 250 line is not taken for a text line. Doubled dots
    // are left as sent.
    if (line == ".") break;
    lines.push_back(line);
  }
  return lines;
}

// The same vector is passed to each call, so the exact comparisons also show that DictTokens
// replaces the old contents instead of appending to them.
TEST(DictTokensTest, AtomsAndQuotedStrings) {
  std::vector<std::string> w;
  ASSERT_TRUE(lexora::server::DictTokens("DEFINE lexora dog", &w));
  EXPECT_EQ(w, (std::vector<std::string>{"DEFINE", "lexora", "dog"}));
  // Runs of blanks count as one separator, blanks inside quotes belong to the word, and the case
  // of the command is kept.
  ASSERT_TRUE(lexora::server::DictTokens("  define  *  \"hot dog\"  ", &w));
  EXPECT_EQ(w, (std::vector<std::string>{"define", "*", "hot dog"}));
  // Either kind of quote may enclose a word, and a backslash makes the next character literal:
  // 'it\'s' is read as it's.
  ASSERT_TRUE(lexora::server::DictTokens(R"(MATCH lexora re 'it\'s' "a\"b")", &w));
  EXPECT_EQ(w, (std::vector<std::string>{"MATCH", "lexora", "re", "it's", "a\"b"}));
  // An empty pair of quotes is a word of length zero, not a missing one.
  ASSERT_TRUE(lexora::server::DictTokens("CLIENT \"\"", &w));
  EXPECT_EQ(w, (std::vector<std::string>{"CLIENT", ""}));
  // A quote left open makes the whole line invalid, which the protocol object answers with 501.
  EXPECT_FALSE(lexora::server::DictTokens("DEFINE lexora \"dog", &w));
}

TEST(DictTextTest, DotStuffingAndLineEnds) {
  // A dot at the start of a line is doubled so that the reader can't take the line for the end of
  // the text: ".hidden" becomes "..hidden" and "..two" becomes "...two". The lone dot is added
  // after the last line.
  EXPECT_EQ(lexora::server::DotStuffed(".hidden\nplain\n..two\n"),
            "..hidden\r\nplain\r\n...two\r\n.\r\n");
  EXPECT_EQ(lexora::server::DotStuffed("no end"), "no end\r\n.\r\n");
  // Line ends that are CRLF already stay as they are, and a text line holding just a dot goes out
  // as two dots.
  EXPECT_EQ(lexora::server::DotStuffed("crlf\r\n.\r\n"), "crlf\r\n..\r\n.\r\n");
  EXPECT_EQ(lexora::server::DotStuffed(""), ".\r\n");
}

// The lemmas of some index files of `dir` read the plain way, shown.
std::set<std::string> PlainLemmas(const std::string& dir, std::vector<std::string> files) {
  // A set, because the same lemma may stand in several of the files and is expected once.
  std::set<std::string> out;
  for (const std::string& f : files) {
    std::string text = testing_support::read_file(dir + "/" + f);
    for (std::size_t at = 0; at < text.size();) {
      // A last line without a newline ends at the end of the text: find gives npos there, min
      // turns it into the size, and the next offset is past the end, which ends the loop.
      std::size_t nl = std::min(text.find('\n', at), text.size());
      std::string line = text.substr(at, nl - at);
      at = nl + 1;
      // Lines that begin with a blank hold no lemma and are passed over.
      if (line.empty() || line[0] == ' ') continue;
      // The lemma is the first field. It is written with underscores and shown with blanks, so
      // hot_dog is collected as "hot dog".
      std::string lemma = line.substr(0, line.find(' '));
      std::replace(lemma.begin(), lemma.end(), '_', ' ');
      out.insert(lemma);
    }
  }
  return out;
}

// Index order: bytewise order of the lemmas as written, underscores kept.
std::vector<std::string> InIndexOrder(const std::set<std::string>& shown) {
  std::vector<std::string> out(shown.begin(), shown.end());
  // Turns the blanks back for the comparison alone, since the two forms sort differently. A blank
  // sorts before a hyphen but an underscore after it, so "dog days" precedes "dog-ear" as shown
  // and follows it as written.
  auto written = [](std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
  };
  std::sort(out.begin(), out.end(),
            [&](const std::string& a, const std::string& b) { return written(a) < written(b); });
  return out;
}

// Every lemma once, in index order; and an index file cut short under the
// session (as `cp` over it does) gives fewer lemmas, never a signal.
TEST(LemmaIndexTest, EveryLemmaOnceAndFileShrinkingUnderTheMappingGivesNoSignal) {
  const std::string dir = testing_support::sample_dict();
  const std::set<std::string> all =
      PlainLemmas(dir, {"noun.idx", "verb.idx", "adj.idx", "adv.idx"});
  {
    std::string error;
    auto db = lexora::Database::Open(dir, &error);
    ASSERT_NE(db, nullptr) << error;
    EXPECT_EQ(LemmaIndex(*db).headwords(), all.size());
    // The empty prefix fits all lemmas and SIZE_MAX lifts the limit, so this lists the whole index
    // in its own order.
    EXPECT_EQ(db->Match("prefix", "", SIZE_MAX).matches, InIndexOrder(all));
  }
  testing_support::TempDir t;
  // The file is cut in a copy, which leaves the sample dictionary whole for the other tests.
  std::filesystem::copy(dir, t.file("db"));
  std::string error;
  auto db = lexora::Database::Open(t.file("db"), &error);
  ASSERT_NE(db, nullptr) << error;
  const auto size = std::filesystem::file_size(t.file("db/noun.idx"));
  ASSERT_GT(size, 3u * 4096);  // pages past the cut fault, the rest of its page reads as zeros
  // The cut has to come after Open, so that the database still goes by the old size. With the
  // smallest size allowed, 12289, the file ends at 6147, and the page from 8192 on is gone
  // entirely.
  ASSERT_EQ(::truncate(t.file("db/noun.idx").c_str(), static_cast<off_t>(size / 2 + 3)), 0);
  // Built after the cut, so the constructor itself has to walk over the missing part.
  LemmaIndex cut(*db);
  const std::vector<std::string> left = db->Match("prefix", "", SIZE_MAX).matches;
  EXPECT_EQ(cut.headwords(), left.size());
  // What is left must be real lemmas: neither a word broken off at the cut nor a run of zero bytes
  // may be listed.
  for (const std::string& lemma : left) EXPECT_EQ(all.count(lemma), 1u) << lemma;
  // The other three files were not touched, so losing the end of the noun file must not cost any
  // of their lemmas.
  for (const std::string& lemma : PlainLemmas(dir, {"verb.idx", "adj.idx", "adv.idx"}))
    EXPECT_NE(std::find(left.begin(), left.end(), lemma), left.end()) << lemma;
}

TEST_F(DictProtocolTest, StrategiesOverTheSampleLemmas) {
  auto match = [&](const char* strategy, const char* query) {
    const lexora::server::StrategyInfo* s = lexora::server::StrategyByName(strategy);
    EXPECT_NE(s, nullptr) << strategy;
    return lemmas_->Match(*s, query, 10000);
  };
  auto has = [](const std::vector<std::string>& v, const char* w) {
    return std::find(v.begin(), v.end(), w) != v.end();
  };
  // The query is folded before it is compared: capitals and the underscore make no difference.
  EXPECT_EQ(match("exact", "Hot_Dog").matches, (std::vector<std::string>{"hot dog"}));
  auto prefix = match("prefix", "dog").matches;
  EXPECT_TRUE(has(prefix, "dog") && has(prefix, "dogma") && has(prefix, "dog days"));
  // Searching backwards from position 0 can succeed at position 0 alone, so this use of rfind
  // tests how a string starts. The other tests use it in the same way.
  for (const auto& w : prefix) EXPECT_EQ(w.rfind("dog", 0), 0u) << w;
  // The suffix is compared with the end of the whole lemma, so both a last word ("hot dog") and a
  // word's tail ("bulldog") count.
  auto suffix = match("suffix", "dog").matches;
  EXPECT_TRUE(has(suffix, "hot dog") && has(suffix, "bulldog") && !has(suffix, "dogma"));
  auto sub = match("substring", "dog").matches;
  EXPECT_TRUE(has(sub, "doghouse") && has(sub, "hot dog") && has(sub, "firedog"));
  // The name "." yields a usable strategy too, one loose enough to get from dob to dog, a single
  // letter away.
  EXPECT_TRUE(has(match(".", "dob").matches, "dog"));
  EXPECT_TRUE(has(match("lev", "dgo").matches, "dog"));  // a swap is one edit
  EXPECT_EQ(match("re", "^dog(ma|gy)$").matches, (std::vector<std::string>{"doggy", "dogma"}));
  // A pattern with an open group is told apart from one that finds nothing by its status, as the
  // list is empty in both cases.
  auto bad = match("re", "(dog");
  EXPECT_EQ(bad.status, lexora::MatchResult::Status::kBadQuery);
  EXPECT_TRUE(bad.matches.empty());
  EXPECT_EQ(lexora::server::StrategyByName("nosuch"), nullptr);
}

TEST_F(DictProtocolTest, AnswerCodes) {
  struct Case {
    const char* command;
    const char* code;  // the answer's first three characters
  };
  // One session answers the cases in this order, so those after OPTION MIME run with that option
  // set. A database may be named, or given as * or !. An unknown database gives 550, an unknown
  // strategy 551, no result 552, a wrong number of words or an open quote 501, and an unknown or
  // empty command 500.
  const Case cases[] = {
      {"DEFINE lexora dog", "150"},
      {"define * dogs", "150"},
      {"DEFINE ! \"hot dog\"", "150"},
      {"DEFINE other dog", "550"},
      {"DEFINE lexora nosuchword", "552"},
      {"DEFINE lexora", "501"},
      {"DEFINE lexora dog extra", "501"},
      {"MATCH lexora prefix do", "152"},
      {"MATCH * exact dog", "152"},
      {"MATCH lexora . dob", "152"},
      {"MATCH lexora soundex dog", "152"},
      {"MATCH lexora nosuch dog", "551"},
      {"MATCH other prefix do", "550"},
      {"MATCH lexora exact nosuchword", "552"},
      {"MATCH lexora re \"(dog\"", "501"},
      {"MATCH lexora prefix", "501"},
      {"SHOW DB", "110"},
      {"SHOW DATABASES", "110"},
      {"show strat", "111"},
      {"SHOW STRATEGIES", "111"},
      {"SHOW INFO lexora", "112"},
      {"SHOW INFO other", "550"},
      {"SHOW SERVER", "114"},
      {"SHOW NOTHING", "501"},
      {"SHOW", "501"},
      {"STATUS", "210"},
      {"HELP", "113"},
      {"CLIENT test client 1.0", "250"},
      {"CLIENT", "501"},
      {"OPTION MIME", "250"},
      {"OPTION OTHER", "501"},
      {"AUTH user secret", "502"},
      {"FROBNICATE", "500"},
      {"", "500"},
      {"DEFINE lexora \"unterminated", "501"},
  };
  DictProtocol p = Fresh();
  for (const Case& c : cases) {
    // Starts as true, so the check below fails unless Handle itself sets it to false.
    bool quit = true;
    std::string answer = p.Handle(c.command, &quit);
    EXPECT_EQ(answer.substr(0, 3), c.code) << c.command << "\n" << answer;
    EXPECT_FALSE(quit) << c.command;
    EXPECT_EQ(answer.substr(answer.size() - 2), "\r\n") << c.command;
    // Codes beginning with 1 announce a text, which must be closed by the lone dot and followed by
    // the 250 line.
    if (answer[0] == '1') {
      EXPECT_NE(answer.find("\r\n.\r\n250 ok"), std::string::npos) << c.command;
    }
  }
  // A word or pattern over the library's 255 bytes is refused, not "no match".
  bool quit = false;
  for (const char* strategy : {"re", "exact", "prefix", "lev"}) {
    // 256 letters, one more than the longest query accepted.
    std::string command =
        std::string("MATCH lexora ") + strategy + " '" + std::string(256, 'a') + "'";
    EXPECT_EQ(p.Handle(command, &quit).substr(0, 3), "501") << strategy;
  }
  EXPECT_EQ(p.Handle("QUIT", &quit).substr(0, 3), "221");
  EXPECT_TRUE(quit);
}

TEST_F(DictProtocolTest, DefineIsTheCommandsPlainText) {
  DictProtocol p = Fresh();
  bool quit = false;
  std::string answer = p.Handle("DEFINE lexora dog", &quit);
  EXPECT_EQ(answer.rfind("150 1 definitions retrieved\r\n151 \"dog\" lexora \"", 0), 0u) << answer;
  std::string text = lexora::render::DefineText(db_->Describe("dog"), false);
  // The inner search finds the 151 line and the outer one its end, so the body begins right after
  // it.
  std::size_t body = answer.find("\r\n", answer.find("151 ")) + 2;
  // Compared up to the end of the answer, so nothing may stand between the text and the final
  // status.
  EXPECT_EQ(answer.substr(body), lexora::server::DotStuffed(text) + "250 ok\r\n");
  // With MIME headers, a blank line parts them from the text.
  p.Handle("OPTION MIME", &quit);
  answer = p.Handle("DEFINE lexora dog", &quit);
  body = answer.find("\r\n", answer.find("151 ")) + 2;
  // 13 is the length of "Content-type:", so the headers must begin directly after the 151 line.
  EXPECT_EQ(answer.substr(body, 13), "Content-type:");
  EXPECT_NE(answer.find("\r\n\r\n" + lexora::server::DotStuffed(text)), std::string::npos);
}

TEST_F(DictProtocolTest, MatchListsAndStrategyList) {
  DictProtocol p = Fresh();
  bool quit = false;
  std::string answer = p.Handle("MATCH lexora suffix dog", &quit);
  auto lines = TextLines(answer);
  std::vector<std::string> expected;
  for (const auto& w : db_->Match("suffix", "dog", 10000).matches)
    expected.push_back("lexora \"" + w + "\"");
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(answer.rfind("152 " + std::to_string(expected.size()) + " matches found\r\n", 0), 0u);
  // gloss: the first word of each synset the full-text search ranks, once.
  answer = p.Handle("MATCH lexora gloss \"animal that barks\"", &quit);
  expected.clear();
  // The expected list is built from the search itself. Looking for a line before adding it drops
  // repeated words while keeping the order of rank, which a set would lose.
  for (const auto& hit : lexora::FullTextSearch(*db_, "animal that barks")) {
    const std::string line = "lexora \"" + hit.synset.words.at(0).word + "\"";
    if (std::find(expected.begin(), expected.end(), line) == expected.end())
      expected.push_back(line);
  }
  EXPECT_EQ(TextLines(answer), expected);
  EXPECT_EQ(expected.at(0), "lexora \"dog\"");
  // With no result there is neither a text nor a closing dot, just the status line.
  EXPECT_EQ(p.Handle("MATCH lexora gloss qqqqqqq", &quit), "552 no match\r\n");
  lines = TextLines(p.Handle("SHOW STRAT", &quit));
  ASSERT_EQ(lines.size(), lexora::MatchStrategies().size() + 1);  // and the server's gloss
  for (const char* s : {"exact", "prefix", "suffix", "substring", "re", "lev", "soundex", "word",
                        "first", "last", "gloss"}) {
    // The name must be followed by a blank and a quote, so a longer name with the same beginning
    // does not pass for it.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(std::string(s) + " \"", 0) == 0;
    })) << s;
  }
}

// A reply lists at most the server's cap, and its status line says so.
TEST_F(DictProtocolTest, MatchRepliesAreCapped) {
  // Total counts the matches found, whatever number of them is listed; the status line below has
  // to quote it.
  const std::size_t all = db_->Match("prefix", "d", SIZE_MAX).total;
  // With three matches or fewer the cap would not be reached and the test would show nothing.
  ASSERT_GT(all, 3u);
  // The last argument is the cap on the lines of a reply.
  DictProtocol p(*db_, *lemmas_, "testhost", "<1.2@testhost>", 3);
  bool quit = false;
  std::string answer = p.Handle("MATCH lexora prefix d", &quit);
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "152 3 matches found (the first 3 of " +
                                                       std::to_string(all) +
                                                       "; this server lists at most 3)");
  EXPECT_EQ(TextLines(answer).size(), 3u);
  // One match is under the cap, so the status line has its plain form without the remark.
  answer = p.Handle("MATCH lexora exact dog", &quit);
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "152 1 matches found");
}

class DictServerTest : public ::testing::Test {
 protected:
  // One running server is shared by the tests of this suite.
  static void SetUpTestSuite() { server_ = new RunningServer(); }
  static void TearDownTestSuite() { delete server_; }
  static uint16_t port() { return server_->dict_port(); }
  static RunningServer* server_;
};
RunningServer* DictServerTest::server_ = nullptr;

TEST_F(DictServerTest, TheDictClientDefinesAndMatches) {
  const std::string p = std::to_string(port());
  auto r = testing_support::run_program(
      {"/usr/bin/dict", "-h", "127.0.0.1", "-p", p, "-d", "lexora", "dog"}, {}, 20);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("1 definition found"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("From Lexora lexical database"), std::string::npos) << r.out;
  // The text is the command's, each line indented by the client.
  std::string text = lexora::render::DefineText(server_->db().Describe("dog"), false);
  // The client indents the text, so several lines joined would not be found as they stand; a
  // single line is.
  std::string first_line = text.substr(0, text.find('\n'));
  EXPECT_NE(r.out.find(first_line), std::string::npos) << r.out;

  r = testing_support::run_program(
      {"/usr/bin/dict", "-h", "127.0.0.1", "-p", p, "-m", "-s", "prefix", "do"}, {}, 20);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("dogma"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("dog days"), std::string::npos) << r.out;

  r = testing_support::run_program({"/usr/bin/dict", "-h", "127.0.0.1", "-p", p, "-S"}, {}, 20);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("substring"), std::string::npos) << r.out;

  // A word with no entry: the client reports it and offers what lev finds.
  r = testing_support::run_program({"/usr/bin/dict", "-h", "127.0.0.1", "-p", p, "dob"}, {}, 20);
  // The client fails when the word has no definition. Its two output streams are joined because
  // the suggestion may be on either.
  EXPECT_NE(r.status, 0);
  EXPECT_NE((r.out + r.err).find("dog"), std::string::npos) << r.out << r.err;
}

TEST_F(DictServerTest, RawSessionsAndErrorAnswers) {
  // The commands are handed over together, so the server has to take them apart and answer in
  // order.
  std::string answer = Exchange(port(),
                                "DEFINE nodb dog\r\nMATCH lexora bogus do\r\nDEFINE lexora zzzz\r\n"
                                "NONSENSE\r\nMATCH lexora\r\nQUIT\r\n");
  ASSERT_EQ(answer.rfind("220 ", 0), 0u) << answer;
  std::string banner = answer.substr(0, answer.find("\r\n"));
  EXPECT_NE(banner.find("<mime>"), std::string::npos) << banner;
  EXPECT_NE(banner.find('@'), std::string::npos) << banner;
  EXPECT_EQ(banner.back(), '>') << banner;
  std::vector<std::string> codes;
  for (std::size_t at = 0; at < answer.size();) {
    std::size_t end = answer.find("\r\n", at);
    // Each answer in this session is a single line, so the first three characters of each line are
    // the codes. An answer with a text would break this.
    codes.push_back(answer.substr(at, 3));
    at = end + 2;
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"220", "550", "551", "552", "500", "501", "221"}))
      << answer;

  // A line over the limit is refused and the connection closed; others go on.
  answer = Exchange(port(), "DEFINE lexora " + std::string(2000, 'a') + "\r\n");
  // The line end in front shows that the refusal comes after the greeting rather than in place of
  // it.
  EXPECT_NE(answer.find("\r\n500 "), std::string::npos) << answer.substr(0, 200);
  // Bare LF line ends are understood; a dropped connection harms no one.
  answer = Exchange(port(), "SHOW DB\nQUIT\n");
  EXPECT_NE(answer.find("110 1 databases present"), std::string::npos) << answer;
  // The stream ends in the middle of a command. The answer does not matter here; the next exchange
  // shows that the server goes on.
  Exchange(port(), "DEFINE lexora do", true);
  answer = Exchange(port(), "STATUS\r\nQUIT\r\n", true);
  EXPECT_NE(answer.find("\r\n210 "), std::string::npos) << answer;
}

TEST(DictLimitsTest, CrowdedSlotsCloseTheLongestIdleFirst) {
  // Eight DICT slots, crowded from seven on: the connections idle longest
  // are closed until there is room, the newest stay.
  lexora::server::ServerOptions o = RunningServer::Defaults();
  // A single thread, so that the eight connections are not spread over several.
  o.threads = 1;
  o.max_dict_connections = 8;
  o.dict_crowded_idle_timeout = std::chrono::milliseconds(200);
  RunningServer server(o);
  namespace net = boost::asio;
  net::io_context io;
  std::vector<net::ip::tcp::socket> held;
  auto banner = [](net::ip::tcp::socket& s) {
    char buf[512];
    boost::system::error_code ec;
    std::size_t n = s.read_some(net::buffer(buf), ec);
    return std::string(buf, n);
  };
  for (int i = 0; i < 8; ++i) {
    // The reference is good until the vector grows again, so it is used within this round alone.
    auto& s = held.emplace_back(io);
    s.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), server.dict_port()));
    // Waiting for the greeting makes sure the server has taken this connection before the next one
    // is opened, which fixes their order of age.
    ASSERT_EQ(banner(s).rfind("220 ", 0), 0u);
    if (i == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the oldest by a margin
  }
  // The oldest goes (and only as many as make room).
  char c;
  boost::system::error_code ec;
  struct timeval patience = {30, 0};
  setsockopt(held[0].native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  held[0].read_some(net::buffer(&c, 1), ec);  // until the server closes it
  // End of file means the server closed the connection in an orderly way.
  EXPECT_EQ(ec, net::error::eof);
  std::string answer = Exchange(server.dict_port(), "STATUS\r\nQUIT\r\n");
  EXPECT_NE(answer.find("\r\n210 "), std::string::npos) << answer;
  // The newest of the held connections must have survived and still answer commands.
  net::write(held[7], net::buffer(std::string("STATUS\r\n")));
  EXPECT_NE(banner(held[7]).find("210 "), std::string::npos);
}

}  // namespace
