// Walks along pointer chains: the walker's rules, and every walk of the
// library on a database whose one synset points at itself three times.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lexora/database.h"
#include "lexora/lexora.h"
#include "lexora/walk.h"
#include "support/test_support.h"

namespace {

using lexora::BreadthFirstWalk;
using lexora::CycleRule;
using lexora::SynsetKey;
using lexora::WalkEnd;
using lexora::Walker;
using lexora::WalkRules;
using testing_support::TempDir;

TEST(Walker, CycleRules) {
  struct Case {
    CycleRule rule;
    bool again_on_path, again_after_leaving;
  };
  for (const Case& c :
       {Case{CycleRule::kDepthOnly, false, false}, Case{CycleRule::kOnPath, true, false},
        Case{CycleRule::kOnce, true, true}}) {
    // The values are the cycle rule, the depth limit, the node budget and the stop poll, which is
    // empty here. Neither limit plays a part in this test.
    Walker<> w({c.rule, 20, 100, {}});
    const SynsetKey a{1, 100};
    {
      // `on` keeps the synset on the path until the block ends. kOnPath therefore reports a repeat
      // inside the block and none after it, while kOnce remembers the synset for good.
      Walker<>::OnPath on(w, a);
      if (c.rule == CycleRule::kOnce) {
        EXPECT_FALSE(w.Repeats(a));  // the first reach marks it
      }
      EXPECT_EQ(w.Repeats(a), c.again_on_path) << static_cast<int>(c.rule);
      EXPECT_FALSE(w.Repeats({2, 100})) << "another part of speech is another synset";
    }
    EXPECT_EQ(w.Repeats(a), c.again_after_leaving) << static_cast<int>(c.rule);
  }
}

TEST(Walker, BudgetAndStopEndTheWalkForGood) {
  // A budget of 3 lets three nodes through. The fourth Take fails and is not counted, so taken()
  // stays at 3.
  Walker<> budget({CycleRule::kOnPath, 20, 3, {}});
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(budget.Take());
  EXPECT_FALSE(budget.Take());
  EXPECT_EQ(budget.end(), WalkEnd::kBudget);
  EXPECT_EQ(budget.taken(), 3u);

  int polls = 0;
  // The poll answers true on its second call, so the first Take passes and the second ends the
  // walk. The third must fail from the recorded end alone, without asking again.
  Walker<> stopped({CycleRule::kOnPath, 20, 100, [&polls] { return ++polls == 2; }});
  EXPECT_TRUE(stopped.Take());
  EXPECT_FALSE(stopped.Take());
  EXPECT_FALSE(stopped.Take());
  EXPECT_EQ(stopped.end(), WalkEnd::kStopped);
  EXPECT_EQ(polls, 2) << "no poll after the walk ended";

  Walker<> depth({CycleRule::kOnPath, 2, 100, {}});
  EXPECT_TRUE(depth.Deeper(1));
  EXPECT_FALSE(depth.Deeper(2));
}

TEST(Walker, BreadthFirstTakesEachNodeOnceLevelByLevel) {
  // 1 -> 2, 3; 2 -> 3, 1; 3 -> 4; 4 -> 4
  const std::vector<std::vector<int>> targets{{}, {2, 3}, {3, 1}, {4}, {4}};
  auto key_of = [](const int& n) { return SynsetKey{1, n}; };
  // The start node counts as reached, so it is never handed out. Node 1 reaches 2 and 3 at level
  // 1. Node 2 leads back to 3 and 1, both known, node 3 adds 4 at level 2, and node 4 finds only
  // itself.
  BreadthFirstWalk<int> walk({CycleRule::kOnce, 100, 100, {}}, key_of, {1, 1});
  walk.Reach(targets[1], 1);
  std::vector<std::pair<int, int>> order;
  while (auto next = walk.Next()) {
    order.push_back(*next);
    if (walk.Deeper(next->second)) walk.Reach(targets[next->first], next->second + 1);
  }
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}, {4, 2}}));
}

// One synset, "loop", whose three hyponym pointers all lead back to it.
class SelfLoop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    const std::string db = dir_->file("db");
    testing_support::write_minimal_database(db);
    std::string noun = testing_support::read_file(db + "/noun.dat");
    noun.resize(noun.find("00001800"));  // the minimal synset goes
    char line[256];
    // The new line is appended at the end of the file, so the size before appending is its byte
    // offset. The same number serves as the record's own offset and as the target of its three
    // pointers, which closes the loop.
    const long at = static_cast<long>(noun.size());
    std::snprintf(line, sizeof line,
                  "%08ld 03 n 01 loop 0 003 ~ %08ld n 0000 ~ %08ld n 0000 ~ %08ld n 0000 | "
                  "a ring that holds itself\n",
                  at, at, at, at);
    dir_->write("db/noun.dat", noun + line);
    std::snprintf(line, sizeof line, "loop n 1 1 ~ 1 %08ld\n", at);
    dir_->write("db/noun.idx", line);
    // The failure is stored rather than asserted here, so that SetUp can fail each test of the
    // suite with it.
    if (testing_support::open_database(db) != 0) error_ = "cannot open";
  }
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override { ASSERT_EQ(error_, ""); }
  static std::string db() { return dir_->file("db"); }

  static std::unique_ptr<TempDir> dir_;
  static std::string error_;
};

