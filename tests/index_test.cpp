// Index entries: lookup, spelling variants, damaged lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lexora/globals.h"
#include "lexora/search.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;

// Opens a small database whose index file of one part of speech holds the
// fixture lines.
class IndexFixture : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::write_minimal_database(dir_.path()); }
  // Writes the lines, sorted by key, as the index of `pos`, and reopens.
  void use_index(int pos, std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
      return a.substr(0, a.find(' ')) < b.substr(0, b.find(' '));
    });
    std::string text = "  1 fixture index\n";
    for (const std::string& l : lines) text += l + "\n";
    dir_.write(std::string(partnames[pos]) + ".idx", text);
    ASSERT_EQ(testing_support::open_database(dir_.path()), 0);
    ASSERT_NE(indexfps[pos], nullptr);
  }

  TempDir dir_;
};

std::vector<int> offsets_of(IndexPtr idx) {
  return std::vector<int>(idx->offset, idx->offset + idx->off_cnt);
}
std::vector<int> ptruse_of(IndexPtr idx) {
  return std::vector<int>(idx->ptruse, idx->ptruse + idx->ptruse_cnt);
}

TEST_F(IndexFixture, ParsesEveryFieldInFileOrder) {
  use_index(NOUN, {"kettle n 3 4 @ ~ #p %s 3 9000 120 4500", "lamp n 1 0 1 77"});
  IndexPtr idx = index_lookup("kettle", NOUN);
  ASSERT_NE(idx, nullptr);
  EXPECT_STREQ(idx->wd, "kettle");
  EXPECT_STREQ(idx->pos, "n");
  EXPECT_EQ(idx->sense_cnt, 3);
  EXPECT_EQ(ptruse_of(idx),
            (std::vector<int>{PTR_HYPERNYM, PTR_HYPONYM, PTR_PART_OF, PTR_HAS_SUBSTANCE}));
  EXPECT_EQ(offsets_of(idx), (std::vector<int>{9000, 120, 4500}));  // sense order, not sorted
  free_index(idx);

  idx = index_lookup("lamp", NOUN);
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(idx->ptruse_cnt, 0);
  EXPECT_EQ(idx->ptruse, nullptr);
  EXPECT_EQ(offsets_of(idx), (std::vector<int>{77}));
  free_index(idx);

  EXPECT_EQ(index_lookup("lam", NOUN), nullptr);
  EXPECT_EQ(index_lookup("", NOUN), nullptr);  // never one of the blank-keyed head lines
  free_index(nullptr);
}

TEST_F(IndexFixture, VerbFrameSymbolAndLongOffsets) {
  use_index(VERB, {"simmer v 2 3 @ + > 2 00012345 2147483647"});
  IndexPtr idx = index_lookup("simmer", VERB);
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(ptruse_of(idx), (std::vector<int>{PTR_HYPERNYM, SEARCH_FRAMES, PTR_CAUSES}));
  EXPECT_EQ(offsets_of(idx), (std::vector<int>{12345, 2147483647}));
  free_index(idx);
}

