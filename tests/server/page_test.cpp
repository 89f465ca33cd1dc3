// The web page as the server renders it, straight from the router.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lexora/database.h"
#include "metrics.h"
#include "page.h"
#include "router.h"
#include "support/test_support.h"

namespace lexora::server {
namespace {

// A single database, opened once for the suite, backs all these tests through a static pointer. A
// new Router is built for each request, so no test depends on what an earlier router held.
class Page : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // The unique_ptr gives up ownership here because the pointer must outlive this function;
    // TearDownTestSuite deletes it.
    db_ = Database::Open(testing_support::sample_dict(), &error).release();
    ASSERT_NE(db_, nullptr) << error;
  }
  static void TearDownTestSuite() { delete db_; }
  static Reply Get(const std::string& target) {
    // Static, so the metrics outlive the temporary Router that refers to them, and successive
    // requests share them.
    static const Metrics metrics;
    return Router(*db_, metrics).Handle("GET", target);
  }
  static Database* db_;
};
Database* Page::db_ = nullptr;

TEST_F(Page, EntryIsInTheHtmlWithSenseLinksAndPlainRelationNames) {
  Reply r = Get("/?q=dog");
  ASSERT_EQ(r.status, 200u);
  EXPECT_EQ(r.content_type, "text/html; charset=utf-8");
  const std::string& b = r.body;
  // The three escaped bytes are the UTF-8 form of the em dash.
  EXPECT_NE(b.find("<title>dog \xE2\x80\x94 Lexora</title>"), std::string::npos);
  EXPECT_NE(b.find("value=\"dog\""), std::string::npos);
  EXPECT_NE(b.find("<h3 class=\"lemma\">dog</h3>"), std::string::npos);
  EXPECT_NE(b.find("<nav class=\"posbar\""), std::string::npos) << "a long entry";
  EXPECT_NE(b.find("title=\"member holonym\">member of</span>"), std::string::npos);
  // Relation targets name their sense, not their word.
  std::optional<IndexEntry> man = db_->Lookup("man", 1);
  ASSERT_TRUE(man);
  // The offset comes from the database, so the check survives a rebuilt sample. Ampersands appear
  // as &amp; because the link sits in an HTML attribute.
  EXPECT_NE(
      b.find("href=\"/?pos=noun&amp;offset=" + std::to_string(man->offsets[0]) + "&amp;w=1\""),
      std::string::npos);
  EXPECT_EQ(b.find("<!--lx:"), std::string::npos) << "every mark filled";
  EXPECT_FALSE(r.headers.empty());
  EXPECT_EQ(r.headers[0].first, "Content-Security-Policy");
}

TEST_F(Page, SensePagesAndTheirErrors) {
  std::optional<IndexEntry> dog = db_->Lookup("dog", 1);
  ASSERT_TRUE(dog);
  std::string sense = "/?pos=noun&offset=" + std::to_string(dog->offsets[0]);
  Reply r = Get(sense + "&w=2");
  ASSERT_EQ(r.status, 200u);
  EXPECT_NE(r.body.find("<h3 class=\"lemma\">pooch</h3>"), std::string::npos);
  EXPECT_NE(r.body.find("<mark><a class=\"word\" href=\"/?q=pooch\">pooch</a></mark>"),
            std::string::npos);
  // A malformed or out-of-range parameter gives 400, as 12x does for its trailing letter. A
  // well-formed offset with no synset behind it gives 404, and a word that finds nothing is still
  // an ordinary page with 200.
  struct Case {
    std::string target;
    unsigned status;
  } cases[] = {
      {sense + "&w=99", 200},  // a word number past the synset marks its first word
      {"/?pos=noun&offset=1", 404},
      {"/?pos=noun&offset=99999999", 404},
      {"/?pos=thing&offset=10", 400},
      {"/?pos=noun&offset=-5", 400},
      {"/?pos=noun&offset=12x", 400},
      {"/?offset=10", 400},
      {"/?q=" + std::string(300, 'a'), 400},
      {"/?q=qqzzxv", 200},
      {"/", 200},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.target).status, c.status) << c.target;
}

TEST_F(Page, TextIsEscapedAndTheDatabaseChoiceIsKeptInLinks) {
  // Decodes to <script>"x, which the page repeats. The quote matters as much as the brackets,
  // since a bare one would end an attribute such as value="...".
  Reply r = Get("/?q=%3Cscript%3E%22x");
  ASSERT_EQ(r.status, 200u);
  EXPECT_EQ(r.body.find("<script>\"x"), std::string::npos);
  EXPECT_NE(r.body.find("&lt;script&gt;&quot;x"), std::string::npos);
  // The one session is served as the database "lexora".
  Reply dgo = Get("/?q=dgo&db=lexora");
  ASSERT_EQ(dgo.status, 200u);
  // The search form carries the database in a hidden field, so that a new search stays in it.
  EXPECT_NE(dgo.body.find("<input type=\"hidden\" name=\"db\" value=\"lexora\">"),
            std::string::npos);
  // The misspelt dgo brings a link to dog, and that link has to keep the db parameter too.
  EXPECT_NE(dgo.body.find("href=\"/?q=dog&amp;db=lexora\""), std::string::npos);
  // A lone E9 byte is not valid UTF-8, so it is taken as Latin-1 é and comes out as the two bytes
  // C3 A9.
  EXPECT_EQ(HtmlEscape("caf\xE9 & <b>"), "caf\xC3\xA9 &amp; &lt;b&gt;") << "Latin-1 read as such";
  EXPECT_EQ(PlainRelationName("part_holonym"), "part of");
  EXPECT_EQ(TechnicalRelationName("part_holonym"), "part holonym");
  // A name with no wording of its own falls back to itself with underscores turned into spaces.
  EXPECT_EQ(PlainRelationName("made_up"), "made up");
}

}  // namespace
}  // namespace lexora::server
