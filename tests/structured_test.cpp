// Structured results: sense records linked by nextss, each with the tree of
// synsets a pointer type leads to, released by one free_syns.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lexora/lexora.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;

// Frees a whole result through its first record, so a Result holds only the head; pointers reached
// from it through nextss or ptrlist are borrowed and end with it. A null result is fine, since
// unique_ptr calls no deleter for null.
struct SynsFree {
  void operator()(SynsetPtr p) const { free_syns(p); }
};
using Result = std::unique_ptr<Synset, SynsFree>;

// First words along a ptrlist chain that has one target per level.
std::vector<std::string> chain(SynsetPtr s) {
  std::vector<std::string> words;
  // Starts below s, so the sense's own word is left out. A sibling on any level would be missed by
  // this walk, hence the check that nextss is null.
  for (SynsetPtr t = s->ptrlist; t != nullptr; t = t->ptrlist) {
    words.push_back(t->words[0]);
    EXPECT_EQ(t->nextss, nullptr) << t->words[0];
    EXPECT_EQ(t->searchtype, s->searchtype) << t->words[0];
  }
  return words;
}

// Gathers one level of siblings, following nextss but not ptrlist. As a set it ignores order and
// merges repeated words.
std::set<std::string> first_words(SynsetPtr list) {
  std::set<std::string> w;
  for (; list != nullptr; list = list->nextss) w.insert(list->words[0]);
  return w;
}

// The tests share one database, built and opened once for the suite. A failure there is kept in
// error_, which SetUp checks, so each test fails with the message instead of searching a database
// that is not ready.
class StructuredTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    dir_->write("src/noun.animal",
                "being.n.01: being\n"
                "beast.n.01: beast, creature\n    @ being.n.01\n"
                "canid.n.01: canid\n    @ beast.n.01\n"
                "hound.n.01: hound, tracking dog\n    @ canid.n.01\n"
                "hound.n.02: hound\n    @ beast.n.01\n"
                // spin_two's hypernym becomes spin_one after the build: a cycle.
                "spinroot.n.01: spin root\n"
                "spin1.n.01: spin one\n    @ spin2.n.01\n"
                "spin2.n.01: spin two\n    @ spinroot.n.01\n"
                "spinner.n.01: spinner\n    @ spin1.n.01\n");
    // The two antonym pointers of hot.a.01 each start from one word of the synset: cold from hot,
    // tame from fiery.
    dir_->write("src/adj.all",
                "swift.a.01: swift\n    ! sluggish.a.01:sluggish\n"
                "quick.s.01: quick, fleet(a)\n    head: swift.a.01\n"
                "sluggish.a.01: sluggish\n"
                "hot.a.01: hot, fiery\n"
                "    ! cold.a.01:cold from hot\n"
                "    ! tame.a.01:tame from fiery\n"
                "cold.a.01: cold\n"
                "tame.a.01: tame\n");
    auto r = testing_support::run_program(
        {testing_support::lxdb_binary(), "build", dir_->file("src"), dir_->file("db")});
    // The order matters: the database must be built before it is opened, and open before
    // make_cycle can look words up in it.
    if (r.status != 0)
      error_ = r.out + r.err;
    else if (testing_support::open_database(dir_->file("db")) != 0)
      error_ = "cannot open";
    else
      make_cycle();
  }
  // Turns the hypernym pointer of spin_two from spin_root to spin_one by editing the built
  // noun.dat, giving spinner, spin_one, spin_two, spin_one and so on.
  static void make_cycle() {
    // Gives the offset of a noun's first sense as eight zero-padded digits, the form searched for
    // in the data file, or an empty string when the index lacks the word.
    auto off8 = [](const char* word) {
      IndexPtr idx = index_lookup(word, NOUN);
      if (idx == nullptr) return std::string();
      char buf[16];
      std::snprintf(buf, sizeof buf, "%08ld", static_cast<long>(idx->offset[0]));
      free_index(idx);
      return std::string(buf);
    };
    const std::string two = off8("spin_two"), root = off8("spin_root"), one = off8("spin_one");
    std::string dat = testing_support::read_file(dir_->file("db/noun.dat"));
    // The offset of spin_two is also the byte position where its line starts, so the search begins
    // there. The test for an empty string keeps std::stoul from throwing.
    const size_t at = two.empty() ? std::string::npos : dat.find("@ " + root, std::stoul(two));
    // A match past the end of that line would belong to a later synset and must not be changed.
    if (at == std::string::npos || at > dat.find('\n', std::stoul(two))) {
      error_ = "no hypernym pointer to replace";
      return;
    }
    // Skips the "@ " and overwrites eight digits with eight, so no byte moves and the other
    // offsets in the files stay right.
    dat.replace(at + 2, 8, one);
    dir_->write("db/noun.dat", dat);
    if (testing_support::open_database(dir_->file("db")) != 0) error_ = "cannot reopen";
  }
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override { ASSERT_EQ(error_, ""); }

  static std::unique_ptr<TempDir> dir_;
  static std::string error_;
};