TEST_F(IndexFixture, ClosedIndexIsReportedByName) {
  for (int pos = NOUN; pos <= ADV; ++pos) {
    std::FILE* keep = indexfps[pos];
    indexfps[pos] = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(index_lookup("anything", pos), nullptr);
    EXPECT_EQ(getindex("any_thing", pos), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    std::string line = "Error: " + std::string(partnames[pos]) + " indexfile not open\n";
    EXPECT_EQ(err.substr(0, line.size()), line);
    indexfps[pos] = keep;
  }
  EXPECT_EQ(index_lookup("anything", 0), nullptr);
  EXPECT_EQ(index_lookup("anything", 7), nullptr);
}

TEST_F(IndexFixture, GetindexTriesTheVariantsAndTheLowestWins) {
  use_index(NOUN, {
                      "ice_cream n 1 0 1 10",  // as given and without underscore: as given wins
                      "icecream n 1 0 1 11",
                      "ice-box n 1 0 1 20",     // only the hyphen form
                      "lunchbox n 1 0 1 30",    // only the form without underscore
                      "jack_knife n 1 0 1 40",  // a hyphen in the string finds the underscore
                      "usa n 1 0 1 50",         // periods removed
                      "t-shirt n 1 0 1 60",     // hyphen form before the bare form
                      "tshirt n 1 0 1 61",
                      "plain n 1 0 1 70",
                  });
  struct Case {
    const char* searchstr;
    const char* wd;  // lemma found, or null
  };
  const Case cases[] = {
      {"ice_cream", "ice_cream"},
      {"ice_box", "ice-box"},
      {"lunch_box", "lunchbox"},
      {"jack-knife", "jack_knife"},
      {"u.s.a", "usa"},
      {"t_shirt", "t-shirt"},
      {"plain", "plain"},
      {"plainer", nullptr},
      {"", nullptr},
      {"_", nullptr},
      {"-", nullptr},
      {".", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.searchstr);
    IndexPtr idx = getindex(c.searchstr, NOUN);
    if (c.wd == nullptr) {
      EXPECT_EQ(idx, nullptr);
    } else {
      ASSERT_NE(idx, nullptr);
      EXPECT_STREQ(idx->wd, c.wd);
    }
    free_index(idx);
  }
}

TEST_F(IndexFixture, SearchStringsOfMoreThan255CharactersAreRefused) {
  const std::string at_limit(255, 'q');
  const std::string over = at_limit + "q";
  use_index(ADJ, {at_limit + " a 1 0 1 5", over + " a 1 0 1 6"});
  IndexPtr idx = getindex(at_limit.c_str(), ADJ);
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(idx->offset[0], 5);
  free_index(idx);
  EXPECT_EQ(getindex(over.c_str(), ADJ), nullptr);
  EXPECT_EQ(getindex(std::string(5000, '_').c_str(), ADJ), nullptr);
}

TEST_F(IndexFixture, DamagedLinesKeepWhatCouldBeRead) {
  struct Case {
    const char* line;
    int sense_cnt;
    std::vector<int> ptruse;
    std::vector<int> offsets;
  };
  const Case cases[] = {
      {"w02 n", 0, {}, {}},                                     // no counts
      {"w03 n many 0 1 5", 0, {}, {}},                          // sense count not a number
      {"w04 n 1 5 @ 1 10", 1, {}, {}},                          // more symbols than fields
      {"w05 n 1 2 ?? @ 2 10 20", 1, {PTR_HYPERNYM}, {10, 20}},  // unknown symbol skipped
      {"w06 n 1 0 3 10", 1, {}, {10}},                          // fewer offsets than counted
      {"w07 n 1 0 2 10 1x", 1, {}, {10}},                       // offset not a number
      {"w08 n 1 0 40000 1", 1, {}, {}},                         // count beyond 16 bits
      {"w09 n 1 0 1 -5", 1, {}, {}},                            // negative offset
      {"w10 n 1 0 1 99999999999", 1, {}, {}},                   // offset beyond 32 bits
      {"w11 n 1 -1 1 5", 1, {}, {}},                            // negative count
      {"w12 n 2 1 @ 2 7 8", 2, {PTR_HYPERNYM}, {7, 8}},         // sound line beside them
      {"w13    n  2   0  1   9   ", 2, {}, {9}},                // runs of blanks
  };
  std::vector<std::string> lines = {"w01"};  // a lemma alone is no entry
  for (const Case& c : cases) lines.emplace_back(c.line);
  use_index(ADV, lines);
  EXPECT_EQ(index_lookup("w01", ADV), nullptr);
  for (const Case& c : cases) {
    std::string word = std::string(c.line).substr(0, 3);
    SCOPED_TRACE(c.line);
    IndexPtr idx = index_lookup(word.c_str(), ADV);
    ASSERT_NE(idx, nullptr);
    EXPECT_STREQ(idx->wd, word.c_str());
    EXPECT_EQ(idx->sense_cnt, c.sense_cnt);
    EXPECT_EQ(idx->ptruse == nullptr, idx->ptruse_cnt == 0);
    EXPECT_EQ(idx->offset == nullptr, idx->off_cnt == 0);
    EXPECT_EQ(ptruse_of(idx), c.ptruse);
    EXPECT_EQ(offsets_of(idx), c.offsets);
    free_index(idx);
  }
}

TEST_F(IndexFixture, OverlongLineDropsTheOffsetCutInTwo) {
  // 2000 offsets of 7 digits: far beyond the 8191 characters kept of a line.
  std::string line = "vast n 2000 0 2000";
  for (int i = 0; i < 2000; ++i) line += " " + std::to_string(1000000 + i);
  use_index(NOUN, {"aaa n 1 0 1 1", line, "zzz n 1 0 1 2"});
  IndexPtr idx = index_lookup("vast", NOUN);
  ASSERT_NE(idx, nullptr);
  ASSERT_GT(idx->off_cnt, 1000);
  ASSERT_LT(idx->off_cnt, 2000);
  for (int i = 0; i < idx->off_cnt; ++i) ASSERT_EQ(idx->offset[i], 1000000 + i);
  free_index(idx);
  for (const char* w : {"aaa", "zzz"}) {
    idx = index_lookup(w, NOUN);
    EXPECT_NE(idx, nullptr) << w;
    free_index(idx);
  }
}

// free_index frees a record the library made and one a program put together
// itself, or changed, field by field (the sanitizer and valgrind runs catch a
// part freed twice, freed from inside a block, or left behind).
TEST_F(IndexFixture, FreeIndexTakesLibraryAndHandMadeRecords) {
  use_index(NOUN, {"kettle n 3 2 @ ~ 3 9000 120 4500"});
  IndexPtr idx = index_lookup("kettle", NOUN);
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(ptruse_of(idx), (std::vector<int>{PTR_HYPERNYM, PTR_HYPONYM}));
  EXPECT_EQ(offsets_of(idx), (std::vector<int>{9000, 120, 4500}));
  // A program replaces two parts with its own allocations.
  idx->wd = strdup("pot");
  idx->offset = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
  idx->offset[0] = 7;
  idx->off_cnt = 1;
  free_index(idx);

  auto* made = static_cast<IndexPtr>(std::calloc(1, sizeof(Index)));
  made->wd = strdup("pan");
  made->pos = strdup("n");
  made->ptruse = static_cast<int16_t*>(std::malloc(sizeof(int16_t)));
  made->ptruse_cnt = 1;
  free_index(made);
  free_index(nullptr);
}

}  // namespace

