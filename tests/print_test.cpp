// Synset and word printing: markers, antonyms, glosses, LXDEBUG, line limits
// and the sense number of a synset's word.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../lib/search/search_state.h"
#include "support/test_support.h"

namespace {

using testing_support::run_program;
using testing_support::TempDir;

// A synset record built in memory (nothing of it is freed by the library).
class FakeSynset {
 public:
  // The record points into this object's own strings and vectors, so the object must outlive every
  // use of get() and must not be copied or moved: the copy's record would still point at the
  // source.
  FakeSynset(const char* pos, std::vector<std::string> words, std::vector<int16_t> ids = {},
             int16_t fnum = 0)
      : pos_(pos), words_(std::move(words)), ids_(std::move(ids)) {
    // Words without a given id get 0, so callers may leave the list out.
    ids_.resize(words_.size(), 0);
    for (std::string& w : words_) ptrs_.push_back(w.data());
    s_.fnum = fnum;
    s_.pos = pos_.data();
    s_.wcount = static_cast<int16_t>(words_.size());
    s_.words = ptrs_.data();
    s_.lxsense = ids_.data();
    s_.searchtype = -1;
  }
  // Until this is called defn stays null, which is how a synset without a gloss is made. The
  // pointer is taken after the assignment, since that may move the string's storage.
  void gloss(const std::string& g) {
    defn_ = g;
    s_.defn = defn_.data();
  }
  SynsetPtr get() { return &s_; }

