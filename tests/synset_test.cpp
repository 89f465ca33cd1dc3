// Synset records: the data line format, adjective classes, damaged lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;

// Opens a small database whose data files hold the fixture lines; each
// line's byte offset is remembered so the test can read it back.
class SynsetFixture : public ::testing::Test {
 protected:
  // Each test gets its own fixture object and directory. The full set of files is written first,
  // so use_data only has to replace the one data file under test.
  void SetUp() override { testing_support::write_minimal_database(dir_.path()); }
  // Lines may hold "@@@@@@@@" where their own offset goes.
  std::vector<long> use_data(int pos, const std::vector<std::string>& lines) {
    // This leading line takes 22 bytes, so the first record lies at offset 22 and its placeholder
    // becomes "00000022".
    std::string text = "  1 fixture data file\n";
    std::vector<long> offsets;
    for (std::string l : lines) {
      offsets.push_back(static_cast<long>(text.size()));
      // Eight digits replace eight characters, so the line keeps its length and the offsets
      // computed from text.size() stay right. Only the first placeholder in a line is filled.
      if (size_t at = l.find("@@@@@@@@"); at != std::string::npos) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08ld", offsets.back());
        l.replace(at, 8, buf);
      }
      text += l + "\n";
    }
    // Overwrites the whole file, so offsets from an earlier call for the same pos no longer hold.
    // Files written for other parts of speech stay as they were.
    dir_.write(std::string(partnames[pos]) + ".dat", text);
    // The database is reopened after the write so that datafps refers to the new contents.
    EXPECT_EQ(testing_support::open_database(dir_.path()), 0);
    EXPECT_NE(datafps[pos], nullptr);
    size_ = static_cast<long>(text.size());
    return offsets;
  }

  TempDir dir_;
  long size_ = 0;
};

template <typename T>
std::vector<int> vec(const T* a, int n) {
  // A null array stands for a count of 0 and becomes an empty vector, so tests can compare it with
  // {} without touching the pointer.
  return a == nullptr ? std::vector<int>{} : std::vector<int>(a, a + n);
}

std::vector<std::string> words_of(SynsetPtr s) {
  return std::vector<std::string>(s->words, s->words + s->wcount);
}

// Every array has exactly its count's length: null exactly when the count is 0.
void expect_invariants(SynsetPtr s) {
  EXPECT_EQ(s->words == nullptr, s->wcount == 0);
  EXPECT_EQ(s->lxsense == nullptr, s->wcount == 0);
  for (int i = 0; i < s->wcount; ++i) EXPECT_NE(s->words[i], nullptr);
  // The braced list needs one pointer type for all its members; ptroff holds int32_t offsets and
  // is checked separately below.
  for (auto* a : {s->ptrtyp, s->ppos, s->pto, s->pfrm}) EXPECT_EQ(a == nullptr, s->ptrcount == 0);
  EXPECT_EQ(s->ptroff == nullptr, s->ptrcount == 0);
  EXPECT_EQ(s->frmid == nullptr, s->fcount == 0);
  EXPECT_EQ(s->frmto == nullptr, s->fcount == 0);
  // whichword counts from 1, with 0 for no match, so wcount itself is a valid value.
  EXPECT_GE(s->whichword, 0);
  EXPECT_LE(s->whichword, s->wcount);
}

