// The familiarity search and the grep search, run through the search driver
// on small databases whose index files are written by the tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lexora/globals.h"
#include "lexora/search.h"
#include "support/test_support.h"

namespace {

using testing_support::read_file;
using testing_support::run_program;
using testing_support::TempDir;

// A database compiled from an empty source, with hand-written index files.
class Database {
 public:
  // Builds a full set of database files from an empty source, then overwrites two index files
  // before opening, so noun and adjective searches see only the lines given. The result of opening
  // is kept in ok_ because ASSERT macros can't be used in a constructor; tests check ok() first.
  Database(const std::vector<std::string>& noun_lines,
           const std::vector<std::string>& adj_lines = {}) {
    dir_.write("src/README", "empty\n");
    testing_support::RunResult r =
        run_program({testing_support::lxdb_binary(), "build", dir_.file("src"), dir_.file("db")});
    EXPECT_EQ(r.status, 0) << r.err;
    write_index("noun.idx", noun_lines);
    write_index("adj.idx", adj_lines);
    ok_ = testing_support::open_database(dir_.file("db")) == 0;
  }
  // Runs before dir_ is destroyed, so the global database has moved to the sample files by the
  // time the directory goes, and later tests find a database open.
  ~Database() { testing_support::open_database(testing_support::sample_dict()); }
  bool ok() const { return ok_; }
  std::string path() const { return dir_.file("db"); }