namespace {

std::string first_lemma(const std::string& index_path) {
  std::ifstream in(index_path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != ' ') return line.substr(0, line.find(' '));
  return {};
}

// Reopening the database elsewhere (re_lxinit) may hand out the same stream
// descriptors again: the lookups must see the new files, never the old ones.
TEST(ReopenedDatabase, LookupsSeeTheFilesOpenedLast) {
  TempDir dir;
  auto r = testing_support::run_program(
      {testing_support::lxdb_binary(), "synth", dir.file("db"), "--seed", "3", "--synsets", "300"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string synth_word = first_lemma(dir.file("db") + "/noun.idx");
  const std::string sample_word =
      first_lemma(std::string(testing_support::sample_dict()) + "/noun.idx");
  ASSERT_FALSE(synth_word.empty());
  ASSERT_FALSE(sample_word.empty());
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(testing_support::open_database(dir.file("db")), 0);
    for (int i = 0; i < 40; ++i) {  // often enough for the search to remember probes
      IndexPtr idx = index_lookup(synth_word.c_str(), NOUN);
      ASSERT_NE(idx, nullptr);
      free_index(idx);
    }
    EXPECT_EQ(index_lookup(sample_word.c_str(), NOUN), nullptr);
    ASSERT_EQ(testing_support::open_database(testing_support::sample_dict()), 0);
    EXPECT_EQ(index_lookup(synth_word.c_str(), NOUN), nullptr);
    IndexPtr idx = index_lookup(sample_word.c_str(), NOUN);
    ASSERT_NE(idx, nullptr);
    free_index(idx);
  }
}

}  // namespace