TEST_F(SynsetFixture, NounLineWithEveryField) {
  // Fields in order: offset, file number, type letter, word count, a word and lexical id for each
  // word, pointer count, then symbol, offset, part of speech and four digits for each pointer, and
  // last the gloss after the bar.
  auto off =
      use_data(NOUN, {
                         "@@@@@@@@ 05 n 02 Hound 0 dog 1a 3 @ 00001234 n 0000 ~ 00005678 n 0000 "
                         "! 00000099 n 0201 | a domestic   canine;  \"the dog barked\"",
                         "@@@@@@@@ 05 n 01 stone 0 000 | a small piece of rock",
                     });
  SynsetPtr s = read_synset(NOUN, off[0], "dog");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->hereiam, off[0]);
  EXPECT_EQ(s->fnum, 5);
  EXPECT_STREQ(s->pos, "n");
  EXPECT_EQ(s->sstype, 0);
  EXPECT_EQ(words_of(s), (std::vector<std::string>{"Hound", "dog"}));
  // Lexical ids are hexadecimal: "1a" reads as 26.
  EXPECT_EQ(vec(s->lxsense, s->wcount), (std::vector<int>{0, 0x1a}));
  EXPECT_EQ(s->whichword, 2);
  EXPECT_EQ(vec(s->ptrtyp, s->ptrcount),
            (std::vector<int>{PTR_HYPERNYM, PTR_HYPONYM, PTR_ANTONYM}));
  EXPECT_EQ(vec(s->ptroff, s->ptrcount), (std::vector<int>{1234, 5678, 99}));
  EXPECT_EQ(vec(s->ppos, s->ptrcount), (std::vector<int>{NOUN, NOUN, NOUN}));
  // The four digits split into two word numbers: "0201" gives 2 in pfrm for this synset's word and
  // 1 in pto for the target's word.
  EXPECT_EQ(vec(s->pfrm, s->ptrcount), (std::vector<int>{0, 0, 2}));
  EXPECT_EQ(vec(s->pto, s->ptrcount), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(s->fcount, 0);
  // The gloss is put in parentheses and runs of blanks shrink to one, so the three blanks before
  // "canine;" become one.
  EXPECT_STREQ(s->defn, "(a domestic canine; \"the dog barked\")");
  EXPECT_EQ(s->nextss, nullptr);
  // From here on the fields describe a search rather than the data line; a freshly read record
  // must hold these starting values.
  EXPECT_EQ(s->searchtype, -1);
  EXPECT_EQ(s->ptrlist, nullptr);
  EXPECT_EQ(s->headword, nullptr);
  EXPECT_EQ(s->headsense, 0);
  expect_invariants(s);
  free_synset(s);

  s = read_synset(NOUN, off[1], "");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ptrcount, 0);
  EXPECT_EQ(s->whichword, 0);
  EXPECT_STREQ(s->defn, "(a small piece of rock)");
  expect_invariants(s);
  free_synset(s);
}

TEST_F(SynsetFixture, VerbFramesAreReadOnlyFromTheVerbFile) {
  const std::string line =
      "@@@@@@@@ 30 v 02 melt 0 thaw 0 1 @ 00000200 v 0000 02 + 08 00 + 09 02 | become liquid";
  auto voff = use_data(VERB, {line});
  SynsetPtr s = read_synset(VERB, voff[0], "thaw");
  ASSERT_NE(s, nullptr);
  // After the pointers comes the frame count 02, then a plus sign, frame number and word number
  // for each frame: "+ 09 02" gives frame 9 for word 2.
  EXPECT_EQ(vec(s->frmid, s->fcount), (std::vector<int>{8, 9}));
  EXPECT_EQ(vec(s->frmto, s->fcount), (std::vector<int>{0, 2}));
  EXPECT_EQ(s->whichword, 2);
  EXPECT_STREQ(s->defn, "(become liquid)");
  expect_invariants(s);
  free_synset(s);

  // The same line read as a noun: the frame fields are gloss text.
  auto noff = use_data(NOUN, {line});
  s = read_synset(NOUN, noff[0], "melt");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->fcount, 0);
  EXPECT_EQ(s->frmid, nullptr);
  // The field after the last pointer is taken as the separator without a look at its value. Here
  // that is the frame count "02", which is why it is missing from the gloss while the real bar is
  // kept.
  EXPECT_STREQ(s->defn, "(+ 08 00 + 09 02 | become liquid)");
  free_synset(s);
}

