// Synonyms grouped by similarity of meaning: sisters, twins, cousins, the
// exception list, transitive merging, order of groups, large nouns, stopping.
//
// One fixture database serves every test here: the cousin tops are read once
// per process, so all grouped searches of this program must see the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lexora/lexora.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using Groups = std::vector<std::vector<int>>;

std::string long_gloss(const std::string& what) {
  std::string g = what + ":";
  while (g.size() < 230) g += " a long description written to fill the report";
  return g;
}

// Lexicon source of the fixture.
std::string noun_tops() {
  std::string s;
  s += "topa.n.01: realm, upper realm\n    gloss: the first broad kind\n";
  s += "topb.n.01: domain, lower domain\n    gloss: the second broad kind\n";
  // Chains below the two tops.
  s += "suba1.n.01: first branch\n    @ topa.n.01\n";
  s += "suba2.n.01: second branch\n    @ suba1.n.01\n";
  s += "suba3.n.01: third branch\n    @ suba2.n.01\n";
  s += "subb1.n.01: other branch\n    @ topb.n.01\n";
  // c1 .. c19: c1 is one step below topa, ck is k steps below it.
  s += "c1.n.01: rung one\n    @ topa.n.01\n";
  for (int k = 2; k <= 19; ++k)
    s += "c" + std::to_string(k) + ".n.01: rung " + std::to_string(k) + "\n    @ c" +
         std::to_string(k - 1) + ".n.01\n";
  // Hypernyms that are not below a top.
  for (const char* h : {"misc1", "misc2", "misc3", "hub", "hubk", "hubl", "hubm", "hubc", "hubmark",
                        "g1", "g2", "g3", "g4", "g5"})
    s += std::string(h) + ".n.01: " + h + " thing\n    gloss: a thing named " + h + "\n";
  for (int k = 1; k <= 120; ++k)
    s += "mh" + std::to_string(k) + ".n.01: mark kind " + std::to_string(k) +
         "\n    gloss: " + long_gloss("kind " + std::to_string(k)) + "\n";
  return s;
}