std::unique_ptr<TempDir> SelfLoop::dir_;
std::string SelfLoop::error_;

struct SynsFree {
  void operator()(SynsetPtr p) const { free_syns(p); }
};

// Records in a structured result, and the deepest level reached.
void count(SynsetPtr list, int level, std::size_t* records, int* deepest) {
  // Siblings are linked through nextss and the synsets a record points to hang from ptrlist, so
  // the recursion goes one level deeper for each ptrlist. The totals add up over calls, so the
  // caller sets them to zero first.
  for (SynsetPtr s = list; s != nullptr; s = s->nextss) {
    ++*records;
    if (level > *deepest) *deepest = level;
    count(s->ptrlist, level + 1, records, deepest);
  }
}

TEST_F(SelfLoop, StructuredRecordsStopAtTheNodeBudget) {
  testing::internal::CaptureStderr();
  std::unique_ptr<Synset, SynsFree> r(findtheinfo_ds("loop", NOUN, -PTR_HYPONYM, 0));
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nextss, nullptr);
  std::size_t records = 0;
  int deepest = 0;
  // Counting starts at the ptrlist, which leaves the searched synset itself out. With three
  // pointers per record, level 20 alone would hold 3^20, about 3.5 billion records, so the node
  // budget has to end the walk long before the tree is complete.
  count(r->ptrlist, 1, &records, &deepest);
  EXPECT_EQ(records, lexora::kWalkNodeBudget);
  EXPECT_LE(deepest, lexora::kTraceDepthLimit + 1);
  EXPECT_NE(err.find("Error Cycle detected\n   loop\n"), std::string::npos);

  // One level: the three pointers, nothing below them.
  std::unique_ptr<Synset, SynsFree> one(findtheinfo_ds("loop", NOUN, PTR_HYPONYM, 0));
  ASSERT_NE(one, nullptr);
  records = 0;
  deepest = 0;
  count(one->ptrlist, 1, &records, &deepest);
  EXPECT_EQ(records, 3u);
  EXPECT_EQ(deepest, 1);
}

TEST_F(SelfLoop, TextTracesAreBounded) {
  const std::string hypo = findtheinfo("loop", NOUN, PTR_HYPONYM, 0);
  EXPECT_EQ(hypo,
            "1 sense of loop                                                          \n\n"
            "Sense 1\nloop -- (a ring that holds itself)\n"
            "       => loop -- (a ring that holds itself)\n"
            "       => loop -- (a ring that holds itself)\n"
            "       => loop -- (a ring that holds itself)\n\n");
  testing::internal::CaptureStderr();
  const std::string tree = findtheinfo("loop", NOUN, -PTR_HYPONYM, 0);
  testing::internal::GetCapturedStderr();
  // The message replaces the whole result: no part of the tree is returned with it.
  EXPECT_EQ(tree, "Search too large.  Narrow search and try again\n");
}

TEST_F(SelfLoop, CommandsGiveBoundedAnswers) {
  // Both commands run as processes of their own and do not see the database opened in this one, so
  // they get its directory through the environment.
  const std::vector<std::string> env{"LXSEARCHDIR=" + db()};
  auto lx = testing_support::run_program({testing_support::lx_binary(), "loop", "-treen"}, env);
  EXPECT_EQ(lx.out, "Hyponyms of noun loop\nSearch too large.  Narrow search and try again\n");
  auto rel = testing_support::run_program(
      {LEXORA_BINARY, "relations", "loop", "--pos", "noun", "--type", "hyponym", "--depth", "20"},
      env);
  EXPECT_EQ(rel.status, 0) << rel.err;
  EXPECT_EQ(rel.out,
            "loop noun (hyponym)\n"
            "  1. loop -- a ring that holds itself\n"
            "    => loop -- a ring that holds itself (cycle: not followed again)\n"
            "    => loop -- a ring that holds itself (cycle: not followed again)\n"
            "    => loop -- a ring that holds itself (cycle: not followed again)\n");
}

TEST_F(SelfLoop, SessionRelationsMarkTheCycle) {
  std::string error;
  auto session = lexora::Database::Open(db(), &error);
  ASSERT_NE(session, nullptr) << error;
  auto entries = session->Relations("loop", NOUN, PTR_HYPONYM, lexora::kMaxRelationDepth);
  ASSERT_EQ(entries.size(), 1u);
  // A target that repeats a synset is kept as a marked leaf. Ending there is not reported as
  // truncation, although the depth asked for was the largest allowed.
  EXPECT_FALSE(entries[0].truncated);
  ASSERT_EQ(entries[0].senses.size(), 1u);
  const auto& targets = entries[0].senses[0].root.targets;
  ASSERT_EQ(targets.size(), 3u);
  for (const auto& t : targets) {
    EXPECT_TRUE(t.cycle);
    EXPECT_TRUE(t.targets.empty());
  }
}

}  // namespace
