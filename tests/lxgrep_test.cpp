// The index grep: line pieces, fields, the scan of an index file and the
// stream it leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lexora/globals.h"
#include "lexora/lxgrep.h"
#include "lexora/regexp.h"
#include "support/test_support.h"

namespace {

using testing_support::read_file;
using testing_support::set_stopsearch;
using testing_support::TempDir;

// A small index: a header line that begins with blanks, then entries.
const char kIndex[] =
    "  1 a header line of the file mentions dog too\n"
    "dog n 3 1 @ 3 0 100 200 300\n"
    "dog_days n 1 0 1 0 400\n"
    "dogma n 1 0 1 0 500\n"
    "hot_dog n 2 0 2 0 600 700\n"
    "hotdogs n 1 0 1 0 800\n"
    "top-dog-ish n 1 0 1 0 900\n"
    "underdog n 1 0 1 0 1000\n"
    "watchdog_s n 1 0 1 0 1100\n";

std::string grep_file(const char* word, const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "r");
  FILE* out = std::tmpfile();
  EXPECT_TRUE(in && out);
  if (!in || !out) return "<no file>";
  EXPECT_EQ(do_grep(word, in, out), 0);
  std::rewind(out);
  std::string result;
  int c;
  while ((c = std::fgetc(out)) != EOF) result.push_back(static_cast<char>(c));
  std::fclose(in);
  std::fclose(out);
  return result;
}

TEST(Getsf, PiecesOfLines) {
  struct Case {
    std::string content;
    std::vector<std::string> pieces;
  };
  std::string l511(511, 'a'), l512(512, 'b'), l1100(1100, 'c');
  const Case cases[] = {
      {"abc\n\nxyz", {"abc", "", "xyz"}},
      {"abc\n", {"abc"}},
      {"", {}},
      {"\n", {""}},
      {l511 + "\nz\n", {l511, "z"}},
      // The 512th character is dropped; the newline then ends an empty piece.
      {l512 + "\n", {l512.substr(0, 511), ""}},
      {l512, {l512.substr(0, 511)}},
      {l1100 + "\n", {l1100.substr(0, 511), l1100.substr(512, 511), l1100.substr(1024)}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    dir.write("f", c.content);
    FILE* fp = std::fopen(dir.file("f").c_str(), "r");
    ASSERT_NE(fp, nullptr);
    char buf[512];
    std::vector<std::string> got;
    while (getsf(buf, 512, fp) != nullptr) got.emplace_back(buf);
    std::fclose(fp);
    EXPECT_EQ(got, c.pieces) << "content of " << c.content.size() << " bytes";
  }
  char buf[4];
  EXPECT_EQ(getsf(buf, 4, nullptr), nullptr);
  FILE* fp = std::tmpfile();
  EXPECT_EQ(getsf(buf, 0, fp), nullptr);  // no room even for the terminator
  std::fclose(fp);
}

TEST(CutAndTr, FieldsInPlace) {
  struct Case {
    const char* line;
    int which;
    const char* field;
  };
  const Case cases[] = {
      {"dog n 3", 1, "dog"}, {"dog n 3", 2, "n"}, {"dog n 3", 3, "3"},  {"dog n 3", 4, ""},
      {"dog", 1, "dog"},     {" dog n", 1, ""},   {" dog n", 2, "dog"}, {"", 1, ""},
      {"a  b", 2, ""},       {"a  b", 3, "b"},
  };
  for (const Case& c : cases) {
    std::string s = c.line;
    char* f = cut(s.data(), c.which, ' ');
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f, c.field) << "field " << c.which << " of '" << c.line << "'";
  }
  EXPECT_EQ(cut(nullptr, 1, ' '), nullptr);

  char s[] = "hot_dog_days";
  EXPECT_EQ(tr(s, '_', ' '), 1);
  EXPECT_STREQ(s, "hot dog days");
  EXPECT_EQ(tr(nullptr, '_', ' '), 0);
}

TEST(DoGrep, WritesMatchingLemmasWithBlanks) {
  TempDir dir;
  dir.write("idx", kIndex);
  EXPECT_EQ(grep_file("dog", dir.file("idx")),
            "dog\ndog days\ndogma\nhot dog\ntop-dog-ish\nunderdog\n");
  // The string may itself hold a blank: lemmas are matched in their blank form.
  EXPECT_EQ(grep_file("dog days", dir.file("idx")), "dog days\n");
  EXPECT_EQ(grep_file("dog_days", dir.file("idx")), "");
  // Its special characters keep their meaning.
  EXPECT_EQ(grep_file("d.g", dir.file("idx")),
            "dog\ndog days\ndogma\nhot dog\ntop-dog-ish\nunderdog\n");
  EXPECT_EQ(grep_file("[wu]", dir.file("idx")), "underdog\nwatchdog s\n");
  // An empty string matches at the start of every first field, empty or not.
  EXPECT_EQ(grep_file("", dir.file("idx")),
            "\ndog\ndog days\ndogma\nhot dog\nhotdogs\ntop-dog-ish\nunderdog\nwatchdog s\n");
}