std::string noun_artifact() {
  std::string s;
  // realm: sense 1 is topa itself (noun.Tops comes first), sense 2 is below topb.
  s += "realm.n.02: realm\n    @ subb1.n.01\n";
  // flask: cousins through a chain of four steps.
  s += "flask.n.01: flask\n    @ suba3.n.01\n";
  s += "flask.n.02: flask\n    @ subb1.n.01\n";
  s += "flask.n.03: flask\n    @ misc1.n.01\n";
  // cask: sense 1 below both tops, sense 2 below topa only.
  s += "cask.n.01: cask\n    @ suba1.n.01 subb1.n.01\n";
  s += "cask.n.02: cask\n    @ suba2.n.01\n";
  s += "cask.n.03: cask\n    @ misc1.n.01\n";
  // deepish: 19 steps to topa; deeper: 20 steps.
  s += "deepish.n.01: deepish\n    @ c18.n.01\n";
  s += "deepish.n.02: deepish\n    @ subb1.n.01\n";
  s += "deeper.n.01: deeper\n    @ c19.n.01\n";
  s += "deeper.n.02: deeper\n    @ subb1.n.01\n";
  // sprig: twins among senses 1 and 2, sisters among senses 3 and 4.
  s += "sprig.n.01: sprig, twig, spray\n    @ misc1.n.01\n";
  s += "sprig.n.02: sprig, Twig, SPRAY, frond\n    @ misc2.n.01\n";
  s += "sprig.n.03: sprig\n    @ hub.n.01\n";
  s += "sprig.n.04: sprig\n    @ hub.n.01\n";
  s += "sprig.n.05: sprig\n    @ misc3.n.01\n";
  // brace: two words in common are not enough, three are.
  s += "brace.n.01: brace, clamp, holder\n";
  s += "brace.n.02: Brace, Clamp, grip\n";
  s += "brace.n.03: brace, CLAMP, HOLDER, vise\n";
  s += "brace.n.04: brace, clamp\n";
  // knot: 1 and 2 are excepted, but both are sisters of 3.
  s += "knot.n.01: knot\n    @ hubk.n.01\n";
  s += "knot.n.02: knot\n    @ hubk.n.01\n";
  s += "knot.n.03: knot\n    @ hubk.n.01\n";
  // latch: 1 and 2 excepted; 3 and 4 listed only under the larger offset.
  s += "latch.n.01: latch\n    @ hubl.n.01\n";
  s += "latch.n.02: latch\n    @ hubl.n.01\n";
  s += "latch.n.03: latch\n    @ hubm.n.01\n";
  s += "latch.n.04: latch\n    @ hubm.n.01\n";
  // chain: sisters {1,2}, twins {3,4}, then cousins 2 and 4 join both groups.
  s += "chain.n.01: chain\n    @ hubc.n.01\n";
  s += "chain.n.02: chain\n    @ hubc.n.01 suba1.n.01\n";
  s += "chain.n.03: chain, tether, leash\n";
  s += "chain.n.04: chain, Tether, leash, lead line\n    @ subb1.n.01\n";
  // gleam: only the first four hypernyms take part in the sister test.
  s += "gleam.n.01: gleam\n    @ g1.n.01 g2.n.01 g3.n.01 g4.n.01 g5.n.01\n";
  s += "gleam.n.02: gleam\n    @ g5.n.01\n";
  s += "gleam.n.03: gleam\n    @ g4.n.01\n";
  s += "lone.n.01: lone\n    @ misc1.n.01\n    gloss: the only one\n";
  // whorl: sense 1 sits below a hypernym cycle, made after the build (lxdb
  // refuses cycles): whorl_two's hypernym whorl_root becomes whorl_one.
  s += "whorlroot.n.01: whorl root\n";
  s += "whorl1.n.01: whorl one\n    @ whorl2.n.01\n";
  s += "whorl2.n.01: whorl two\n    @ whorlroot.n.01\n";
  s += "whorl.n.01: whorl\n    @ whorl1.n.01\n";
  s += "whorl.n.02: whorl\n    @ subb1.n.01\n";
  return s;
}

// mark: 60 senses spread over four lexicographer files (lexical ids end at 15).
// Each has two hypernyms of its own with long glosses; senses 2 and 58 also
// share one, senses 51 and 60 share three words.
std::string mark_file(int first, int last) {
  std::string s;
  for (int k = first; k <= last; ++k) {
    std::string words = "mark";
    if (k == 51) words = "mark, notch, nick";
    if (k == 60) words = "mark, Notch, nick, score";
    s += "mark.n." + std::to_string(k) + ": " + words + "\n    @ mh" + std::to_string(2 * k - 1) +
         ".n.01 mh" + std::to_string(2 * k) + ".n.01";
    if (k == 2 || k == 58) s += " hubmark.n.01";
    s += "\n    gloss: " + long_gloss("mark sense " + std::to_string(k)) + "\n";
  }
  return s;
}

// Offsets of a noun's senses, from the open database.
std::vector<long> offsets(const char* word) {
  std::vector<long> v;
  IndexPtr idx = index_lookup(word, NOUN);
  if (idx == nullptr) return v;
  for (int i = 0; i < idx->off_cnt; ++i) v.push_back(idx->offset[i]);
  free_index(idx);
  return v;
}

std::string off8(long off) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08ld", off);
  return buf;
}

// The groups of a grouped report: the sense numbers between separators.
Groups parse_groups(const std::string& report) {
  Groups groups;
  std::vector<int> current;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Sense ", 0) == 0)
      current.push_back(std::stoi(line.substr(6)));
    else if (line == "--------------") {
      groups.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) groups.push_back(current);  // senses after the last separator
  return groups;
}

std::string grouped(const char* word) { return findtheinfo(word, NOUN, SEARCH_GROUPED, 0); }

class GroupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    dir_->write("src/noun.Tops", noun_tops());
    dir_->write("src/noun.artifact", noun_artifact());
    dir_->write("src/noun.act", mark_file(1, 16));
    dir_->write("src/noun.animal", mark_file(17, 32));
    dir_->write("src/noun.attribute", mark_file(33, 48));
    dir_->write("src/noun.body", mark_file(49, 60));
    dir_->write("src/verb.contact", "latch.v.01: latch\n    gloss: fasten with a catch\n");
    dir_->write("src/cousin.tps", "topa.n.01 topb.n.01\n");
    auto r = testing_support::run_program(
        {testing_support::lxdb_binary(), "build", dir_->file("src"), dir_->file("db")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(testing_support::open_database(dir_->file("db")), 0);

    // The exception list is written here, since it depends on the offsets:
    // knot 1-2 and latch 1-2 keyed by the smaller offset, latch 3-4 keyed by
    // the larger one only.
    std::vector<long> knot = offsets("knot"), latch = offsets("latch");
    ASSERT_EQ(knot.size(), 3u);
    ASSERT_EQ(latch.size(), 4u);
    std::vector<std::pair<long, long>> pairs = {
        {std::min(knot[0], knot[1]), std::max(knot[0], knot[1])},
        {std::min(latch[0], latch[1]), std::max(latch[0], latch[1])},
        {std::max(latch[2], latch[3]), std::min(latch[2], latch[3])},
    };
    std::sort(pairs.begin(), pairs.end());
    std::string exc;
    for (auto [key, other] : pairs) exc += off8(key) + " " + off8(other) + "\n";
    dir_->write("db/cousin.exc", exc);

    // The tops file gets a malformed line, a blank line and 300 pairs that
    // name no synset ahead of the real pair, which must still count.
    std::string tops = "not a pair\n\n";
    for (int k = 1; k <= 300; ++k) tops += std::to_string(k) + " " + std::to_string(k + 1) + "\n";
    tops += testing_support::read_file(dir_->file("db/cousin.tps"));
    dir_->write("db/cousin.tps", tops);

    // The hypernym cycle.
    std::string dat = testing_support::read_file(dir_->file("db/noun.dat"));
    const std::string two = off8(offsets("whorl_two").at(0));
    const std::string root = off8(offsets("whorl_root").at(0));
    const std::string one = off8(offsets("whorl_one").at(0));
    const size_t at = dat.find("@ " + root, std::stoul(two));
    ASSERT_NE(at, std::string::npos);
    ASSERT_LT(at, dat.find('\n', std::stoul(two)));
    dat.replace(at + 2, 8, one);
    dir_->write("db/noun.dat", dat);
    ASSERT_EQ(testing_support::open_database(dir_->file("db")), 0);
  }
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override {
    ASSERT_NE(dir_, nullptr);
    testing_support::set_stopsearch({});
    dflag = 1;
  }
  void TearDown() override {
    testing_support::set_stopsearch({});
    dflag = 1;
  }

  static std::unique_ptr<TempDir> dir_;
};

std::unique_ptr<TempDir> GroupTest::dir_;

