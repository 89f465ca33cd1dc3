// Sense keys: forming them from index entries, taking them apart, looking them
// up in the sense index, written variants and the cut of overlong texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lexora/lexora.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;

// Each entry serves a case below: two synsets share "hound", so it has two senses; "hound#12"
// gives the second the 12 seen in its key; "Houndlet" has a capital and "tracking dog" a blank.
// The file an entry stands in matters too, since the expected keys carry 05 for noun.animal and 38
// for verb.motion.
void write_lexicon(const TempDir& dir) {
  dir.write("src/noun.animal",
            "beast.n.01: beast, creature\n"
            "    gloss: a living being that moves about by itself\n"
            "hound.n.01: hound, Houndlet, tracking dog\n"
            "    @ beast.n.01\n"
            "    gloss: a four-legged hunter\n"
            "hound.n.02: hound#12\n"
            "    gloss: a person who pursues without rest\n");
  // Three spellings for the written variants: a hyphen, blanks and a plain run of letters, reached
  // from "Stop_Gap", "jack-in_box" and "R.S.V.P.".
  dir.write("src/noun.artifact",
            "stopgap.n.01: stop-gap\n"
            "jack.n.01: jack in box\n"
            "rsvp.n.01: rsvp\n");
  dir.write("src/verb.motion", "trot.v.01: trot, jog along\n    frames: 2\n");
  // "quick" and "fleet" hang on the head "swift", so their keys start with 5 and end in
  // "swift:00", while both are still looked up as ADJ.
  dir.write("src/adj.all",
            "swift.a.01: swift\n"
            "    ! sluggish.a.01:sluggish\n"
            "quick.s.01: quick, fleet(a)\n"
            "    head: swift.a.01\n"
            "sluggish.a.01: sluggish\n");
  dir.write("src/adv.all", "swiftly.r.01: swiftly\n    \\ swift.a.01:swift\n");
}

// Builds the fixture database into dir/db (and a copy without a sense index
// into dir/nosense); returns lxdb's messages on failure.
std::string build(const TempDir& dir) {
  // An empty string means success, so the caller must treat any text returned as a failed build.
  write_lexicon(dir);
  auto r = testing_support::run_program(
      {testing_support::lxdb_binary(), "build", dir.file("src"), dir.file("db")});
  if (r.status != 0) return r.out + r.err;
  r = testing_support::run_program(
      {testing_support::lxdb_binary(), "build", dir.file("src"), dir.file("nosense")});
  if (r.status != 0) return r.out + r.err;
  // The result of the removal is not looked at here; WithoutSenseIndex asserts that sensefp is
  // null and so notices a file left behind.
  std::remove(dir.file("nosense/sense.idx").c_str());
  return "";
}

// The caller owns a key from LXSnsToStr and releases it with free, not delete.
struct KeyFree {
  void operator()(char* p) const { std::free(p); }
};
using Key = std::unique_ptr<char, KeyFree>;

// Null stands for two outcomes, a word without an index entry and a key that could not be formed.
// The entry is freed before the return, so the key must not depend on it.
Key key_of(const char* word, int pos, int sense) {
  IndexPtr idx = index_lookup(word, pos);
  if (idx == nullptr) return nullptr;
  Key k(LXSnsToStr(idx, sense));
  free_index(idx);
  return k;
}

// Senses count from 1 but the offset array from 0, so sense 2 reads offset[1]. A word not found or
// a sense above off_cnt gives -1; the sense passed must be at least 1.
int32_t index_offset(const char* word, int pos, int sense) {
  IndexPtr idx = index_lookup(word, pos);
  if (idx == nullptr) return -1;
  int32_t off = sense <= idx->off_cnt ? idx->offset[sense - 1] : -1;
  free_index(idx);
  return off;
}