TEST_F(SynsetFixture, AdjectiveClasses) {
  struct Case {
    int dbase;
    const char* type;
    const char* pointers;
    int sstype;
  };
  // Pointers are looked at in line order and the first antonym or pertainym pointer settles the
  // class, so swapping the two changes the result. A "&" pointer alone settles nothing, and the
  // same symbols outside the adjective file leave sstype at 0.
  const Case cases[] = {
      {ADJ, "s", "1 ! 00000010 a 0101", ADJ_CLASS_SATELLITE},  // satellite wins over antonym
      {ADJ, "a", "2 ! 00000010 a 0101 \\ 00000020 n 0101", ADJ_CLASS_HEAD},
      {ADJ, "a", "2 \\ 00000020 n 0101 ! 00000010 a 0101", ADJ_CLASS_PERTAINYM},
      {ADJ, "a", "2 & 00000030 s 0000 ! 00000010 a 0101", ADJ_CLASS_HEAD},  // first decisive one
      {ADJ, "a", "1 & 00000030 s 0000", 0},
      {NOUN, "n", "2 ! 00000010 n 0101 \\ 00000020 n 0101", 0},
      {VERB, "v", "1 ! 00000010 v 0101 00", 0},
      {ADV, "r", "1 \\ 00000020 a 0101", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.pointers);
    // Every case rewrites the data file and reopens the database, so the offset must be taken
    // again each time.
    auto off = use_data(
        c.dbase, {std::string("@@@@@@@@ 00 ") + c.type + " 01 warm 0 " + c.pointers + " | gloss"});
    SynsetPtr s = read_synset(c.dbase, off[0], "warm");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sstype, c.sstype);
    EXPECT_STREQ(s->pos, c.type);
    EXPECT_STREQ(s->defn, "(gloss)");
    free_synset(s);
  }
  // A pointer to a satellite counts as an adjective pointer.
  auto off = use_data(ADJ, {"@@@@@@@@ 00 a 01 warm 0 1 & 00000030 s 0000 | x"});
  SynsetPtr s = read_synset(ADJ, off[0], "");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->ptrcount, 1);
  // The letter s has to become ADJ because ppos says which data file holds the target;
  // walk_database passes it straight to read_synset.
  EXPECT_EQ(s->ppos[0], ADJ);
  free_synset(s);
}

TEST_F(SynsetFixture, WhichWordMatchesLoweredWordsWithoutMarkers) {
  struct Case {
    const char* words;  // count and word fields
    const char* word;
    int whichword;
  };
  // Only the stored word is lowered and stripped of its marker, not the word searched for.
  // "Ripe(p)" therefore matches "ripe" but not "ripe(p)", and "rip" fails because whole words are
  // compared.
  const Case cases[] = {
      {"01 Hot_Dog(a) 0", "hot_dog", 1},
      {"02 ripe 0 Ripe(p) 1", "ripe", 2},  // the later of two equal words
      {"02 ripe 0 Ripe(p) 1", "", 0},
      {"02 ripe 0 Ripe(p) 1", "rip", 0},
      {"02 ripe 0 Ripe(p) 1", "ripe(p)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.words) + " / " + c.word);
    auto off = use_data(ADJ, {std::string("@@@@@@@@ 00 a ") + c.words + " 0 | g"});
    SynsetPtr s = read_synset(ADJ, off[0], c.word);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->whichword, c.whichword);
    if (std::strcmp(c.word, "hot_dog") == 0) {
      EXPECT_STREQ(s->words[0], "Hot_Dog(a)");  // kept as written
    }
    free_synset(s);
  }
}

TEST_F(SynsetFixture, GlossForms) {
  struct Case {
    const char* tail;  // after the pointer count 0
    const char* defn;  // null: none
  };
  // No field after the pointer count means no gloss at all, while a separator with nothing behind
  // it gives an empty gloss, "()". Any field will do as separator, as the ";" case shows.
  const Case cases[] = {
      {"", nullptr},
      {"   ", nullptr},
      {"|", "()"},
      {"| ", "()"},
      {"|  two  blanks   here ", "(two blanks here)"},
      {"; no separator check", "(no separator check)"},
  };
  for (const Case& c : cases) {
    // The brackets make trailing blanks in the case visible in a failure message.
    SCOPED_TRACE(std::string("[") + c.tail + "]");
    auto off = use_data(NOUN, {std::string("@@@@@@@@ 03 n 01 leaf 0 0 ") + c.tail});
    SynsetPtr s = read_synset(NOUN, off[0], "leaf");
    ASSERT_NE(s, nullptr);
    if (c.defn == nullptr)
      EXPECT_EQ(s->defn, nullptr);
    else
      EXPECT_STREQ(s->defn, c.defn);
    free_synset(s);
  }
}