std::unique_ptr<TempDir> StructuredTest::dir_;
std::string StructuredTest::error_;

TEST_F(StructuredTest, RecursiveHypernymChainOfEverySense) {
  // Cleared first, so that the count of 2 can only come from this search.
  SenseCount = 0;
  // A negative pointer type asks for the whole chain; the records still carry the positive type.
  Result r(findtheinfo_ds("hound", NOUN, -PTR_HYPERNYM, 0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SenseCount, 2);
  SynsetPtr s1 = r.get();
  EXPECT_EQ(s1->searchtype, PTR_HYPERNYM);
  EXPECT_EQ(s1->whichword, 1);
  EXPECT_EQ(chain(s1), (std::vector<std::string>{"canid", "beast", "being"}));
  SynsetPtr s2 = s1->nextss;
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(chain(s2), (std::vector<std::string>{"beast", "being"}));
  EXPECT_EQ(s2->nextss, nullptr);

  // Index order: sense 1 first.
  IndexPtr idx = index_lookup("hound", NOUN);
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(s1->hereiam, idx->offset[0]);
  EXPECT_EQ(s2->hereiam, idx->offset[1]);
  free_index(idx);
}

TEST_F(StructuredTest, CycleEndsOneLevelBelowTheDepthLimit) {
  testing::internal::CaptureStderr();
  Result r(findtheinfo_ds("spinner", NOUN, -PTR_HYPERNYM, 0));
  // The capture is ended before the first ASSERT, which could otherwise leave the test with stderr
  // still redirected.
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(r, nullptr);
  std::vector<std::string> words;
  for (SynsetPtr t = r->ptrlist; t != nullptr; t = t->ptrlist) words.push_back(t->words[0]);
  // Levels 1 to 20, then one more level below the 20th synset.
  ASSERT_EQ(words.size(), 21u);
  // Even k is an odd level: k = 0 is spin_one at level 1, k = 19 is spin_two at level 20, and k =
  // 20 is spin_one on the extra level.
  for (size_t k = 0; k < words.size(); ++k)
    EXPECT_EQ(words[k], k % 2 == 0 ? "spin_one" : "spin_two") << k;
  EXPECT_NE(err.find("Error Cycle detected\n"), std::string::npos) << err;
}

TEST_F(StructuredTest, PositiveTypeStopsAfterOneLevel) {
  Result r(findtheinfo_ds("hound", NOUN, PTR_HYPERNYM, 0));
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->ptrlist, nullptr);
  EXPECT_STREQ(r->ptrlist->words[0], "canid");
  EXPECT_EQ(r->ptrlist->ptrlist, nullptr);
  EXPECT_EQ(r->ptrlist->searchtype, PTR_HYPERNYM);
}

// The sources state only hypernyms, so this tree depends on the reverse pointers in the built
// files. The word hound turns up twice, as hound.n.02 directly under beast and as hound.n.01 under
// canid.
TEST_F(StructuredTest, RecursiveHyponymTreeBranches) {
  Result r(findtheinfo_ds("being", NOUN, -PTR_HYPONYM, 0));
  ASSERT_NE(r, nullptr);
  SynsetPtr beast = r->ptrlist;
  ASSERT_NE(beast, nullptr);
  EXPECT_STREQ(beast->words[0], "beast");
  EXPECT_EQ(beast->nextss, nullptr);
  EXPECT_EQ(first_words(beast->ptrlist), (std::set<std::string>{"canid", "hound"}));
  for (SynsetPtr t = beast->ptrlist; t != nullptr; t = t->nextss) {
    if (std::string(t->words[0]) == "canid") {
      EXPECT_EQ(first_words(t->ptrlist), (std::set<std::string>{"hound"}));
    }
  }
}

