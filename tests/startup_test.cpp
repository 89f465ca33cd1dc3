// Database start-up: directory lookup, the messages for missing files, the
// name table at the head of the noun data file. Each case runs in a child
// process, since a successful start-up is kept for the life of a process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_minimal_database;

// Runs start-up in a child against `dir`; the child exits with lxinit's result
// (as the platform reports it) after checking `check` when it succeeded.
template <typename Check>
void expect_startup(const std::string& dir, int status, const std::string& stderr_regex,
                    Check check) {
  EXPECT_EXIT(
      {
        setenv("LXSEARCHDIR", dir.c_str(), 1);
        int16_t r = lxinit();
        if (r == 0 && !check()) std::exit(3);
        std::exit(r);
      },
      testing::ExitedWithCode(status), stderr_regex);
}

void expect_startup(const std::string& dir, int status, const std::string& stderr_regex) {
  expect_startup(dir, status, stderr_regex, [] { return true; });
}

TEST(StartupDeathTest, CompleteDirectoryOpensSilently) {
  TempDir t;
  write_minimal_database(t.path());
  expect_startup(t.path(), 0, "^$", [] {
    return OpenDB == 1 && lx_filename_count == 4 && std::string(lx_filenames[3]) == "noun.Tops" &&
           datafps[1] != nullptr && indexfps[4] != nullptr && sensefp != nullptr;
  });
}

TEST(StartupDeathTest, MissingSenseIndexIsSilent) {
  TempDir t;
  write_minimal_database(t.path());
  std::remove(t.file("sense.idx").c_str());
  expect_startup(t.path(), 0, "^$", [] { return sensefp == nullptr; });
}

TEST(StartupDeathTest, MissingCousinExceptionsIsReportedAndFails) {
  TempDir t;
  write_minimal_database(t.path());
  std::remove(t.file("cousin.exc").c_str());
  expect_startup(t.path(), 255, "^Error: can't open exception file\\(" + t.file("cousin.exc") + "\\)\n$");
}

TEST(StartupDeathTest, EmptyDirectoryReportsEveryFileInOrder) {
  TempDir t;
  std::string d = t.path();
  std::string expected = "^";
  for (const char* pos : {"noun", "verb", "adj", "adv"}) {
    expected += "Error: can't open datafile\\(" + d + "/" + pos + ".dat\\)\n";
    expected += "Error: can't open indexfile\\(" + d + "/" + pos + ".idx\\)\n";
  }
  expected += "Error: can't open cousin tops file\\(" + d + "/cousin.tps\\)\n";
  expected += "Error: can't open exception file\\(" + d + "/cousin.exc\\)\n";
  expect_startup(d, 255, expected + "$");
}

TEST(StartupDeathTest, MissingExceptionListFailsAfterOpeningTheRest) {
  TempDir t;
  write_minimal_database(t.path());
  std::remove(t.file("verb.exc").c_str());
  expect_startup(t.path(), 255, "Error in opening exception file\\(" + t.file("verb.exc") + "\\)");
}

TEST(StartupDeathTest, NameLinesWithAndWithoutBlanks) {
  TempDir t;
  write_minimal_database(t.path(), {"adj.all 00 extra words", "adj.pert", "adv.all\t9"});
  expect_startup(t.path(), 0, "^$", [] {
    return lx_filename_count == 3 && std::string(lx_filenames[0]) == "adj.all" &&
           std::string(lx_filenames[1]) == "adj.pert" && std::string(lx_filenames[2]) == "adv.all\t9";
  });
}

TEST(StartupDeathTest, MoreThanAHundredNamesGrowTheTable) {
  TempDir t;
  std::vector<std::string> names;
  for (int i = 0; i < 250; ++i) names.push_back("file." + std::to_string(i) + " " + std::to_string(i));
  write_minimal_database(t.path(), names);
  expect_startup(t.path(), 0, "^$", [] {
    return lx_filename_count == 250 && std::string(lx_filenames[249]) == "file.249" &&
           std::string(lx_filename(249)) == "file.249" && std::string(lx_filename(250)).empty() &&
           std::string(lx_filename(-1)).empty();
  });
}

TEST(StartupDeathTest, OverlongNameLineIsCutNotOverrun) {
  TempDir t;
  write_minimal_database(t.path(), {std::string(5000, 'x'), "second 1"});
  expect_startup(t.path(), 0, "^$", [] {
    return lx_filename_count == 2 && std::string(lx_filenames[0]).size() == 1023 &&
           std::string(lx_filenames[1]) == "second";
  });
}

TEST(StartupDeathTest, NounDataShorterThanItsNoticeGivesNoNames) {
  TempDir t;
  write_minimal_database(t.path());
  t.write("noun.dat", "too short\n");
  expect_startup(t.path(), 0, "^$", [] { return lx_filename_count == 0 && lx_filename(0)[0] == '\0'; });
}

TEST(StartupDeathTest, FileEndingBeforeFirstSynsetEndsTheList) {
  TempDir t;
  write_minimal_database(t.path());
  t.write("noun.dat", testing_support::notice_1738() + "adj.all 0\nadj.pert 1\n");
  expect_startup(t.path(), 0, "^$", [] { return lx_filename_count == 2; });
}

TEST(StartupDeathTest, SecondCallReturnsAtOnceAndReinitFollowsTheDirectory) {
  TempDir a, b;
  write_minimal_database(a.path());
  write_minimal_database(b.path(), {"only 0"});
  std::string bdir = b.path();
  expect_startup(a.path(), 0, "^$", [bdir] {
    FILE* before = datafps[1];
    if (lxinit() != 0 || datafps[1] != before) return false;  // nothing reopened
    setenv("LXSEARCHDIR", bdir.c_str(), 1);
    return re_lxinit() == 0 && lx_filename_count == 1 && std::string(lx_filenames[0]) == "only";
  });
}

TEST(StartupDeathTest, FailedStartupIsRetriedByTheNextCall) {
  TempDir t;
  std::string dir = t.path();
  EXPECT_EXIT(
      {
        setenv("LXSEARCHDIR", dir.c_str(), 1);
        if (lxinit() != -1) std::exit(3);
        write_minimal_database(dir);
        std::exit(lxinit() == 0 && OpenDB == 1 ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

TEST(StartupDeathTest, EmptySearchDirWinsOverTheDefault) {
  // An empty LXSEARCHDIR names the root directory's files, never the default.
  expect_startup("", 255, "^Error: can't open datafile\\(/noun.dat\\)\n");
}

TEST(StartupDeathTest, OverlongDirectoryFailsWithItsPath) {
  std::string dir = "/tmp/" + std::string(300, 'd');
  expect_startup(dir, 255, "Error: can't open datafile\\(/tmp/d+");
}

}  // namespace