TEST_F(SynsetFixture, LongGlossesAreKeptWholeAndOverlongLinesCut) {
  std::string gloss;
  while (gloss.size() < 1000) gloss += "word ";
  // Drops the last blank, because the reader does not keep one at the end of a gloss and the
  // comparison below is exact.
  gloss.pop_back();
  std::string huge = "@@@@@@@@ 03 n 01 sky 0 1 @ 00000001 n 0000 | ";
  while (huge.size() < 20000) huge += "abcdefg ";
  auto off =
      use_data(NOUN, {"@@@@@@@@ 03 n 01 leaf 0 0 | " + gloss, huge, "@@@@@@@@ 03 n 01 end 0 0 |"});
  SynsetPtr s = read_synset(NOUN, off[0], "");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s->defn), "(" + gloss + ")");
  free_synset(s);

  s = read_synset(NOUN, off[1], "sky");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->whichword, 1);
  EXPECT_EQ(s->ptrcount, 1);
  ASSERT_NE(s->defn, nullptr);
  const std::string defn = s->defn;
  // The line is about 20000 bytes long, so a gloss within these two bounds shows that it was cut,
  // but only near the end. The fields before the gloss must still be complete.
  EXPECT_LE(defn.size(), 15358u);
  EXPECT_GT(defn.size(), 15000u);
  // Nine characters cover a blank, the seven letters and the closing parenthesis, so a word cut
  // short at the limit would fail here.
  EXPECT_EQ(defn.substr(defn.size() - 9), " abcdefg)");  // no field cut in two
  free_synset(s);

  // The line after it is read where it lies.
  s = read_synset(NOUN, off[2], "end");
  // The rest of the overlong line must not be taken for the next record; finding "end" as word 1
  // shows that the read started at its own offset.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->whichword, 1);
  free_synset(s);
}

TEST_F(SynsetFixture, OffsetsThatHoldNoLineAndClosedFiles) {
  auto off = use_data(NOUN, {"@@@@@@@@ 03 n 01 leaf 0 0 | g"});
  // size_ is the length of the file, so this offset is exactly its end; the next two lie beyond it
  // and before the start.
  EXPECT_EQ(read_synset(NOUN, size_, "leaf"), nullptr);
  EXPECT_EQ(read_synset(NOUN, size_ + 100000, "leaf"), nullptr);
  EXPECT_EQ(read_synset(NOUN, -1, "leaf"), nullptr);
  // 0 and 9 lie outside the range NOUN to ADV and must be refused before they are used to pick a
  // file.
  EXPECT_EQ(read_synset(0, off[0], "leaf"), nullptr);
  EXPECT_EQ(read_synset(9, off[0], "leaf"), nullptr);
  EXPECT_EQ(parse_synset(nullptr, NOUN, "leaf"), nullptr);
  for (int pos = NOUN; pos <= ADV; ++pos) {
    // The stream is put back at the end of the loop body, since the library still needs it when
    // the database is reopened or closed.
    std::FILE* keep = datafps[pos];
    datafps[pos] = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_synset(pos, 0, "leaf"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: " + std::string(partnames[pos]) + " datafile not open\n");
    datafps[pos] = keep;
  }
}

TEST_F(SynsetFixture, ParseSynsetReadsAtTheStreamPosition) {
  auto off = use_data(NOUN, {"@@@@@@@@ 03 n 01 leaf 0 0 | g", "@@@@@@@@ 03 n 01 root 0 0 | h"});
  // parse_synset does no positioning for its caller. Moving the stream to the second line must
  // therefore yield "root" and not "leaf".
  std::fseek(datafps[NOUN], off[1], SEEK_SET);
  SynsetPtr s = parse_synset(datafps[NOUN], NOUN, "root");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->hereiam, off[1]);
  EXPECT_EQ(s->whichword, 1);
  free_synset(s);
}

