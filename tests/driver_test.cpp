// The search driver: result buffer growth and ceiling, count header forms,
// sense selection, aborts, the availability mask and in_lx.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "../lib/search/search_state.h"
#include "support/test_support.h"

namespace {

using testing_support::run_program;
using testing_support::TempDir;

const char kTooLarge[] = "Search too large.  Narrow search and try again\n";

// The header may have at most 73 characters. The subtraction is unsigned, so a longer one would
// wrap to a huge count and the string constructor would throw.
std::string pad73(const std::string& header) {
  return header + std::string(73 - header.size(), ' ') + "\n";
}

// Compiles a lexicon source (file name -> text) with lxdb and opens it.
void build_and_open(const TempDir& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [name, text] : files) dir.write("src/" + name, text);
  auto r = run_program({testing_support::lxdb_binary(), "build", dir.file("src"), dir.file("db")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(testing_support::open_database(dir.file("db")), 0);
}

// Must stay above kFixture, which copies it during static initialization. Its 80 letters exceed
// the 73 columns that pad73 fills.
const std::string kLongWord(80, 'q');

// Only knob.n.01 has a part pointer and knob.n.03 has no pointer at all, so searches on knob can
// tell senses with results from senses without. The inverse pointers, door to knob and gadget to
// its hyponyms, are not written here.
const std::map<std::string, std::string> kFixture = {
    {"noun.artifact",
     "gadget.n.01: gadget\n"
     "    gloss: a small handy device\n"
     "knob.n.01: knob\n"
     "    @ gadget.n.01\n"
     "    #p door.n.01\n"
     "    gloss: a round handle\n"
     "knob.n.02: knob\n"
     "    @ gadget.n.01\n"
     "    gloss: a round control that you turn\n"
     "knob.n.03: knob\n"
     "    gloss: a lump on a tree trunk\n"
     "door.n.01: door, swing_panel\n"
     "    @ gadget.n.01\n"
     "    gloss: a panel that closes an opening\n"
     "long.n.01: " +
         kLongWord +
         "\n"
         "    @ gadget.n.01\n"},
    {"verb.contact",
     "door.v.01: door\n"
     "    gloss: fit with a panel that closes\n"},
    {"adj.all",
     "bright.a.01: bright\n"
     "    ! dim.a.01:dim\n"
     "glowing.s.01: glowing\n"
     "    head: bright.a.01\n"
     "dim.a.01: dim\n"},
};

class Driver : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = std::make_unique<TempDir>();
    build_and_open(*db_, kFixture);
  }
  static void TearDownTestSuite() { db_.reset(); }
  void SetUp() override {
    ASSERT_FALSE(HasFatalFailure());
    // These options are globals, and some tests change dflag without putting it back, so every
    // test starts from the same values.
    dflag = 0;
    saflag = 1;
    frflag = 0;
    fnflag = 0;
    testing_support::set_stopsearch({});
  }
  // Also runs when a test stops early on a failed assertion, so an aborting callback can't reach
  // the next test.
  void TearDown() override { testing_support::set_stopsearch({}); }

  static std::unique_ptr<TempDir> db_;
};
std::unique_ptr<TempDir> Driver::db_;

// --- result buffer ------------------------------------------------------------

class ResultBuffer : public testing::Test {
 protected:
  void SetUp() override {
    // Most of these tests call the print functions with no search before them, so the state is
    // reset by hand. An overflow flag left at 1 would make printbuffer drop everything.
    auto& st = lexora::search_state();
    st.report.clear();
    st.bufsize = LX_SEARCHBUF_INIT;
    st.overflag = 0;
  }
  static int32_t size() { return lexora::search_state().bufsize; }
  static size_t length() { return lexora::search_state().report.size(); }
  static void append(size_t n, char c = 'x') { printbuffer(std::string(n, c).c_str()); }
};

TEST_F(ResultBuffer, ExactRemainingRoomFitsWithoutGrowth) {
  append(8191);  // one byte left for the terminator
  EXPECT_EQ(size(), 8192);
  EXPECT_EQ(length(), 8191u);
  append(1);  // no room for the terminator: grows by the shortfall plus 8192
  // The new size is the new text length plus 8192: 8191 + 1 + 8192 = 16384.
  EXPECT_EQ(size(), 8192 + 8192);
  EXPECT_EQ(length(), 8192u);
}

TEST_F(ResultBuffer, GrowthAddsShortfallPlus8192) {
  append(100);
  append(10000);
  EXPECT_EQ(size(), 10100 + 8192);
  EXPECT_EQ(length(), 10100u);
}