TEST(DoGrep, PatternThatDoesNotCompileGivesNothing) {
  TempDir dir;
  dir.write("idx", kIndex);
  for (const char* word : {"(", "*dog", "dog)", "[dog", "dog\\"})
    EXPECT_EQ(grep_file(word, dir.file("idx")), "") << word;
  // and the next grep runs normally
  EXPECT_EQ(grep_file("dogma", dir.file("idx")), "dogma\n");
}

TEST(DoGrep, LongLinesAreReadInPieces) {
  TempDir dir;
  // 511 characters, one dropped, then the rest of the line as a line of its own.
  std::string line = "cat " + std::string(507, 'x') + "Z" + "dog rest\n";
  dir.write("idx", line + "end n 1 0 1 0 5\n");
  EXPECT_EQ(grep_file("dog", dir.file("idx")), "dog\n");
  EXPECT_EQ(grep_file("Zdog", dir.file("idx")), "");
  // A first field longer than a piece is cut to 511 characters.
  std::string longword(600, 'q');
  dir.write("idx2", longword + " n 1 0 1 0 5\n");
  EXPECT_EQ(grep_file("q", dir.file("idx2")),
            std::string(511, 'q') + "\n" + std::string(88, 'q') + "\n");
}

TEST(DoGrep, EmptyFileAndNullArguments) {
  TempDir dir;
  dir.write("idx", "");
  EXPECT_EQ(grep_file("dog", dir.file("idx")), "");
  EXPECT_EQ(do_grep("dog", nullptr, nullptr), 0);
  FILE* out = std::tmpfile();
  EXPECT_EQ(do_grep(nullptr, nullptr, out), 0);
  std::fclose(out);
}

// The scan as a plain loop of getsf, cut, tr and searchline; the grep must
// give exactly this on any file, however it reads and filters.
std::string reference_grep(const char* word, const std::string& path) {
  std::string pattern;
  for (const char* part : {"(^", ")|(", "[ ]*$)|([- ]+", "[- ]+)"}) {
    pattern += part;
    if (std::strcmp(part, "[- ]+)") != 0) pattern += word;
  }
  regexp* prog = regcomp(pattern.c_str());
  if (prog == nullptr) return "";
  FILE* in = std::fopen(path.c_str(), "r");
  std::string out;
  char linebuf[512];
  while (getsf(linebuf, 512, in) != nullptr) {
    char* field = cut(linebuf, 1, ' ');
    tr(field, '_', ' ');
    if (searchline(field, prog)) out += std::string(field) + "\n";
  }
  std::fclose(in);
  std::free(prog);
  return out;
}

TEST(DoGrep, SameAsTheLineByLineScanOnAMixedFile) {
  std::mt19937 rng(20261220);
  const char alphabet[] = "dogsa_- xy";
  std::string content = kIndex;
  // Enough lines to fill several read blocks.
  for (int i = 0; i < 30000; ++i) {
    int len = static_cast<int>(rng() % 14);
    std::string lemma;
    for (int k = 0; k < len; ++k) lemma.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    content += lemma + " n 1 0 1 0 " + std::to_string(i) + "\n";
    if (i % 997 == 0) content += std::string(510 + rng() % 1200, 'd') + "og x\n";
    if (i == 3000) content += std::string(70000, 'o') + " dog\n";  // longer than a read block
  }
  content += std::string(512, 's') + "\n" + std::string(1024, '-') + "\n";  // then empty pieces
  content += std::string("do") + '\0' + "g_x n 1\n";  // a NUL ends the field's text
  content += "   \n\n-dog- n\nlast_dog";              // no newline at the end
  TempDir dir;
  dir.write("idx", content);
  // Plain strings; patterns whose every match begins with a text at the
  // field's start, holds one literal or one of several, or begins with one
  // of a few bytes; strings with blanks or underscores (which no field holds).
  for (const char* word :
       {"dog",  "",        "o",     "d",        "og",    "a",   "dog s", "s_a",    "s ",
        "-",    "--",      " ",     "dog-",     "-dog",  "d.g", "[ds]o", "g$",     "^",
        "x*",   "a|d",     "(",     "og\\>",    "\\<do", "^do", "^g o",  "do|og",  "xa|ay|s-",
        "d.*g", "o.*o.*s", "[xy]+", "[xy][ds]", "^[ds]", "^.o", "a_",    "g o|d_", "^(dog|dogs) ",
        "x?y",  "(s|a)+d"}) {
    std::string expected = reference_grep(word, dir.file("idx"));
    EXPECT_EQ(grep_file(word, dir.file("idx")), expected) << "word '" << word << "'";
  }
  // Lines longer than a read block, with and without a newline at the end.
  std::string endless;
  while (endless.size() < 700000) endless += "dog_x ab-dog ";
  dir.write("endless", endless);
  dir.write("long", endless + "\ndog_x n 1\n" + std::string(600000, 'd') + "og\n\ndog");
  for (const char* file : {"endless", "long"})
    for (const char* word : {"dog", "x", "g x", "b-", "^dog_x", "og|x a"})
      EXPECT_EQ(grep_file(word, dir.file(file)), reference_grep(word, dir.file(file)))
          << file << " " << word;
}