TEST_F(SynsetFixture, DamagedLinesKeepWhatCouldBeRead) {
  struct Case {
    const char* line;
    bool record;
    int wcount, ptrcount, fcount;
    bool gloss;
  };
  // Reading stops at the first field that does not fit, and the counts cover only the items
  // completed before it. In "02 a 0 b q 0" the id q fails, so one word is kept and neither
  // pointers nor gloss are read. An unknown pointer symbol is milder: that pointer alone is
  // skipped and the gloss survives. Without a valid offset and type there is no record.
  const Case cases[] = {
      {"@@@@@@@@", false, 0, 0, 0, false},                       // no file number, no type
      {"x1 03 n 01 a 0 0 | g", false, 0, 0, 0, false},           // offset not a number
      {"@@@@@@@@ 03 n", true, 0, 0, 0, false},                   // stops after the type
      {"@@@@@@@@ 03 n zz a 0 0 | g", true, 0, 0, 0, false},      // word count not hex
      {"@@@@@@@@ 03 n 7fff a 0 b 1", true, 2, 0, 0, false},      // absurd word count
      {"@@@@@@@@ 03 n 02 a 0 b q 0 | g", true, 1, 0, 0, false},  // lexical id not hex
      {"@@@@@@@@ 03 n 01 a 0 9999 @ 00000001 n 0000", true, 1, 1, 0, false},  // too many pointers
      {"@@@@@@@@ 03 n 01 a 0 2 @ 1 x 0000 @ 2 n 0000 | g", true, 1, 0, 0, false},  // bad pos letter
      {"@@@@@@@@ 03 n 01 a 0 2 @ 1 n 0000 @ 2 nn 0000 | g", true, 1, 1, 0, false},
      {"@@@@@@@@ 03 n 01 a 0 2 ?? 1 n 0000 @ 2 n 0000 | g", true, 1, 1, 0, true},  // unknown symbol
      {"@@@@@@@@ 03 n 01 a 0 1 @ 1 n 00000 | g", true, 1, 0, 0, false},            // five digits
      {"@@@@@@@@ 03 n 01 a 0 1 @ 1 n 00g0 | g", true, 1, 0, 0, false},
      {"@@@@@@@@ 03 n 01 a 0 1 @ -1 n 0000 | g", true, 1, 0, 0, false},  // negative offset
      {"@@@@@@@@ 03 n 01 a 0 x | g", true, 1, 0, 0, false},              // pointer count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto off = use_data(NOUN, {c.line});
    SynsetPtr s = read_synset(NOUN, off[0], "a");
    if (!c.record) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->wcount, c.wcount);
    EXPECT_EQ(s->ptrcount, c.ptrcount);
    EXPECT_EQ(s->fcount, c.fcount);
    EXPECT_EQ(s->defn != nullptr, c.gloss);
    // Arrays must match the reduced counts, not the counts written in the line; "7fff" claims
    // 32767 words but leaves two.
    expect_invariants(s);
    free_synset(s);
  }
}

TEST_F(SynsetFixture, DamagedVerbFrames) {
  struct Case {
    const char* frames;
    std::vector<int> frmid;
    bool gloss;
  };
  // Frame 77 is well formed but unknown, so it is passed over and the gloss is still found. With a
  // count of 03 and one real frame, the reader takes "| g" for the second frame, fails, and the
  // gloss is lost. In the last case the second plus sign serves as the separator.
  const Case cases[] = {
      {"", {}, false},  // no frame count
      {"00 | g", {}, true},
      {"02 + 08 00 + 77 01 | g", {8}, true},  // no such frame: skipped
      {"03 + 08 00 | g", {8}, false},         // more frames than fields
      {"01 + x 00 | g", {}, false},
      {"01 + 35 00 + 01 00 | g", {35}, true},  // one frame counted, the rest is gloss
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    auto off = use_data(VERB, {std::string("@@@@@@@@ 29 v 01 go 0 0 ") + c.frames});
    SynsetPtr s = read_synset(VERB, off[0], "go");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(vec(s->frmid, s->fcount), c.frmid);
    EXPECT_EQ(s->defn != nullptr, c.gloss);
    expect_invariants(s);
    free_synset(s);
  }
}