TEST_F(ResultBuffer, CeilingRefusesAndDropsLaterAppends) {
  append(24576);  // grows to exactly 32768
  EXPECT_EQ(size(), 32768);
  append(8191);  // fills to 32767: still fits
  EXPECT_EQ(length(), 32767u);
  append(1);  // would need 40960 bytes
  EXPECT_EQ(size(), 32768);
  EXPECT_EQ(length(), 32767u);
  EXPECT_EQ(lexora::search_state().overflag, 1);
  printbuffer("");  // even an empty append is dropped once refused
  append(1);
  EXPECT_EQ(length(), 32767u);
}

TEST_F(ResultBuffer, GrowthPastCeilingIsRefusedEarly) {
  append(8000);
  append(16577);  // 24577 + 8192 > 32768: refused although the text would fit
  // A refusal is whole: no part of the 16577 bytes is added. One byte less would give 24576 + 8192
  // = 32768, which is still allowed.
  EXPECT_EQ(size(), 8192);
  EXPECT_EQ(length(), 8000u);
  EXPECT_EQ(lexora::search_state().overflag, 1);
}

TEST_F(ResultBuffer, OverflowReplacesTheReportAndTheNextSearchIsNormal) {
  // The sentence search puts the word into its message, so this word alone passes the 32768
  // ceiling. Repeating the same search type with a short word shows that the refusal does not
  // carry over.
  std::string huge(40000, 'w');
  EXPECT_STREQ(findtheinfo(huge.c_str(), NOUN, SEARCH_SENTENCES, 0), kTooLarge);
  EXPECT_STREQ(findtheinfo("hot_dog", NOUN, SEARCH_SENTENCES, 0),
               "Sentences that contain hot dog will be displayed in the Tellarin window.");
}

TEST_F(ResultBuffer, PrintstrCutsAtTheLineLimitKeepingTheNewline) {
  printstr("short");
  // The limit of 255 characters includes the newline, so 254 of the 300 remain. A short text
  // without a newline gets one too.
  printstr(std::string(300, 'y').c_str());
  EXPECT_EQ(lexora::search_state().report, "short\n" + std::string(254, 'y') + "\n");
}

TEST_F(ResultBuffer, PrintspacesByTraceKindAndDepth) {
  // Trace 1 indents by 3 spaces plus 4 per level, with depth 0 treated as 1: 7, 7 and 11 for
  // depths 0, 1 and 2. Depth -1 adds nothing to the 3. Trace 2 drops the leading 3, and trace 3
  // starts a new line only at depth 0.
  struct Case {
    int trace, depth;
    std::string text;
  } cases[] = {
      {1, 0, "       "},  {1, 1, "       "}, {1, 2, "           "}, {1, -1, "   "}, {2, 0, "    "},
      {2, 2, "        "}, {3, 0, "\n    "},  {3, 1, "    "},        {0, 1, "    "}, {4, 0, ""},
  };
  for (const Case& c : cases) {
    lexora::search_state().report.clear();
    printspaces(c.trace, c.depth);
    EXPECT_EQ(lexora::search_state().report, c.text) << c.trace << "/" << c.depth;
  }
}

TEST_F(ResultBuffer, PrintsenseCountsAndNamesTheFileSafely) {
  Synset syn{};
  syn.fnum = 9999;  // no such lexicographer file
  OutSenseCount = 0;
  fnflag = 1;
  printsense(&syn, 4);
  // Turns the file name off for the second call and also restores the global, which this fixture's
  // SetUp does not touch.
  fnflag = 0;
  printsense(&syn, 5);
  EXPECT_EQ(lexora::search_state().report, "\nSense 4 in file \"\"\n\nSense 5\n");
  EXPECT_EQ(OutSenseCount, 2);
}

// --- searches through the driver ---------------------------------------------

