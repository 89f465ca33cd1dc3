// lx run as a process: usage, notice, flags, invalid options, exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testing_support::run_program;
using testing_support::RunResult;
using testing_support::TempDir;

// Runs lx as a child process on a small database of its own. GoogleTest builds a new fixture for
// each test, so the directory is written afresh each time and no test sees what another left
// behind.
class LxShell : public testing::Test {
 protected:
  void SetUp() override { testing_support::write_minimal_database(db_.path()); }

  RunResult lx(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), testing_support::lx_binary());
    // The search directory is set here for all tests of the fixture, so none of them depends on a
    // database installed on the machine or on the caller's environment.
    env.push_back("LXSEARCHDIR=" + db_.path());
    return run_program(args, env);
  }

  TempDir db_;
};

// Counts newlines, so text after the last newline does not count as a line.
int count_lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

TEST_F(LxShell, NoArgumentPrintsUsageAndExitsMinusOne) {
  RunResult r = lx({});
  // An exit status keeps only the low 8 bits, so -1 arrives as 255.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(
      r.out.rfind("\nusage: lx word [-hgla] [-n#] -searchtype [-searchtype...]\n       lx [-l]\n\n"
                  "\t-h\t\tDisplay help text\n",
                  0),
      0u);
  EXPECT_NE(r.out.find("\nsearchtype is one of the following:\n\t-ants{n|v|a|r}\t\tAntonyms\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\t-hypo{n|v}, -tree{n|v}\tHyponyms & Hyponym Tree\n"), std::string::npos);
  // The expected line is 40 characters long with its newline, so this checks that nothing follows
  // it in the usage text.
  EXPECT_EQ(r.out.substr(r.out.size() - 40), "\t-grep{n|v|a|r}\t\tList of Compound Words\n");
  // 8 fixed texts (some spanning lines) and 23 search types.
  EXPECT_EQ(count_lines(r.out), 11 + 23);
  EXPECT_EQ(r.err, "");
}

TEST_F(LxShell, LicenseAloneAndAmongOptions) {
  RunResult alone = lx({"-l"});
  EXPECT_EQ(alone.status, 0);
  ASSERT_EQ(alone.out.rfind("Lexora Release 1.5\n\n", 0), 0u);
  // The release line and the blank line after it take 20 characters; the rest must be the bare
  // notice. Among other options, as below, the notice comes without that heading.
  EXPECT_EQ(alone.out.substr(20), lxnotice);
  EXPECT_EQ(count_lines(alone.out), 2 + 29);

  RunResult among = lx({"dog", "-l"});
  EXPECT_EQ(among.status, 0);
  EXPECT_EQ(among.out, lxnotice);
}

TEST_F(LxShell, InvalidOptionsAreCountedInTheStatus) {
  // Each invalid option takes one from the status: three of them give -3, seen as 256 - 3 = 253.
  // Valid flags without a search give 0 and print nothing. In the last case the search still
  // prints its title before the bad option is reported.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"dog", "-hg"}, 255, "lx: invalid option : -hg\n"},
      {{"dog", "-ga", "-x", "-synsN"},
       253,
       "lx: invalid option : -ga\nlx: invalid option : -x\nlx: invalid option : -synsN\n"},
      {{"dog", "-g"}, 0, ""},
      {{"dog", "-h", "-a", "-n3", "-nx", "-n"}, 0, ""},
      {{"dog", "-synsn", "-bogus"},
       255,
       "Synonyms/Hypernyms (Ordered by Frequency) of noun dog\nlx: invalid option : -bogus\n"},
  };
  for (const Case& c : cases) {
    RunResult r = lx(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
}

TEST_F(LxShell, TitleUsesTheConvertedWord) {
  // The title shows the word after conversion: lower case, the blank as an underscore and the
  // `(a)` marker cut off.
  RunResult r = lx({"Hot Dog(a)", "-synsn", "-antsv", "-grepr"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Synonyms/Hypernyms (Ordered by Frequency) of noun hot_dog\n"
            "Anotnyms of verb hot_dog\n"
            "Grep of adv hot_dog\n");
}

TEST_F(LxShell, FirstArgumentIsTakenAsTheWordEvenWhenItIsAFlag) {
  // `-g` stands in the place of the word, so it is searched for and turns up in the title instead
  // of switching glosses on.
  RunResult r = lx({"-g", "-famln"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Familiarity of noun -g\n");
}

TEST_F(LxShell, OverlongWordIsCutToTheSearchStringLimit) {
  // One argument may hold at most 128 KiB on this platform.
  for (size_t len : {256u, 4096u, 100000u}) {
    // 256 is the first length over the limit and loses a single character; the others are far
    // beyond it. The capitals come back as `w` because the word is also put in lower case.
    RunResult r = lx({std::string(len, 'W'), "-synsn"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Synonyms/Hypernyms (Ordered by Frequency) of noun " + std::string(255, 'w') + "\n");
  }
}

TEST_F(LxShell, UnknownWordAloneListsNothingAndExitsZero) {
  // Without a search option lx reports on all four parts of speech in turn, even when it finds
  // nothing for any of them.
  RunResult r = lx({"zzzq"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\nNo information available for noun zzzq\n\nNo information available for verb zzzq\n"
            "\nNo information available for adj zzzq\n\nNo information available for adv zzzq\n");
}

TEST(LxStartup, MissingDatabaseExitsMinusOneWithTheLibraryMessages) {
  TempDir empty;
  RunResult r =
      run_program({testing_support::lx_binary(), "dog", "-synsn"}, {"LXSEARCHDIR=" + empty.path()});
  EXPECT_EQ(r.status, 255);
  // lx's own message goes to standard output, while the library's complaints about the files go to
  // standard error, the noun data file first.
  EXPECT_EQ(r.out, "lx: error - cannot open Lexora database\n");
  EXPECT_EQ(count_lines(r.err), 10);
  EXPECT_EQ(r.err.rfind("Error: can't open datafile(" + empty.path() + "/noun.dat)\n", 0), 0u);
}

TEST(LxStartup, BuiltTreeDefaultsToTheSampleDatabase) {
  // Without LXSEARCHDIR the program finds the sample database built beside it.
  RunResult r = run_program({testing_support::lx_binary(), "-l"}, {"LXSEARCHDIR"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Lexora Release 1.5\n", 0), 0u);
}

// Output that cannot be written is an error of its own, whatever the command
// would have exited with.
TEST(LxOutput, LostStandardOutputIsAWriteErrorWithStatus255) {
  // On Linux this device can be opened, but writes to it fail with "no space left", which is the
  // failure wanted here.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir t;
  // The four commands reach different output paths: a search, the availability summary, the notice
  // and, with no argument, the usage text.
  struct Case {
    std::string args;
  } cases[] = {{"dog -synsn"}, {"dog"}, {"-l"}, {""}};
  for (const Case& c : cases) {
    // A shell is needed for the redirections. `2>` empties the error file first, so each case
    // reads only its own message.
    std::string cmd = "LXSEARCHDIR='" + std::string(testing_support::sample_dict()) + "' '" +
                      testing_support::lx_binary() + "' " + c.args + " >/dev/full 2>'" +
                      t.file("err") + "'";
    int status = std::system(cmd.c_str());
    // `WEXITSTATUS` means something only after a normal exit, so a death by signal has to stop the
    // test first.
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), 255) << c.args;
    EXPECT_EQ(testing_support::read_file(t.file("err")),
              "lx: write error: No space left on device\n")
        << c.args;
  }
}

}  // namespace