TEST_F(SynsetFixture, UnknownSynsetTypeMakesTheRecordUnreadable) {
  auto off = use_data(NOUN, {"@@@@@@@@ 03 x 01 a 0 0 | g", "@@@@@@@@ 03 n 01 b 0 0 | g"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_synset(NOUN, off[0], "a"), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error: unknown synset type x"), std::string::npos) << err;
  // One newline means one message: the bad letter must not be reported a second time on the way
  // out.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  SynsetPtr next = read_synset(NOUN, off[1], "b");  // the reader goes on
  ASSERT_NE(next, nullptr);
  free_synset(next);
}

TEST(LetterDeathTest, LetterPassedByTheCallerStillEndsTheProgram) {
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program.
  // read_synset differs: for the same letter in a data line it returns null and the program
  // continues.
  EXPECT_EXIT(getsstype("x"), testing::ExitedWithCode(255), "Error: unknown synset type x");
  EXPECT_EXIT(getpos("q"), testing::ExitedWithCode(255), "Error: unknown part of speech q");
}

char* dup(const char* s) {
  // The copy is on the heap because free_synset releases the strings of a hand-made record; a
  // string literal could not be released.
  char* out = static_cast<char*>(std::malloc(std::strlen(s) + 1));
  std::strcpy(out, s);
  return out;
}

TEST_F(SynsetFixture, FreeingChainsReleasesEverything) {
  auto off = use_data(ADJ, {"@@@@@@@@ 00 s 01 hot 0 1 & 00000001 a 0000 | g"});
  // A result list along nextss, each with a ptrlist chain and a head word.
  SynsetPtr first = read_synset(ADJ, off[0], "hot");
  ASSERT_NE(first, nullptr);
  first->headword = dup("warm");
  // The links form a small tree of six records: three along nextss, and a ptrlist on the first
  // that branches again through its own nextss and ptrlist. Following only one kind of link would
  // leave some behind.
  first->ptrlist = read_synset(ADJ, off[0], "");
  first->ptrlist->nextss = read_synset(ADJ, off[0], "");
  first->ptrlist->ptrlist = read_synset(ADJ, off[0], "");
  first->nextss = read_synset(ADJ, off[0], "");
  first->nextss->nextss = read_synset(ADJ, off[0], "");
  free_syns(first);  // a leak here is reported by the leak checker
  // Both functions must accept null and do nothing.
  free_syns(nullptr);
  free_synset(nullptr);
}

// free_synset frees a record the library made and one a program put
// together, or changed, part by part (the sanitizer and valgrind runs catch a
// part freed twice, freed from inside the record, or left behind).
TEST_F(SynsetFixture, FreeSynsetTakesLibraryAndHandMadeRecords) {
  auto off = use_data(
      NOUN, {"@@@@@@@@ 03 n 02 pot 0 kettle 1 002 @ 00000001 n 0000 ~ 00000002 n 0102 | a vessel"});
  SynsetPtr s = read_synset(NOUN, off[0], "kettle");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->whichword, 2);
  ASSERT_EQ(s->ptrcount, 2);
  EXPECT_STREQ(s->defn, "(a vessel)");
  // A program replaces parts with its own allocations.
  s->words[1] = dup("pan");
  // The old parts are not freed here, so releasing their storage, along with the new parts, is
  // left to free_synset.
  s->defn = dup("(a pan)");
  // Sized for the two pointers the record counts; the values stay unset because this test does not
  // read them.
  s->ptroff = static_cast<int32_t*>(std::malloc(2 * sizeof(int32_t)));
  free_synset(s);

  // calloc leaves the parts not set below null and their counts 0, which marks them as absent.
  auto* made = static_cast<SynsetPtr>(std::calloc(1, sizeof(Synset)));
  made->pos = dup("n");
  // Must agree with the length of words, since the count tells how many strings there are to free.
  made->wcount = 1;
  made->words = static_cast<char**>(std::malloc(sizeof(char*)));
  made->words[0] = dup("lid");
  made->lxsense = static_cast<int16_t*>(std::malloc(sizeof(int16_t)));
  made->defn = dup("(a cover)");
  free_synset(made);
}

}  // namespace