TEST_F(Driver, CountHeaderForms) {
  // The "of" form appears when some senses do not count. A hypernym search counts all 3 senses of
  // knob although knob.n.03 has no hypernym, while the part search counts only knob.n.01.
  struct Case {
    const char* word;
    int type;
    std::string header;
  } cases[] = {
      {"gadget", PTR_HYPERNYM, "1 sense of gadget"},
      {"knob", PTR_HYPERNYM, "3 senses of knob"},
      {"knob", PTR_PART_OF, "1 of 3 senses of knob"},
      {"knob", PTR_ENTAILS, "0 of 3 senses of knob"},
  };
  for (const Case& c : cases) {
    std::string r = findtheinfo(c.word, NOUN, c.type, 0);
    EXPECT_EQ(r.substr(0, 74), pad73(c.header)) << c.header;
  }
  // With no qualifying sense the report is still not empty: the header and one blank line remain.
  EXPECT_EQ(std::string(findtheinfo("knob", NOUN, PTR_ENTAILS, 0)),
            pad73("0 of 3 senses of knob") + "\n");
  EXPECT_EQ(OutSenseCount, 0);
  EXPECT_EQ(SenseCount, 3);
}

TEST_F(Driver, EverySenseOfASynonymSearchIsWritten) {
  // The negative type asks for the recursive form. The trace ends after one level because gadget
  // has no hypernym, and sense 3 is written with just its word.
  EXPECT_EQ(std::string(findtheinfo("knob", NOUN, -PTR_HYPERNYM, 0)),
            pad73("3 senses of knob") +
                "\nSense 1\nknob\n       => gadget\n"
                "\nSense 2\nknob\n       => gadget\n"
                "\nSense 3\nknob\n"
                "\n");
  EXPECT_EQ(OutSenseCount, 3);
}

TEST_F(Driver, SingleTraceWritesOnlySensesWithResults) {
  // Adds the gloss to the sense line and to the synset it points to. Senses 2 and 3 have no part
  // pointer and are skipped.
  dflag = 1;
  EXPECT_EQ(std::string(findtheinfo("knob", NOUN, PTR_PART_OF, 0)),
            pad73("1 of 3 senses of knob") +
                "\nSense 1\nknob -- (a round handle)\n"
                "          PART OF: door, swing panel -- (a panel that closes an opening)\n"
                "\n");
  EXPECT_EQ(OutSenseCount, 1);
}

TEST_F(Driver, WhichsenseSelectsOneSenseWithoutHeader) {
  // A nonzero last argument picks one sense, counted from 1, and leaves out both the count header
  // and the closing blank line.
  EXPECT_EQ(std::string(findtheinfo("knob", NOUN, PTR_HYPERNYM, 2)),
            "\nSense 2\nknob\n       => gadget\n");
  EXPECT_EQ(OutSenseCount, 1);
  for (int which : {4, -1}) {
    EXPECT_STREQ(findtheinfo("knob", NOUN, PTR_HYPERNYM, which), "") << which;
    EXPECT_EQ(OutSenseCount, 0);
  }
}

TEST_F(Driver, UnknownWordGivesEmptyText) {
  // Fills the report and the sense count first, so the empty results below can't come from
  // untouched state.
  findtheinfo("knob", NOUN, PTR_HYPERNYM, 0);
  EXPECT_STREQ(findtheinfo("nothere", NOUN, PTR_HYPERNYM, 0), "");
  EXPECT_EQ(OutSenseCount, 0);
  EXPECT_STREQ(findtheinfo("knob", 9, PTR_HYPERNYM, 0), "");
  EXPECT_STREQ(findtheinfo("nothere", NOUN, SEARCH_FAMILIARITY, 0), "");
  EXPECT_STREQ(findtheinfo("nothere", NOUN, SEARCH_GROUPED, 0), "");
  EXPECT_STREQ(findtheinfo("nothere", NOUN, SEARCH_SENTENCES, 0),
               "Sentences that contain nothere will be displayed in the Tellarin window.");
}

TEST_F(Driver, LongHeaderGrowsItsLineWithoutOverwritingTheReport) {
  std::string header = "1 sense of " + kLongWord;  // longer than the placeholder
  // The header has 11 + 80 = 91 characters, so it gets no padding and pad73 can't build the
  // expected text.
  EXPECT_EQ(std::string(findtheinfo(kLongWord.c_str(), NOUN, PTR_HYPERNYM, 0)),
            header + "\n\nSense 1\n" + kLongWord + "\n       => gadget\n\n");
}

TEST_F(Driver, AbortReplacesTheReport) {
  // Asks for a stop at the first poll, through both the flag and the return value. The satellite's
  // antonym search is tried too, because it goes through the head.
  testing_support::set_stopsearch([] {
    abortsearch = 1;
    return static_cast<int16_t>(1);
  });
  EXPECT_STREQ(findtheinfo("knob", NOUN, -PTR_HYPERNYM, 0), "Search Aborted...");
  EXPECT_STREQ(findtheinfo("glowing", ADJ, PTR_ANTONYM, 0), "Search Aborted...");
  EXPECT_EQ(abortsearch, 0);
  testing_support::set_stopsearch({});
  EXPECT_EQ(std::string(findtheinfo("gadget", NOUN, PTR_HYPERNYM, 0)),
            pad73("1 sense of gadget") + "\nSense 1\ngadget\n\n");
}