TEST(DoGrep, PollsStopsearchAfterEveryLine) {
  TempDir dir;
  dir.write("idx", "dog a\ndog b\ndog c\ndog d\n" + std::string(1100, 'e') + "\n");
  int polls = 0;
  set_stopsearch([&polls]() -> int16_t { return ++polls >= 3 ? 1 : 0; });
  EXPECT_EQ(grep_file("dog", dir.file("idx")), "dog\ndog\ndog\n");
  EXPECT_EQ(polls, 3);
  polls = -1000;
  EXPECT_EQ(grep_file("dog", dir.file("idx")), "dog\ndog\ndog\ndog\n");
  EXPECT_EQ(polls, -1000 + 4 + 3);  // four lines, and three pieces of the long one
  set_stopsearch(nullptr);
}

// Opens a small database in `dir` whose noun index holds `index`; the
// start-up's noun index stream is then that file's.
FILE* open_with_noun_index(const TempDir& dir, const std::string& index) {
  testing_support::write_minimal_database(dir.path());
  dir.write("noun.idx", index);
  if (testing_support::open_database(dir.path()) != 0) return nullptr;
  return indexfps[NOUN];
}

TEST(DoLxgrep, ScansTheIndexAndLeavesItRewound) {
  TempDir dir;
  FILE* noun = open_with_noun_index(dir, kIndex);
  ASSERT_NE(noun, nullptr);
  // Left at the end by an earlier reader: the grep starts from the top anyway.
  while (std::fgetc(noun) != EOF) {
  }
  ASSERT_TRUE(std::feof(noun));
  EXPECT_EQ(do_lxgrep("dog", NOUN, dir.file("out").c_str()), 0);
  EXPECT_EQ(read_file(dir.file("out")), "dog\ndog days\ndogma\nhot dog\ntop-dog-ish\nunderdog\n");
  EXPECT_EQ(std::ftell(noun), 0);
  EXPECT_FALSE(std::feof(noun));
  EXPECT_FALSE(std::ferror(noun));
  char line[64];
  ASSERT_NE(std::fgets(line, sizeof line, noun), nullptr);
  EXPECT_EQ(std::string(line).substr(0, 3), "  1");

  // An existing file of that name is replaced; a pattern that does not
  // compile leaves it empty, and the scan after it works.
  EXPECT_EQ(do_lxgrep("(", NOUN, dir.file("out").c_str()), 0);
  EXPECT_EQ(read_file(dir.file("out")), "");
  EXPECT_EQ(do_lxgrep("dogma", NOUN, dir.file("out").c_str()), 0);
  EXPECT_EQ(read_file(dir.file("out")), "dogma\n");
}

TEST(DoLxgrep, FailsWithoutStreamOrFile) {
  TempDir dir;
  FILE* noun = open_with_noun_index(dir, kIndex);
  ASSERT_NE(noun, nullptr);
  FILE* verb = indexfps[VERB];
  indexfps[VERB] = nullptr;  // a stream the program closed
  EXPECT_EQ(do_lxgrep("dog", VERB, dir.file("v").c_str()), 1);
  indexfps[VERB] = verb;
  EXPECT_EQ(read_file(dir.file("v")), "");  // created, nothing written
  EXPECT_EQ(do_lxgrep("dog", 0, dir.file("x").c_str()), 1);
  EXPECT_EQ(do_lxgrep("dog", 5, dir.file("x").c_str()), 1);
  EXPECT_EQ(do_lxgrep("dog", -3, dir.file("x").c_str()), 1);
  EXPECT_EQ(do_lxgrep("dog", NOUN, dir.file("no/such/dir/out").c_str()), 1);
  EXPECT_EQ(do_lxgrep("dog", NOUN, nullptr), 1);
  EXPECT_EQ(std::ftell(noun), 0);
}

TEST(DoLxgrep, EmptyIndex) {
  TempDir dir;
  ASSERT_NE(open_with_noun_index(dir, ""), nullptr);
  EXPECT_EQ(do_lxgrep("dog", NOUN, dir.file("out").c_str()), 0);
  EXPECT_EQ(read_file(dir.file("out")), "");
}

}  // namespace