TEST_F(StructuredTest, WhichSense) {
  // Sense 0 asks for all senses and a positive number for just that one. Sense 3 of a word with
  // two, or a word not in the index, gives null rather than an empty record.
  Result two(findtheinfo_ds("hound", NOUN, PTR_HYPERNYM, 2));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->nextss, nullptr);
  ASSERT_NE(two->ptrlist, nullptr);
  EXPECT_STREQ(two->ptrlist->words[0], "beast");
  EXPECT_EQ(findtheinfo_ds("hound", NOUN, PTR_HYPERNYM, 3), nullptr);
  EXPECT_EQ(findtheinfo_ds("wolf", NOUN, PTR_HYPERNYM, 0), nullptr);
  // A synset without the pointer type gives a record with no list.
  Result top(findtheinfo_ds("being", NOUN, -PTR_HYPERNYM, 0));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->ptrlist, nullptr);
}

// The head word comes from the synset named by head:, here swift. A head synset or a noun has a
// null headword.
TEST_F(StructuredTest, SatelliteTakesItsHeadWord) {
  Result quick(findtheinfo_ds("quick", ADJ, PTR_ANTONYM, 0));
  ASSERT_NE(quick, nullptr);
  ASSERT_NE(quick->headword, nullptr);
  EXPECT_STREQ(quick->headword, "swift");
  EXPECT_EQ(quick->headsense, 0);

  Result swift(findtheinfo_ds("swift", ADJ, PTR_ANTONYM, 0));
  ASSERT_NE(swift, nullptr);
  EXPECT_EQ(swift->headword, nullptr);
  ASSERT_NE(swift->ptrlist, nullptr);
  EXPECT_STREQ(swift->ptrlist->words[0], "sluggish");

  Result hound(findtheinfo_ds("hound", NOUN, PTR_HYPERNYM, 1));
  ASSERT_NE(hound, nullptr);
  EXPECT_EQ(hound->headword, nullptr);
  EXPECT_EQ(hound->headsense, 0);
}

// Both words lie in one synset, so a search that ignored the source word of a pointer would return
// cold and tame for each.
TEST_F(StructuredTest, LexicalPointersFollowTheSearchedWordOnly) {
  Result hot(findtheinfo_ds("hot", ADJ, PTR_ANTONYM, 0));
  ASSERT_NE(hot, nullptr);
  EXPECT_EQ(first_words(hot->ptrlist), (std::set<std::string>{"cold"}));
  Result fiery(findtheinfo_ds("fiery", ADJ, PTR_ANTONYM, 0));
  ASSERT_NE(fiery, nullptr);
  EXPECT_EQ(first_words(fiery->ptrlist), (std::set<std::string>{"tame"}));
}

TEST_F(StructuredTest, DoTraceAppendsToTheReport) {
  findtheinfo("wolf", NOUN, PTR_HYPERNYM, 0);  // leaves the report empty
  IndexPtr idx = index_lookup("hound", NOUN);
  ASSERT_NE(idx, nullptr);
  SynsetPtr syn = read_synset(NOUN, idx->offset[0], idx->wd);
  // Freed only after read_synset, which is passed the entry's own wd.
  free_index(idx);
  ASSERT_NE(syn, nullptr);
  // Held as a separate string, so the text the second call adds cannot change it.
  const std::string first = do_trace(syn, PTR_HYPERNYM, NOUN, 0);
  EXPECT_NE(first.find("canid"), std::string::npos) << first;
  const std::string both = do_trace(syn, PTR_HYPERNYM, NOUN, 0);
  free_synset(syn);
  ASSERT_GT(both.size(), first.size());
  EXPECT_EQ(both.substr(0, first.size()), first);
  // Searching from the end of the first text means that only the second trace can supply this
  // match.
  EXPECT_NE(both.find("canid", first.size()), std::string::npos) << both;
}

}  // namespace