// The database is built and opened once for the suite, and its tests share it. A test that opens
// another one must put dir/db back before it ends.
class SenseKeyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    error_ = build(*dir_);
    // Opening is tried only after a successful build, so the message of a failed build is not
    // overwritten.
    if (error_.empty() && testing_support::open_database(dir_->file("db")) != 0)
      error_ = "cannot open the fixture database";
  }
  static void TearDownTestSuite() { dir_.reset(); }
  // A fatal failure in SetUp keeps the test body from running, so after a failed build each test
  // reports the stored message instead of using a database that is not there.
  void SetUp() override { ASSERT_EQ(error_, ""); }

  // Static, because SetUpTestSuite fills them before any fixture object exists.
  static std::unique_ptr<TempDir> dir_;
  static std::string error_;
};

std::unique_ptr<TempDir> SenseKeyTest::dir_;
std::string SenseKeyTest::error_;

TEST_F(SenseKeyTest, KeysAreFormedAndLeadBackToTheirSense) {
  struct Case {
    const char* word;
    int pos;
    int sense;
    const char* key;
  } cases[] = {
      {"hound", NOUN, 1, "hound%1:05:00::"},
      {"hound", NOUN, 2, "hound%1:05:12::"},
      {"houndlet", NOUN, 1, "houndlet%1:05:00::"},  // capital in the data file
      {"tracking_dog", NOUN, 1, "tracking_dog%1:05:00::"},
      {"trot", VERB, 1, "trot%2:38:00::"},
      {"jog_along", VERB, 1, "jog_along%2:38:00::"},
      {"swift", ADJ, 1, "swift%3:00:00::"},
      {"quick", ADJ, 1, "quick%5:00:00:swift:00"},
      {"fleet", ADJ, 1, "fleet%5:00:00:swift:00"},  // marker cut for the match
      {"swiftly", ADV, 1, "swiftly%4:02:00::"},
  };
  // Each row goes both ways: word, part of speech and sense form the key, then the key alone must
  // give them back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Key key = key_of(c.word, c.pos, c.sense);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key.get(), c.key);

    EXPECT_STREQ(GetWORD(c.key), c.word);
    EXPECT_EQ(GetPOS(c.key), c.pos);  // a satellite key gives the adjective
    // The offset from the index file is the reference: the way through the sense index has to
    // arrive at the same synset.
    const int32_t off = index_offset(c.word, c.pos, c.sense);
    EXPECT_EQ(GetDataOffset(c.key), off);
    // GetLXSense takes the lemma and the rest of the key apart, so "hound%1:05:12::" is passed as
    // "hound" and "1:05:12::" and must give 2.
    EXPECT_EQ(GetLXSense(c.word, std::strchr(c.key, '%') + 1), c.sense);

    SynsetPtr syn = GetSynsetForSense(c.key);
    ASSERT_NE(syn, nullptr);
    EXPECT_EQ(syn->hereiam, off);
    EXPECT_NE(syn->whichword, 0);  // marks the key's lemma
    free_synset(syn);
  }
}

TEST_F(SenseKeyTest, KeysThatCannotBeFormedGiveNull) {
  // "hound" has senses 1 and 2, so 0 and 3 are the nearest values outside the range.
  EXPECT_EQ(key_of("hound", NOUN, 0), nullptr);
  EXPECT_EQ(key_of("hound", NOUN, 3), nullptr);
  EXPECT_EQ(LXSnsToStr(nullptr, 1), nullptr);

  // An entry whose word is not in the synset it points to.
  IndexPtr idx = index_lookup("beast", NOUN);
  ASSERT_NE(idx, nullptr);
  char other[] = "unicorn";
  char* saved = idx->wd;
  idx->wd = other;
  EXPECT_EQ(LXSnsToStr(idx, 1), nullptr);
  // The replacement is an array on the stack, so the entry's own word goes back before free_index
  // gets the entry.
  idx->wd = saved;
  free_index(idx);
}

