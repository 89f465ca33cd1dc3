// The shared string helpers and tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lexora/lexora.h"

namespace {

// Pins down the results of the small string helpers, the codes for pointer symbols and parts of
// speech, and the fixed tables and starting flags. The helpers that change text work on local
// arrays, and letters without a code are tried in death tests because they end the program.
TEST(StringHelpers, CntwordsCountsSeparatorRuns) {
  // The result is one more than the number of separator runs, even at the ends: "_a" and "___"
  // both give 2. Blanks and underscores separate whatever separator is passed; a hyphen does so
  // only when it is passed.
  struct Case {
    const char* text;
    char separator;
    int words;
  } cases[] = {
      {"", '_', 1},      {"dog", '_', 1},     {"look_up", '_', 2}, {"a  b", '_', 2},
      {"_a", '_', 2},    {"a_", '_', 2},      {"a-b", '-', 2},     {"a-b", '_', 1},
      {"a_-_b", '-', 2}, {"a b_c-d", '-', 4}, {"___", '_', 2},
  };
  for (const Case& c : cases) EXPECT_EQ(cntwords(c.text, c.separator), c.words) << c.text;
}

TEST(StringHelpers, LoweringAndSubstitution) {
  // The text is cut at the opening parenthesis here, while ToLowerCase below keeps it.
  char a[] = "Hot_Dog(a)";
  EXPECT_STREQ(strtolower(a), "hot_dog");
  char b[] = "Hot_Dog(a)";
  EXPECT_STREQ(ToLowerCase(b), "hot_dog(a)");
  char c[] = "hot dog";
  EXPECT_STREQ(strsubst(c, ' ', '_'), "hot_dog");
  char d[] = "dog";
  EXPECT_STREQ(strsubst(d, ' ', '_'), "dog");
  char g[] = "_a__b_";
  EXPECT_STREQ(strsubst(g, '_', ' '), " a  b ");
  char h[] = "ab";
  EXPECT_STREQ(strsubst(h, '\0', 'x'), "ab");  // the terminator is no character of the text
  char e[] = "\xC9T\xE9";                      // bytes above 127 stay as they are
  EXPECT_STREQ(strtolower(e), "\xC9t\xE9");
  char f[] = "(p)";
  EXPECT_STREQ(strtolower(f), "");
}

TEST(StringHelpers, PointerSymbolsAndParts) {
  EXPECT_EQ(getptrtype("!"), PTR_ANTONYM);
  EXPECT_EQ(getptrtype("#m"), 6);
  EXPECT_EQ(getptrtype("\\"), 17);
  EXPECT_EQ(getptrtype("+"), 21);
  EXPECT_EQ(getptrtype(""), 19);
  EXPECT_EQ(getptrtype("="), PTR_ATTRIBUTE);
  EXPECT_EQ(getpos("n"), 1);
  EXPECT_EQ(getpos("s"), 3);
  EXPECT_EQ(getpos("a"), 3);
  EXPECT_EQ(getpos("r"), 4);
  // Unlike getpos, which gives 3 for both "s" and "a", this keeps "s" apart as 5.
  EXPECT_EQ(getsstype("s"), 5);
  EXPECT_EQ(getsstype("n"), 1);
  EXPECT_EQ(getsstype("v"), 2);
  EXPECT_EQ(StrToPos("noun"), 1);
  EXPECT_EQ(StrToPos("adv"), 4);
  EXPECT_EQ(StrToPos("nouns"), -1);
  EXPECT_EQ(StrToPos(""), -1);
}

TEST(StringHelpersDeathTest, UnknownLettersEndTheProgram) {
  // EXPECT_EXIT runs the call in a child process, so the test program survives the exit.
  EXPECT_EXIT(getpos("xyz"), testing::ExitedWithCode(255), "Error: unknown part of speech xyz\n");
  EXPECT_EXIT(getsstype("q"), testing::ExitedWithCode(255), "Error: unknown synset type q\n");
  EXPECT_EXIT(getpos(""), testing::ExitedWithCode(255), "Error: unknown part of speech \n");
}

TEST(Tables, ShapesAndInitialFlags) {
  EXPECT_STREQ(partnames[1], "noun");
  EXPECT_STREQ(partnames[4], "adv");
  EXPECT_EQ(partnames[5], nullptr);
  EXPECT_STREQ(partchars, " nvara");
  EXPECT_EQ(ptrtyp[27], nullptr);
  EXPECT_STREQ(lexfiles[0], "adj.all");
  EXPECT_STREQ(lexfiles[44], "adj.ppl");
  EXPECT_STREQ(frametext[1], "Something ----s");
  EXPECT_STREQ(frametext[35], "Something ----s INFINITIVE");
  EXPECT_STREQ(frametext[36], "");
  EXPECT_STREQ(lxrelease, "1.5");
  EXPECT_STREQ(adjclass[3], "(ip)");
  // These starting values hold only if nothing earlier in the process has changed them.
  EXPECT_EQ(dflag, 1);
  EXPECT_EQ(saflag, 1);
  EXPECT_EQ(frflag, 0);
  EXPECT_EQ(fnflag, 0);
  EXPECT_EQ(OpenDB, 0);
}

TEST(Tables, NoticeHasTwentyNineLinesInFiveParagraphs) {
  std::string notice = lxnotice;
  ASSERT_FALSE(notice.empty());
  EXPECT_EQ(notice.back(), '\n');
  int lines = 0, separators = 0;
  size_t start = 0;
  for (size_t nl; (nl = notice.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = notice.substr(start, nl - start);
    ++lines;
    // Separator lines hold two blanks; four of them part five paragraphs.
    if (line == "  ") ++separators;
    EXPECT_LE(line.size(), 75u) << line;
  }
  EXPECT_EQ(lines, 29);
  EXPECT_EQ(separators, 4);
}

}  // namespace