 private:
  std::string pos_;
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
  std::vector<int16_t> ids_;
  std::string defn_;
  Synset s_{};
};

// The print functions append to this shared buffer, so a test sees the output of all its calls run
// together until it clears it.
std::string& report() { return lexora::search_state().report; }

// The database is built and opened once for the suite, while SetUp resets the global flags and the
// report before each test; a test may therefore leave dflag or LXDEBUG changed.
class Printing : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = std::make_unique<TempDir>();
    // The antonym line hangs on the word vivid, not on plain, and names two targets. "#3" and "#2"
    // are lexical ids that show up under LXDEBUG. "swing panel" stands in two synsets to give it
    // two senses.
    const std::map<std::string, std::string> files = {
        {"adj.all",
         "vivid.a.01: plain, Vivid(a)#3\n"
         "    ! dull.a.01:dull drab.a.01:drab from vivid\n"
         "    gloss: strong in colour\n"
         "dull.a.01: dull#2\n"
         "drab.a.01: drab\n"},
        {"noun.artifact",
         "opening.n.01: swing panel\n"
         "opening.n.02: Gate, swing panel\n"},
    };
    for (const auto& [name, text] : files) db_->write("src/" + name, text);
    auto r =
        run_program({testing_support::lxdb_binary(), "build", db_->file("src"), db_->file("db")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(testing_support::open_database(db_->file("db")), 0);
  }
  static void TearDownTestSuite() { db_.reset(); }

  void SetUp() override {
    ASSERT_FALSE(HasFatalFailure());
    // A value inherited from the caller's environment would add file names and ids to the expected
    // text.
    unsetenv("LXDEBUG");
    dflag = 1;
    report().clear();
    lexora::search_state().overflag = 0;
  }
  void TearDown() override { unsetenv("LXDEBUG"); }

  // The head synset of the sense `sense` of `word`, read from the database.
  static SynsetPtr read(const char* word, int pos, int sense = 1) {
    IndexPtr idx = index_lookup(word, pos);
    if (idx == nullptr) return nullptr;
    // Senses count from 1 and offsets from 0. The index entry has to stay alive until the offset
    // is read, and the caller owns the synset returned.
    SynsetPtr s = read_synset(pos, idx->offset[sense - 1], word);
    free_index(idx);
    return s;
  }
  // For synsets read from the database; a FakeSynset must not be given to it, as its memory
  // belongs to the object.
  struct Freer {
    void operator()(SynsetPtr s) const { free_synset(s); }
  };
  using Owned = std::unique_ptr<Synset, Freer>;

  static std::unique_ptr<TempDir> db_;
};
std::unique_ptr<TempDir> Printing::db_;

TEST(Deadjify, CutsAtTheFirstParenthesisAndRecordsTheMarker) {
  struct Case {
    const char* in;
    const char* out;
    int marker;
  } cases[] = {
      {"big(a)", "big", 1},  {"big(ip)", "big", 2}, {"big(p)", "big", 3}, {"x(y)", "x", 0},
      {"plain", "plain", 0}, {"(a)", "", 1},        {"odd(i", "odd", 0},  {"a(p)(a)", "a", 3},
  };
  for (const Case& c : cases) {
    std::string w = c.in;
    // No case expects 7, so a marker left unset by deadjify would show up, even where 0 is wanted.
    lexora::search_state().adj_marker = 7;
    EXPECT_STREQ(deadjify(w.data()), c.out) << c.in;
    EXPECT_EQ(lexora::search_state().adj_marker, c.marker) << c.in;
  }
}

TEST_F(Printing, AdjectiveMarkersAreShownAfterTheWord) {
  FakeSynset adj("a", {"big(a)", "Large(p)", "x(y)", "near(ip)"});
  // The fifth argument picks the words: 0 prints them all, 2 prints just the second,
  // "Large(predicate)".
  printsynset("", adj.get(), "\n", 1, 0, 0);
  printsynset("=> ", adj.get(), "|", 1, 2, 0);
  printsynset("=> ", adj.get(), "|", 1, 9, 0);  // no such word: nothing but head and tail
  // Outside adjectives the marker is cut off without a label, leaving "thing".
  FakeSynset noun("n", {"thing(a)"});
  printsynset("", noun.get(), "\n", 1, 0, 0);
  // This line drops the markers as well, and the VIA list is empty because the record has no
  // pointers.
  printantsynset(adj.get(), "\n", 2, 1);
  EXPECT_EQ(report(),
            "big(prenominal), Large(predicate), x, near(postnominal)\n"
            "=> Large(predicate)|=> |"
            "thing\n"
            "INDIRECT (VIA ) -> big, Large, x, near\n");
}

TEST_F(Printing, GlossNeedsBothTheFlagAndTheCaller) {
  FakeSynset noun("n", {"lamp"});
  noun.gloss("(a source of light)");
  FakeSynset bare("n", {"wick"});
  // Of the four combinations just the last, with both values 1, prints the gloss. dflag is still 1
  // for the wick call below, which shows that a null gloss adds nothing.
  for (int d : {0, 1})
    for (int definition : {0, 1}) {
      dflag = static_cast<int16_t>(d);
      printsynset("", noun.get(), "\n", definition, 0, 1);
    }
  printsynset("", bare.get(), "\n", 1, 0, 1);
  EXPECT_EQ(report(), "lamp\nlamp\nlamp\nlamp -- (a source of light)\nwick\n");
}

TEST_F(Printing, LxdebugShowsFileNameAndLexicalIds) {
  // File number 5 selects the "<noun.animal>" prefix. An id of 0 is not printed, so tracker stays
  // bare between hound2 and Sniffer11.
  FakeSynset noun("n", {"hound", "tracker", "Sniffer"}, {2, 0, 11}, 5);
  setenv("LXDEBUG", "on", 1);
  printsynset("", noun.get(), "\n", 0, 0, 1);
  // An empty value counts as off, so the second line is plain.
  setenv("LXDEBUG", "", 1);
  printsynset("", noun.get(), "\n", 0, 0, 1);
  EXPECT_EQ(report(), "<noun.animal>hound2, tracker, Sniffer11\nhound, tracker, Sniffer\n");
}

TEST_F(Printing, DirectAntonymsFollowEachWord) {
  Owned vivid(read("vivid", ADJ));
  ASSERT_NE(vivid, nullptr);
  printsynset("", vivid.get(), "\n", 1, 0, 1);
  printsynset("", vivid.get(), "\n", 0, 0, 0);
  setenv("LXDEBUG", "1", 1);
  // Word 2 alone is printed. The antonyms carry their own ids, giving "dull2", while drab has id 0
  // and shows none.
  printsynset("", vivid.get(), "\n", 0, 2, 1);
  EXPECT_EQ(report(),
            "plain, Vivid(prenominal) (vs. dull) (vs. drab) -- (strong in colour)\n"
            "plain, Vivid(prenominal)\n"
            "<adj.all>Vivid3(prenominal) (vs. dull2) (vs. drab)\n");
}

TEST_F(Printing, IndirectAntonymLineListsAllAntonymsOnce) {
  Owned vivid(read("vivid", ADJ));
  ASSERT_NE(vivid, nullptr);
  // Both antonyms share one VIA list instead of giving a line each. The second call still asks for
  // the gloss, but dflag 0 holds it back.
  printantsynset(vivid.get(), "\n", 2, 1);
  dflag = 0;
  printantsynset(vivid.get(), "\n", 2, 1);
  EXPECT_EQ(report(),
            "INDIRECT (VIA dull, drab) -> plain, Vivid -- (strong in colour)\n"
            "INDIRECT (VIA dull, drab) -> plain, Vivid\n");
}

TEST_F(Printing, OverlongWordsAndLinesAreCutKeepingTheTail) {
  std::string w(300, 'k');
  FakeSynset one("n", {w});
  printsynset("", one.get(), "\n", 1, 0, 1);
  EXPECT_EQ(report(), std::string(255, 'k') + "\n");

  report().clear();
  // Each word is cut to 255, yet the whole would need 3 + 5 * 255 + 4 * 2 = 1286 characters before
  // the tail. The line stops at 1023 with the newline still last.
  FakeSynset many("n", {w, w, w, w, w});
  printsynset("=> ", many.get(), "\n", 1, 0, 1);
  ASSERT_EQ(report().size(), 1023u);
  EXPECT_EQ(report().back(), '\n');
  EXPECT_EQ(report().substr(0, 3 + 255 + 2), "=> " + std::string(255, 'k') + ", ");
}

TEST_F(Printing, SearchSenseOfAWordInItsSynset) {
  Owned first(read("swing_panel", NOUN, 1));
  Owned second(read("swing_panel", NOUN, 2));
  Owned vivid(read("vivid", ADJ));
  ASSERT_TRUE(first && second && vivid);
  // The second argument is the word's place in the synset, counted from 1. The same "swing panel"
  // gives sense 1 here and sense 2 in the next synset.
  EXPECT_EQ(getsearchsense(first.get(), 1), 1);
  EXPECT_EQ(getsearchsense(second.get(), 2), 2);  // the collocation
  EXPECT_EQ(getsearchsense(second.get(), 1), 1);  // "Gate" is looked up lowered
  EXPECT_EQ(getsearchsense(vivid.get(), 2), 1);   // case and marker dropped
  // The synset has two words, so places 0 and 3 lie outside it and give 0.
  EXPECT_EQ(getsearchsense(vivid.get(), 0), 0);
  EXPECT_EQ(getsearchsense(vivid.get(), 3), 0);
  // A word the index does not hold also gives 0.
  FakeSynset stray("n", {"nowhere"});
  EXPECT_EQ(getsearchsense(stray.get(), 1), 0);
}

}  // namespace