TEST_F(SenseKeyTest, UnknownKeysAndLemmas) {
  // A well-formed key whose 07 matches neither "hound" entry, which have 00 and 12. Offset 0 means
  // not found.
  EXPECT_EQ(GetDataOffset("hound%1:05:07::"), 0);
  EXPECT_EQ(GetSynsetForSense("hound%1:05:07::"), nullptr);
  EXPECT_EQ(GetLXSense("hound", "1:05:07::"), 0);
  EXPECT_EQ(GetLXSense("wolf", "1:05:00::"), 0);
  EXPECT_EQ(GetSynsetForSense("no key at all"), nullptr);

  // The polysemy count comes from the index line; a lemma not in the index has 0.
  EXPECT_EQ(GetPolyCount("hound%1:05:00::"), 2);
  EXPECT_EQ(GetPolyCount("quick%5:00:00:swift:00"), 1);
  EXPECT_EQ(GetPolyCount("wolf%1:05:00::"), 0);
  EXPECT_EQ(GetPolyCount("hound"), 0);  // no part of speech
}

TEST_F(SenseKeyTest, WithoutSenseIndex) {
  // This replaces the database opened for the whole suite; the last line of the test opens dir/db
  // again for the tests that follow.
  ASSERT_EQ(testing_support::open_database(dir_->file("nosense")), 0);
  ASSERT_EQ(sensefp, nullptr);
  // Capturing starts after the open, so the text compared holds only what the three lookups print,
  // one message each.
  testing::internal::CaptureStderr();
  EXPECT_EQ(GetDataOffset("hound%1:05:00::"), 0);
  EXPECT_EQ(GetSynsetForSense("hound%1:05:00::"), nullptr);
  EXPECT_EQ(GetLXSense("hound", "1:05:00::"), 0);
  std::string err = testing::internal::GetCapturedStderr();
  const std::string msg = "Error: Sense index file not open\n";
  EXPECT_EQ(err, msg + msg + msg);
  // Keys are still formed: they come from the index and data files.
  EXPECT_STREQ(key_of("hound", NOUN, 2).get(), "hound%1:05:12::");
  ASSERT_EQ(testing_support::open_database(dir_->file("db")), 0);
}

TEST_F(SenseKeyTest, KeysAreTakenApart) {
  EXPECT_STREQ(GetWORD("quick%5:00:00:swift:00"), "quick");
  EXPECT_STREQ(GetWORD("nopercent"), "nopercent");
  EXPECT_EQ(GetPOS("quick%5:00:00:swift:00"), ADJ);
  EXPECT_EQ(GetPOS("trot%2:38:00::"), VERB);
  EXPECT_EQ(GetPOS("nopercent"), 0);

  // A lemma of 150 characters is cut to 99.
  std::string longkey = std::string(150, 'x') + "%1:05:00::";
  // 150 characters exceed the limit, so only the first 99 remain.
  EXPECT_EQ(std::string(GetWORD(longkey.c_str())), std::string(99, 'x'));
  EXPECT_EQ(GetPolyCount(longkey.c_str()), 0);
}

TEST_F(SenseKeyTest, WrittenVariants) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Hound", "hound"},                // lowered, no lookup needed
      {"Wolfhound", "wolfhound"},        // not in the index: returned lowered
      {"Stop_Gap", "stop-gap"},          // underscore to hyphen
      {"jack-in_box", "jack_in_box"},    // hyphen to underscore
      {"R.S.V.P.", "rsvp"},              // periods removed
      {"tracking_dog", "tracking_dog"},  // as given wins
      {"not_there-at.all", "not_there-at.all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // GetLXStr writes into its argument, so it gets a copy rather than the literal from the table.
    std::string s = c.in;
    EXPECT_STREQ(GetLXStr(s.data(), NOUN), c.out);
    // This looks at the buffer passed in, not at the result: the lowering must have happened in
    // place.
    EXPECT_EQ(s.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  }
  // Overlong strings are cut, not overrun.
  std::string huge(400, 'a');
  // The underscore gives the overlong string a character that the variants replace.
  huge[10] = '_';
  EXPECT_EQ(std::strlen(GetLXStr(huge.data(), NOUN)), 255u);
}