TEST_F(Driver, IsDefinedMasks) {
  auto bits = [](std::initializer_list<int> ns) {
    uint32_t m = 0;
    for (int n : ns) m |= 1u << n;
    return m;
  };
  const uint32_t always = bits({PTR_SIMILAR, SEARCH_SYNONYMS, SEARCH_FAMILIARITY, SEARCH_GREP});
  // knob: hypernym and part holonym listed
  EXPECT_EQ(is_defined("knob", NOUN),
            always | bits({PTR_HYPERNYM, SEARCH_COORDINATES, PTR_PART_OF, PTR_ALL_HOLONYMS,
                           SEARCH_GROUPED, SEARCH_TREE_HOLONYMS}));
  EXPECT_EQ(SenseCount, 3);
  // door: a hypernym and the part meronym written back from knob; swing panel too
  uint32_t door = always | bits({PTR_HYPERNYM, SEARCH_COORDINATES, PTR_HAS_PART, PTR_ALL_MERONYMS,
                                 SEARCH_GROUPED, SEARCH_TREE_MERONYMS});
  EXPECT_EQ(is_defined("door", NOUN), door);
  EXPECT_EQ(is_defined("swing_panel", NOUN), door);
  // gadget: only the hyponyms written back
  EXPECT_EQ(is_defined("gadget", NOUN), always | bits({PTR_HYPONYM, SEARCH_GROUPED}));
  EXPECT_EQ(is_defined("door", VERB), always);
  // a satellite reaches antonyms through its head
  EXPECT_EQ(is_defined("glowing", ADJ), always | bits({PTR_ANTONYM}));
  EXPECT_EQ(is_defined("bright", ADJ), always | bits({PTR_ANTONYM}));
  EXPECT_EQ(is_defined("nothere", NOUN), 0u);
  EXPECT_EQ(is_defined("knob", 0), 0u);
}

TEST_F(Driver, InLxLooksTheWordUpExactly) {
  // A part of speech of 0 looks in all of them. The result has one bit for each one found, at the
  // position of its number.
  EXPECT_EQ(in_lx("door", 0), (1u << NOUN) | (1u << VERB));
  EXPECT_EQ(in_lx("door", VERB), 1u << VERB);
  EXPECT_EQ(in_lx("knob", VERB), 0u);
  // Case is not folded and blanks are not turned into underscores, so the caller must pass the
  // stored form.
  EXPECT_EQ(in_lx("Knob", 0), 0u);
  EXPECT_EQ(in_lx("swing panel", 0), 0u);
  EXPECT_EQ(in_lx("swing_panel", 0), 1u << NOUN);
  EXPECT_EQ(in_lx("knob", 7), 0u);
}

}  // namespace

namespace {

// Every search type (and its recursive form, and values outside the table) on
// every part of speech, for ordinary, odd and overlong words: each report is
// bounded by the ceiling and the next search starts clean.
TEST(DriverOnSample, AnySearchRequestIsSafe) {
  // The open database is global, so this replaces whatever an earlier suite left open.
  ASSERT_EQ(testing_support::open_database(testing_support::sample_dict()), 0);
  const std::string words[] = {
      "dog", "wet", "run", "", "(", "%s%n", "a_b_c", std::string(300, 'd'), "dog(a)"};
  for (const std::string& w : words)
    for (int pos = 0; pos <= 5; ++pos)
      for (int type :
           {-99, -28, -27, -25, -24, -3, -2, -1, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
            11,  12,  13,  14,  15,  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 99})
        for (int sense : {0, 1, 3, -2}) {
          // The loops make 9 * 6 * 38 * 4 = 8208 searches in one process, so bad state left by one
          // request can show up in the next.
          const char* r = findtheinfo(w.c_str(), pos, type, sense);
          ASSERT_NE(r, nullptr);
          EXPECT_LT(std::strlen(r), 32768u) << w << " " << pos << " " << type;
          EXPECT_EQ(std::strchr(r, '_'), nullptr) << w << " " << pos << " " << type;
        }
  EXPECT_EQ(abortsearch, 0);
}

}  // namespace