TEST_F(GroupTest, GroupsFollowTheThreeTests) {
  struct Case {
    const char* word;
    Groups expected;
  } cases[] = {
      // Sister group made first, though its senses come later; then twins.
      {"sprig", {{3, 4}, {1, 2}, {5}}},
      // Two shared words are not twins, three are; case does not matter.
      {"brace", {{1, 3}, {2}, {4}}},
      // Cousins through a chain of hypernyms.
      {"flask", {{1, 2}, {3}}},
      // Below both tops: paired only with senses below the second top.
      {"cask", {{1}, {2}, {3}}},
      // A top that is itself a sense is not below itself.
      {"realm", {{1}, {2}}},
      // 19 steps reach a top, 20 do not.
      {"deepish", {{1, 2}}},
      {"deeper", {{1}, {2}}},
      // A fifth hypernym is not compared.
      {"gleam", {{1, 3}, {2}}},
      // An excepted pair still meets through a third sense.
      {"knot", {{1, 2, 3}}},
      // The direct exception holds; a line keyed by the larger offset does not.
      {"latch", {{3, 4}, {1}, {2}}},
      // Cousins 2 and 4 merge the sister and the twin group.
      {"chain", {{1, 2, 3, 4}}},
      {"lone", {{1}}},
      // A hypernym cycle ends at the depth limit.
      {"whorl", {{1}, {2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(parse_groups(grouped(c.word)), c.expected);
  }
}

TEST_F(GroupTest, ReportShowsEachSenseWithItsHypernymsOnce) {
  std::string r = grouped("lone");
  EXPECT_NE(r.find("Sense 1\n"), std::string::npos) << r;
  EXPECT_NE(r.find("lone"), std::string::npos) << r;
  EXPECT_NE(r.find("the only one"), std::string::npos) << r;
  EXPECT_NE(r.find("misc1 thing"), std::string::npos) << r;
  // One sense: one heading, one separator, at the end.
  EXPECT_EQ(r.find("Sense"), r.rfind("Sense")) << r;
  EXPECT_EQ(r.size() - r.rfind("--------------\n"), 15u) << r;

  // A merged group lists each sense once and prints no second separator.
  std::string chain = grouped("chain");
  EXPECT_EQ(chain.find("--------------"), chain.rfind("--------------")) << chain;
}

TEST_F(GroupTest, OnlyNounsAreGrouped) {
  EXPECT_STREQ(findtheinfo("latch", VERB, SEARCH_GROUPED, 0), "");
  IndexPtr idx = index_lookup("latch", NOUN);
  ASSERT_NE(idx, nullptr);
  findtheinfo("no_such_word", NOUN, SEARCH_GROUPED, 0);  // empties the buffer
  relatives(idx, ADJ);
  free_index(idx);
  EXPECT_STREQ(do_trace(nullptr, PTR_HYPERNYM, NOUN, 0), "");
  EXPECT_EQ(grouped("no_such_word"), "");
}

TEST_F(GroupTest, NounWithMoreThanFiftySensesIsGroupedWhole) {
  dflag = 0;  // without glosses the report fits the buffer
  Groups expected = {{2, 58}, {51, 60}};
  for (int k = 1; k <= 60; ++k)
    if (k != 2 && k != 58 && k != 51 && k != 60) expected.push_back({k});
  EXPECT_EQ(parse_groups(grouped("mark")), expected);

  // With glosses it outgrows the result buffer: the usual overflow message,
  // and the next search is unaffected.
  dflag = 1;
  EXPECT_EQ(grouped("mark"), "Search too large.  Narrow search and try again\n");
  EXPECT_EQ(parse_groups(grouped("flask")), (Groups{{1, 2}, {3}}));
}

// Stops at the n-th poll of stopsearch, as an interactive front end would.
struct StopAt {
  int n;
  int calls = 0;
  int16_t operator()() {
    if (++calls < n) return 0;
    abortsearch = 1;
    return 1;
  }
};

TEST_F(GroupTest, StoppingAtAnyPollAbandonsTheSearch) {
  for (const char* word : {"chain", "sprig", "mark"}) {
    SCOPED_TRACE(word);
    dflag = 0;
    const std::string normal = grouped(word);
    int polls = 0;
    testing_support::set_stopsearch([&polls]() -> int16_t {
      ++polls;
      return 0;
    });
    EXPECT_EQ(grouped(word), normal);
    ASSERT_GT(polls, 0);
    // Every poll of the small words; for the large one a spread of them.
    const int step = polls > 400 ? polls / 97 : 1;
    for (int n = 1; n <= polls; n += step) {
      auto stop = std::make_shared<StopAt>(StopAt{n});
      testing_support::set_stopsearch([stop] { return (*stop)(); });
      ASSERT_EQ(grouped(word), "Search Aborted...") << "stopped at poll " << n;
    }
    testing_support::set_stopsearch({});
    // Nothing of an abandoned search is left behind for the next one.
    EXPECT_EQ(grouped(word), normal);
  }
}

}  // namespace