TEST_F(SenseKeyTest, ValidIndexPointerTriesBaseForms) {
  IndexPtr idx = GetValidIndexPointer("hounds", NOUN);
  ASSERT_NE(idx, nullptr);
  EXPECT_STREQ(idx->wd, "hound");
  free_index(idx);
  idx = GetValidIndexPointer("stop_gap", NOUN);
  ASSERT_NE(idx, nullptr);
  EXPECT_STREQ(idx->wd, "stop-gap");
  free_index(idx);
  // Neither "wolves" nor its base form "wolf" is in the fixture.
  EXPECT_EQ(GetValidIndexPointer("wolves", NOUN), nullptr);
  EXPECT_EQ(GetValidIndexPointer("hound", 9), nullptr);
}

// The example program beside lx: every key of the word and its round trip.
TEST_F(SenseKeyTest, LxkeysListsKeysAndTheirRoundTrip) {
  std::string lx = testing_support::lx_binary();
  // Keeps the path up to its last slash, so "bin/lx" becomes "bin/lxkeys". Without a slash, rfind
  // gives npos, adding 1 wraps to 0 and the bare name "lxkeys" remains.
  const std::string lxkeys = lx.substr(0, lx.rfind('/') + 1) + "lxkeys";
  // The program runs as a process of its own and finds its database through this variable, not
  // through the one opened by the fixture.
  const std::string env = "LXSEARCHDIR=" + dir_->file("db");
  auto r = testing_support::run_program({lxkeys, "hound"}, {env});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("noun hound: 2 senses"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("hound%1:05:12::"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;

  r = testing_support::run_program({lxkeys, "Fleet", "adj"}, {env});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("fleet%5:00:00:swift:00"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("round trip ok"), std::string::npos) << r.out;

  // Status 2 stands for wrong usage, while the run without a sense index below ends with 1.
  r = testing_support::run_program({lxkeys}, {env});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("usage: lxkeys"), std::string::npos) << r.out;
  r = testing_support::run_program({lxkeys, "hound"}, {"LXSEARCHDIR=" + dir_->file("nosense")});
  EXPECT_EQ(r.status, 1);
}

// Needs no database, so it is a plain TEST on a Synset made by hand. Its pointers lead to local
// arrays, so it must not go to free_synset.
TEST(FmtSynset, BraceForm) {
  char w1[] = "hound", w2[] = "tracking_dog", gloss[] = "(a hunter)";
  char* words[] = {w1, w2};
  int16_t ids[] = {0, 0};
  // The braces zero the remaining fields, so the first call sees a null gloss and prints none even
  // though its flag asks for one.
  Synset s{};
  s.wcount = 1;
  s.words = words;
  s.lxsense = ids;
  EXPECT_STREQ(FmtSynset(&s, 1), "{ hound }");
  s.wcount = 2;
  s.defn = gloss;
  EXPECT_STREQ(FmtSynset(&s, 0), "{ hound, tracking_dog }");
  // The gloss gets parentheses around its own, and two blanks stand before the closing brace.
  EXPECT_STREQ(FmtSynset(&s, 1), "{ hound, tracking_dog ((a hunter))  }");

  // A brace form of more than 511 characters is cut to 511.
  std::vector<std::string> many(100, "wordy_word");
  std::vector<char*> ptrs;
  // These pointers lead into the strings of `many`, which must not grow or change afterwards. A
  // hundred words of 10 characters make 1000 even without separators, well over 511.
  for (std::string& m : many) ptrs.push_back(m.data());
  std::vector<int16_t> mids(100, 0);
  s.wcount = 100;
  s.words = ptrs.data();
  s.lxsense = mids.data();
  std::string f = FmtSynset(&s, 1);
  EXPECT_EQ(f.size(), 511u);
  EXPECT_EQ(f.substr(0, 14), "{ wordy_word, ");
}

}  // namespace