namespace {

// Every entry of every index of a compiled database reads back: the lemma is
// found, each of its synsets names it, and every pointer reaches a synset
// with the word numbers it gives.
void walk_database(const std::string& dir) {
  // A failed ASSERT leaves only this function; the calling test carries on after it.
  ASSERT_EQ(testing_support::open_database(dir), 0) << dir;
  int entries = 0, pointers = 0;
  for (int pos = NOUN; pos <= ADV; ++pos) {
    // The index is read here as plain text, so the lemmas to look up do not come from the library
    // being tested.
    std::ifstream in(dir + "/" + partnames[pos] + ".idx");
    std::string line;
    while (std::getline(in, line)) {
      // Lines that begin with a blank are not entries; in the others the lemma runs up to the
      // first blank.
      if (line.empty() || line[0] == ' ') continue;
      const std::string lemma = line.substr(0, line.find(' '));
      SCOPED_TRACE(std::string(partnames[pos]) + " " + lemma);
      IndexPtr idx = index_lookup(lemma.c_str(), pos);
      ASSERT_NE(idx, nullptr);
      EXPECT_EQ(std::string(idx->wd), lemma);
      EXPECT_EQ(getpos(idx->pos), pos);
      ASSERT_GT(idx->off_cnt, 0);
      for (int i = 0; i < idx->off_cnt; ++i) {
        // The lemma is passed as the search word so that whichword shows whether the synset really
        // contains it.
        SynsetPtr s = read_synset(pos, idx->offset[i], idx->wd);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->hereiam, idx->offset[i]);
        EXPECT_GT(s->whichword, 0) << "the synset does not hold its lemma";
        ASSERT_NE(s->defn, nullptr);
        expect_invariants(s);
        for (int p = 0; p < s->ptrcount; ++p, ++pointers) {
          EXPECT_LE(s->pfrm[p], s->wcount);
          // Pointers may lead into another data file, so ppos and not pos selects it. The empty
          // word skips the match, as only the position and word count of the target matter.
          SynsetPtr t = read_synset(s->ppos[p], s->ptroff[p], "");
          ASSERT_NE(t, nullptr);
          EXPECT_EQ(t->hereiam, s->ptroff[p]);
          EXPECT_LE(s->pto[p], t->wcount);
          free_synset(t);
        }
        free_synset(s);
      }
      free_index(idx);
      ++entries;
    }
  }
  // An index that is missing or empty would pass the loops without a single check; these floors
  // make such a database fail.
  EXPECT_GT(entries, 20);
  EXPECT_GT(pointers, 20);
}

TEST(CompiledDatabase, SampleDatabaseReadsBack) { walk_database(testing_support::sample_dict()); }

TEST(CompiledDatabase, SynthesizedDatabaseReadsBack) {
  TempDir dir;
  // The arguments are fixed, so a failure can be repeated by running the program with the same
  // seed and size.
  auto r = testing_support::run_program(
      {testing_support::lxdb_binary(), "synth", dir.file("db"), "--seed", "5", "--synsets", "400"});
  ASSERT_EQ(r.status, 0) << r.err;
  walk_database(dir.file("db"));
  // The open database is shared by the whole process, and dir is removed when this test ends.
  // Going back to the sample keeps later code from working on deleted files, and it happens even
  // if the walk stopped early.
  testing_support::open_database(testing_support::sample_dict());
}

}  // namespace