 private:
  // Takes a copy to sort, so tests may list entries in any order while reports come out in byte
  // order. No lines give an empty file.
  void write_index(const std::string& name, std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    std::string content;
    for (const std::string& l : lines) content += l + "\n";
    dir_.write("db/" + name, content);
  }
  TempDir dir_;
  bool ok_ = false;
};

std::string entry(const std::string& lemma, int sense_cnt) {
  return lemma + " n " + std::to_string(sense_cnt) + " 0 1 0";
}

TEST(Familiarity, CategoryAtEachBoundary) {
  struct Case {
    const char* lemma;
    int count;
    const char* category;
  };
  // The rows sit on both edges of the wider bands: 3 and 4, 5 and 8, 9 and 16, 17 and 32, then 33
  // upwards. A comparison off by one would change at least one category.
  const Case cases[] = {
      {"ba", 0, "extremely rare"},
      {"be", 1, "very rare"},
      {"bi", 2, "rare"},
      {"bo", 3, "uncommon"},
      {"bu", 4, "uncommon"},
      {"ca", 5, "common"},
      {"ce", 8, "common"},
      {"ci", 9, "familiar"},
      {"co", 16, "familiar"},
      {"cu", 17, "very familiar"},
      {"da", 32, "very familiar"},
      {"de", 33, "extremely familiar"},
      {"di", 400, "extremely familiar"},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(entry(c.lemma, c.count));
  Database db(lines);
  ASSERT_TRUE(db.ok());
  for (const Case& c : cases) {
    std::string expected = std::string(c.lemma) + " used as a noun is " + c.category +
                           " (polysemy count = " + std::to_string(c.count) + ")\n";
    EXPECT_EQ(findtheinfo(c.lemma, NOUN, SEARCH_FAMILIARITY, 0), expected);
  }
  // A missing word gives no text, unlike a listed word with a count of 0, which is "extremely
  // rare".
  EXPECT_STREQ(findtheinfo("absent", NOUN, SEARCH_FAMILIARITY, 0), "");
}

TEST(Familiarity, CollocationSatelliteAndLongLemma) {
  std::string long_lemma(250, 'q');
  // The adjective line is written out because entry() always puts n. Its s must still be reported
  // as an adjective.
  Database db({entry("sea_breeze", 2), entry(long_lemma, 1)}, {"pale s 6 0 1 0"});
  ASSERT_TRUE(db.ok());
  EXPECT_STREQ(findtheinfo("sea_breeze", NOUN, SEARCH_FAMILIARITY, 0),
               "sea breeze used as a noun is rare (polysemy count = 2)\n");
  EXPECT_STREQ(findtheinfo("pale", ADJ, SEARCH_FAMILIARITY, 0),
               "pale used as an adjective is common (polysemy count = 6)\n");
  // The line is cut to 255 characters, and still ends the line.
  std::string full = long_lemma + " used as a noun is very rare (polysemy count = 1)\n";
  EXPECT_EQ(findtheinfo(long_lemma.c_str(), NOUN, SEARCH_FAMILIARITY, 0),
            full.substr(0, 254) + "\n");
}

// The string dog matches at the start or the end of a word, with blanks and hyphens as word
// breaks, so underdog is reported and hotdogs is not. The last two lemmas are longer than one
// report line can show.
const std::vector<std::string> kGrepIndex = {
    entry("dog", 3),
    entry("dog_days", 1),
    entry("dogma", 1),
    entry("hot_dog", 2),
    entry("hotdogs", 1),
    entry("top-dog-ish", 1),
    entry("underdog", 1),
    entry("zebra", 1),
    entry("dog" + std::string(300, 'x'), 1),
    entry(std::string(255, 'q'), 1),
};
// A report line holds 255 characters including its tab and newline, which leaves 253 for the
// lemma: dog and 250 of the 300 x.
const std::string kDogReport = "\tdog\n\tdog days\n\tdogma\n\t" + ("dog" + std::string(250, 'x')) +
                               "\n\thot dog\n\ttop-dog-ish\n\tunderdog\n";

TEST(Grep, ReportIsAColumnOfLemmas) {
  Database db(kGrepIndex);
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(findtheinfo("dog", NOUN, SEARCH_GREP, 0), kDogReport);
  // Underscores in the search string are blanks for the match.
  EXPECT_STREQ(findtheinfo("dog_days", NOUN, SEARCH_GREP, 0), "\tdog days\n");
  EXPECT_STREQ(findtheinfo("cat", NOUN, SEARCH_GREP, 0), "");
  // A string whose pattern does not compile: an empty report, and the next
  // search works.
  EXPECT_STREQ(findtheinfo("dog(", NOUN, SEARCH_GREP, 0), "");
  EXPECT_STREQ(findtheinfo("+", NOUN, SEARCH_GREP, 0), "");
  EXPECT_STREQ(findtheinfo("zebra", NOUN, SEARCH_GREP, 0), "\tzebra\n");
  // After the scan, lookups in the same index still work.
  EXPECT_STREQ(findtheinfo("zebra", NOUN, SEARCH_FAMILIARITY, 0),
               "zebra used as a noun is very rare (polysemy count = 1)\n");
  // A search string is cut to 255 characters.
  EXPECT_EQ(findtheinfo(std::string(300, 'q').c_str(), NOUN, SEARCH_GREP, 0),
            "\t" + std::string(253, 'q') + "\n");
  // An index that is empty.
  EXPECT_STREQ(findtheinfo("dog", ADJ, SEARCH_GREP, 0), "");
}

TEST(Grep, AbandonedAndOverflowingSearches) {
  std::vector<std::string> lines;
  // Starting at 100000 keeps the numbers six digits wide. Each report line takes 11 bytes, so 5000
  // matches need 55000, past the 32768 ceiling.
  for (int i = 0; i < 5000; ++i) lines.push_back(entry("gen" + std::to_string(100000 + i), 1));
  Database db(lines);
  ASSERT_TRUE(db.ok());
  EXPECT_STREQ(findtheinfo("gen", NOUN, SEARCH_GREP, 0),
               "Search too large.  Narrow search and try again\n");
  int polls = 0;
  testing_support::set_stopsearch([&polls]() -> int16_t {
    // Nine polls let the scan go on and the tenth stops it. The count of exactly 10 afterwards
    // shows that the search does not poll again once told to stop.
    if (++polls < 10) return 0;
    abortsearch = 1;
    return 1;
  });
  EXPECT_STREQ(findtheinfo("gen", NOUN, SEARCH_GREP, 0), "Search Aborted...");
  EXPECT_EQ(polls, 10);
  // The callback refers to the local variable polls, so it must be removed before the test
  // returns.
  testing_support::set_stopsearch(nullptr);
  EXPECT_STREQ(findtheinfo("gen104999", NOUN, SEARCH_GREP, 0), "\tgen104999\n");
}

// Runs `fn` with the current directory set to `dir`.
template <typename Fn>
void in_directory(const std::string& dir, Fn fn) {
  // The current directory belongs to the whole process, and fn must return normally for the old
  // one to come back.
  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  fn();
  std::filesystem::current_path(saved);
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Grep, LeavesTheCurrentDirectoryAlone) {
  Database db(kGrepIndex);
  ASSERT_TRUE(db.ok());
  TempDir cwd;
  // A file of this name that is already there must neither change nor affect the report, and the
  // search must leave no file of its own.
  cwd.write("lxgrep.tmp", "stale\n");
  in_directory(cwd.path(), [] { EXPECT_EQ(findtheinfo("dog", NOUN, SEARCH_GREP, 0), kDogReport); });
  EXPECT_EQ(read_file(cwd.file("lxgrep.tmp")), "stale\n");
  EXPECT_EQ(names_in(cwd.path()), std::vector<std::string>{"lxgrep.tmp"});

  // A directory the user cannot write to.
  TempDir locked;
  ASSERT_EQ(chmod(locked.path().c_str(), 0555), 0);
  in_directory(locked.path(),
               [] { EXPECT_EQ(findtheinfo("dog", NOUN, SEARCH_GREP, 0), kDogReport); });
  chmod(locked.path().c_str(), 0755);
  EXPECT_TRUE(names_in(locked.path()).empty());
}

TEST(Grep, TwoProgramsInOneDirectoryWithAStaleFile) {
  Database db(kGrepIndex);
  ASSERT_TRUE(db.ok());
  TempDir cwd;
  cwd.write("lxgrep.tmp", "stale\n");
  std::string lx = testing_support::lx_binary();
  // Runs one copy in the background and one in front. The status of the second is saved in s at
  // once, because wait replaces $?.
  std::string script = "cd '" + cwd.path() + "' || exit 9; '" + lx + "' dog -grepn > one & '" + lx +
                       "' dog -grepn > two; s=$?; wait $! && exit $s";
  testing_support::RunResult r =
      run_program({"/bin/sh", "-c", script}, {"LXSEARCHDIR=" + db.path()});
  EXPECT_EQ(r.err, "");
  std::string one = read_file(cwd.file("one"));
  EXPECT_NE(one.find(kDogReport), std::string::npos) << one;
  EXPECT_EQ(read_file(cwd.file("two")), one);
  EXPECT_EQ(read_file(cwd.file("lxgrep.tmp")), "stale\n");
  EXPECT_EQ(names_in(cwd.path()), (std::vector<std::string>{"lxgrep.tmp", "one", "two"}));
}

// Stops at end of file, which comes only when every copy of the pipe's write end is closed, or on
// a read error.
std::string read_all(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

TEST(Grep, TwoProcessesInOneDirectoryBothGetFullResults) {
  // A large index, so that the two scans overlap.
  std::vector<std::string> lines;
  std::string expected;
  for (int i = 0; i < 40000; ++i) {
    // Every 40th entry matches, giving 1000 report lines of 15 bytes; these 15000 bytes stay under
    // the 32768 ceiling.
    std::string lemma = "gen" + std::to_string(100000 + i) + (i % 40 == 0 ? "-dog" : "");
    lines.push_back(entry(lemma, 1));
  }
  std::sort(lines.begin(), lines.end());
  for (const std::string& l : lines)
    if (l.find("-dog ") != std::string::npos) expected += "\t" + l.substr(0, l.find(' ')) + "\n";
  Database db(lines);
  ASSERT_TRUE(db.ok());
  TempDir cwd;

  // Acts as a starting gate: each child blocks on reading one byte until the parent writes two.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  struct Child {
    pid_t pid;
    int out;
  };
  std::vector<Child> children;
  for (int k = 0; k < 2; ++k) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(out[0]);
      close(start[1]);
      // Streams of its own, as a separate program would have.
      if (testing_support::open_database(db.path()) != 0) _exit(4);
      char go;
      if (chdir(cwd.path().c_str()) != 0 || read(start[0], &go, 1) != 1) _exit(2);
      const char* report = findtheinfo("dog", NOUN, SEARCH_GREP, 0);
      size_t len = std::char_traits<char>::length(report);
      // _exit ends the child without running the destructors of db and cwd, whose directories the
      // parent and the other child still use. The different codes tell which step failed.
      _exit(write(out[1], report, len) == static_cast<ssize_t>(len) ? 0 : 3);
    }
    // Closed before the next fork, so the second child does not inherit it and read_all can reach
    // end of file.
    close(out[1]);
    children.push_back({pid, out[0]});
  }
  close(start[0]);
  ASSERT_EQ(write(start[1], "gg", 2), 2);  // both start together
  close(start[1]);
  for (const Child& c : children) {
    // Read before waiting, since a child blocked on a full pipe would never exit.
    std::string report = read_all(c.out);
    close(c.out);
    int status = 0;
    ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(report, expected);
  }
  EXPECT_TRUE(names_in(cwd.path()).empty());
}

}  // namespace
