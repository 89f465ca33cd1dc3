// Database start-up: directory lookup, the messages for missing files, the
// name table at the head of the noun data file. Each case runs in a child
// process, since a successful start-up is kept for the life of a process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "classic/facade.h"
#include "lexora/binsearch.h"
#include "lexora/globals.h"
#include "lexora/morph.h"
#include "lexora/search.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_minimal_database;

// Runs start-up in a child against `dir`; the child exits with lxinit's result
// (as the platform reports it) after checking `check` when it succeeded.
template <typename Check>
void expect_startup(const std::string& dir, int status, const std::string& stderr_regex,
                    Check check) {
  // The death test runs this block in a child, so neither the environment change nor the open
  // database reaches the parent or the next case. Exit code 3 marks a start-up that succeeded but
  // whose check failed. An exit status keeps only the low eight bits, so a result of -1 arrives as
  // 255.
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
  // For cases where the exit status and stderr say enough. The check is not reached when start-up
  // fails, so the failing cases use this form.
  expect_startup(dir, status, stderr_regex, [] { return true; });
}

TEST(StartupDeathTest, CompleteDirectoryOpensSilently) {
  TempDir t;
  write_minimal_database(t.path());
  // The pattern "^$" matches only an empty stderr, so any warning fails the case. The check reads
  // the globals inside the child, the one process in which they were filled.
  expect_startup(t.path(), 0, "^$", [] {
    return OpenDB == 1 && lx_filename_count == 4 && std::string(lx_filenames[3]) == "noun.Tops" &&
           datafps[1] != nullptr && indexfps[4] != nullptr && sensefp != nullptr;
  });
}

// One file missing: the sense index is optional, the cousin exceptions and
// an exception list are not (the list is missed only after the rest opened).
TEST(StartupDeathTest, MissingOneFile) {
  struct Case {
    const char* file;
    int status;
    const char* message;  // what start-up writes, a pattern; @ stands for the file's path
  };
  for (const Case& c : {Case{"sense.idx", 0, "^$"},
                        Case{"cousin.exc", 255, "^Error: can't open exception file\\(@\\)\n$"},
                        Case{"verb.exc", 255, "Error in opening exception file\\(@\\)"}}) {
    SCOPED_TRACE(c.file);
    TempDir t;
    write_minimal_database(t.path());
    std::remove(t.file(c.file).c_str());
    std::string message = c.message;
    if (std::size_t at = message.find('@'); at != std::string::npos)
      message.replace(at, 1, t.file(c.file));
    expect_startup(t.path(), c.status, message, [] { return sensefp == nullptr; });
  }
}

TEST(StartupDeathTest, EmptyDirectoryReportsEveryFileInOrder) {
  TempDir t;
  std::string d = t.path();
  std::string expected = "^";
  // The order is part of what is tested: for each part of speech the data file is reported before
  // its index, and one missing file does not stop the attempts on the next.
  for (const char* pos : {"noun", "verb", "adj", "adv"}) {
    expected += "Error: can't open datafile\\(" + d + "/" + pos + ".dat\\)\n";
    expected += "Error: can't open indexfile\\(" + d + "/" + pos + ".idx\\)\n";
  }
  expected += "Error: can't open cousin tops file\\(" + d + "/cousin.tps\\)\n";
  expected += "Error: can't open exception file\\(" + d + "/cousin.exc\\)\n";
  // Anchored at both ends, the pattern leaves no room for a line about sense.idx, whose absence is
  // silent, nor for one about the exception lists such as noun.exc.
  expect_startup(d, 255, expected + "$");
}

TEST(StartupDeathTest, NameLinesWithAndWithoutBlanks) {
  TempDir t;
  write_minimal_database(t.path(), {"adj.all 00 extra words", "adj.pert", "adv.all\t9"});
  expect_startup(t.path(), 0, "^$", [] {
    return lx_filename_count == 3 && std::string(lx_filenames[0]) == "adj.all" &&
           std::string(lx_filenames[1]) == "adj.pert" &&
           std::string(lx_filenames[2]) == "adv.all\t9";
  });
}

TEST(StartupDeathTest, MoreThanAHundredNamesGrowTheTable) {
  TempDir t;
  std::vector<std::string> names;
  for (int i = 0; i < 250; ++i)
    names.push_back("file." + std::to_string(i) + " " + std::to_string(i));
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
  // The first name keeps 1023 of its 5000 characters. The remainder of that line must be skipped,
  // not read on as further names: otherwise the count would exceed 2 and entry 1 would hold more
  // of the x's instead of "second".
  expect_startup(t.path(), 0, "^$", [] {
    return lx_filename_count == 2 && std::string(lx_filenames[0]).size() == 1023 &&
           std::string(lx_filenames[1]) == "second";
  });
}

// The first synset line's offset is 16-bit, so the name list ends within the
// file's first 32767 bytes: a data file of a million name lines gives only
// the names there, without reading the rest.
TEST(StartupDeathTest, NameListEndsWhereItsOffsetCanReach) {
  TempDir t;
  write_minimal_database(t.path());
  std::string noun = testing_support::notice_1738();
  for (int i = 0; i < 1000000; ++i) noun += "f" + std::to_string(i % 10) + " 0\n";  // 5 bytes
  t.write("noun.dat", noun);
  // 32767 - 1738 leaves 31029 bytes for names, which is 6205 lines of 5 bytes and 4 bytes over.
  // Those 4 bytes form the partial last entry, so the count is 6206. The last whole line has i =
  // 6204, hence the name "f4".
  int whole = (INT16_MAX - 1738) / 5;  // 6205 lines, then part of one
  expect_startup(t.path(), 0, "^$", [whole] {
    return lx_filename_count == whole + 1 && std::string(lx_filename(whole - 1)) == "f4" &&
           datastart == INT16_MAX;
  });
}

TEST(StartupDeathTest, NounDataShorterThanItsNoticeGivesNoNames) {
  TempDir t;
  write_minimal_database(t.path());
  t.write("noun.dat", "too short\n");
  expect_startup(t.path(), 0, "^$",
                 [] { return lx_filename_count == 0 && lx_filename(0)[0] == '\0'; });
}

TEST(StartupDeathTest, FileEndingBeforeFirstSynsetEndsTheList) {
  TempDir t;
  write_minimal_database(t.path());
  // No synset line follows the two names, so the end of the file has to close the list.
  t.write("noun.dat", testing_support::notice_1738() + "adj.all 0\nadj.pert 1\n");
  expect_startup(t.path(), 0, "^$", [] { return lx_filename_count == 2; });
}

TEST(StartupDeathTest, SecondCallReturnsAtOnceAndReinitFollowsTheDirectory) {
  TempDir a, b;
  write_minimal_database(a.path());
  write_minimal_database(b.path(), {"only 0"});
  std::string bdir = b.path();
  expect_startup(a.path(), 0, "^$", [bdir] {
    // An unchanged stream pointer shows that the second lxinit kept the open files. After that the
    // variable names the other directory, and re_lxinit must read it afresh: the single name
    // "only" can come from there alone.
    FILE* before = datafps[1];
    if (lxinit() != 0 || datafps[1] != before) return false;  // nothing reopened
    setenv("LXSEARCHDIR", bdir.c_str(), 1);
    return re_lxinit() == 0 && lx_filename_count == 1 && std::string(lx_filenames[0]) == "only";
  });
}

TEST(StartupDeathTest, FailedStartupIsRetriedByTheNextCall) {
  TempDir t;
  std::string dir = t.path();
  // Written out because expect_startup would exit with the first call's result. Code 3 means the
  // first call did not fail on the empty directory, 4 that the retry did not open the files
  // written in between. The empty pattern accepts any stderr, since the first call prints its
  // errors.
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
  // The directory name is 305 characters long. The pattern asks for its beginning only and leaves
  // open how much of the path is printed.
  expect_startup(dir, 255, "Error: can't open datafile\\(/tmp/d+");
}

// What takes the place of a database file: nothing of it may block start-up,
// be read as data or grow memory; start-up names the file and the reason.
enum class Stand { kFifo, kZero, kUrandom, kDirectory, kSparse3GiB };

// The regular file must go first, because mkfifo, symlink and mkdir all fail on a path that
// exists. The ASSERT macros return from the function they stand in, which therefore has to return
// void.
void put_in_place(const std::string& path, Stand stand) {
  std::remove(path.c_str());
  switch (stand) {
    case Stand::kFifo:
      // Nothing ever opens the other end, so a plain blocking open for reading would wait forever.
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Stand::kZero:
      // The device never ends and never yields a newline, so reading a line from it would not
      // finish.
      ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
      break;
    case Stand::kUrandom:
      ASSERT_EQ(symlink("/dev/urandom", path.c_str()), 0);
      break;
    case Stand::kDirectory:
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      break;
    case Stand::kSparse3GiB: {
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      // 3 << 30 is 3221225472 bytes, beyond a signed 32-bit offset. The off_t operand keeps the
      // shift from overflowing int, and the file has that length without its data being written.
      ASSERT_EQ(ftruncate(fd, off_t{3} << 30), 0);
      close(fd);
      break;
    }
  }
}

// Lets paths and messages stand literally in a pattern: "a.b(c)" becomes "a\.b\(c\)". Other
// characters, newlines included, pass unchanged.
std::string regex_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

TEST(StartupDeathTest, SpecialFilesAreRefusedPromptlyWithTheirReason) {
  struct Case {
    const char* file;
    Stand stand;
    int status;           // lxinit's result as the platform reports it
    const char* message;  // start of the line, before "(PATH)"
    const char* reason;
    const char* end;  // what closes the message
  };
  const char* const kDat = "Error: can't open datafile";
  const char* const kIdx = "Error: can't open indexfile";
  const char* const kExc = "Error in opening exception file";
  const char* const kSpecial = "not a regular file";
  const Case cases[] = {
      {"noun.dat", Stand::kFifo, 255, kDat, kSpecial, "\n"},
      {"noun.idx", Stand::kFifo, 255, kIdx, kSpecial, "\n"},
      {"verb.dat", Stand::kFifo, 255, kDat, kSpecial, "\n"},
      {"verb.idx", Stand::kFifo, 255, kIdx, kSpecial, "\n"},
      {"adj.dat", Stand::kFifo, 255, kDat, kSpecial, "\n"},
      {"adj.idx", Stand::kFifo, 255, kIdx, kSpecial, "\n"},
      {"adv.dat", Stand::kFifo, 255, kDat, kSpecial, "\n"},
      {"adv.idx", Stand::kFifo, 255, kIdx, kSpecial, "\n"},
      {"sense.idx", Stand::kFifo, 0, "Error: can't open sense index file", kSpecial, "\n"},
      {"cousin.tps", Stand::kFifo, 255, "Error: can't open cousin tops file", kSpecial, "\n"},
      {"cousin.exc", Stand::kFifo, 255, "Error: can't open exception file", kSpecial, "\n"},
      {"noun.exc", Stand::kFifo, 255, kExc, kSpecial, "\n\n"},
      {"verb.exc", Stand::kFifo, 255, kExc, kSpecial, "\n\n"},
      {"adj.exc", Stand::kFifo, 255, kExc, kSpecial, "\n\n"},
      {"adv.exc", Stand::kFifo, 255, kExc, kSpecial, "\n\n"},
      {"noun.idx", Stand::kZero, 255, kIdx, kSpecial, "\n"},
      {"noun.idx", Stand::kUrandom, 255, kIdx, kSpecial, "\n"},
      {"noun.exc", Stand::kZero, 255, kExc, kSpecial, "\n\n"},
      {"noun.exc", Stand::kUrandom, 255, kExc, kSpecial, "\n\n"},
      {"noun.dat", Stand::kZero, 255, kDat, kSpecial, "\n"},
      {"noun.dat", Stand::kUrandom, 255, kDat, kSpecial, "\n"},
      {"cousin.tps", Stand::kZero, 255, "Error: can't open cousin tops file", kSpecial, "\n"},
      {"cousin.tps", Stand::kUrandom, 255, "Error: can't open cousin tops file", kSpecial, "\n"},
      {"noun.idx", Stand::kDirectory, 255, kIdx, "is a directory", "\n"},
      {"noun.idx", Stand::kSparse3GiB, 255, kIdx, "file too large", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as case " + std::to_string(&c - cases));
    TempDir t;
    write_minimal_database(t.path());
    put_in_place(t.file(c.file), c.stand);
    std::string dir = t.path();
    // A blocked open or an endless read ends the child by its alarm.
    EXPECT_EXIT(
        {
          alarm(10);
          setenv("LXSEARCHDIR", dir.c_str(), 1);
          std::exit(lxinit());
        },
        testing::ExitedWithCode(c.status),
        "^" + regex_escape(std::string(c.message) + "(" + t.file(c.file) + "): " + c.reason) +
            "[^\n]*" + regex_escape(c.end) + "$");
  }
}

// Streams closed by closefps are files not open to every search, until the
// database is opened again; the exception lists are the morphology's and stay.
TEST(StartupDeathTest, ClosedStreamsAreFilesNotOpenUntilReopened) {
  TempDir t;
  write_minimal_database(t.path());
  t.write("noun.idx", "geese n 1 0 1 0 00001781\ngoose n 1 0 1 0 00001781\n");
  t.write("noun.exc", "geese goose\n");
  expect_startup(
      t.path(), 0, "^Error: noun indexfile not open\nError: noun datafile not open\n$", [] {
        if (in_lx("goose", NOUN) == 0 || datastart != 1781) return false;
        SynsetPtr s = read_synset(NOUN, datastart, "thing");
        if (s == nullptr) return false;
        free_synset(s);
        closefps();
        bool closed = indexfps[NOUN] == nullptr && datafps[NOUN] == nullptr && sensefp == nullptr &&
                      in_lx("goose", NOUN) == 0 && index_lookup("goose", NOUN) == nullptr &&
                      read_synset(NOUN, datastart, "thing") == nullptr;
        const char* base = morphstr("geese", NOUN);
        bool morph = base != nullptr && std::string(base) == "goose";
        return closed && morph && re_lxinit() == 0 && in_lx("goose", NOUN) != 0 &&
               bin_search("geese", indexfps[NOUN]) != nullptr;
      });
}

// Start-up resolves the directory once: a directory exchanged for another
// after start-up leaves the process reading the version it opened, until it
// starts up again.
TEST(StartupDeathTest, SwappedDirectoryKeepsTheVersionOpened) {
  TempDir t;
  // Both directories lie under one parent, since a rename cannot cross file systems.
  std::string db = t.file("db"), next = t.file("db.new");
  write_minimal_database(db);
  write_minimal_database(next, {"other 0"});
  // Gives each directory an index with a single lemma of its own, so a search tells which version
  // is being read. The name tables differ as well: "adj.all" comes first in one, "other" in the
  // next.
  for (const auto& [dir, lemma] : {std::pair{db, "old"}, std::pair{next, "new"}}) {
    std::FILE* f = std::fopen((dir + "/noun.idx").c_str(), "w");
    std::fprintf(f, "%s n 1 0 1 0 00001800\n", lemma);
    std::fclose(f);
  }
  expect_startup(db, 0, "^$", [db, next] {
    // Swaps the two names in one step, so `db` leads to the new files from here on while
    // start-up's streams stay open.
    if (renameat2(AT_FDCWD, next.c_str(), AT_FDCWD, db.c_str(), RENAME_EXCHANGE) != 0) return false;
    // Also what start-up opens after the swap (as the morphology does).
    std::FILE* later = lx_open_db_stream("noun.idx", nullptr);
    // Streams opened earlier would survive the rename in any case. The telling part is `later`:
    // opened by name after the swap, it must still find "old", so the lookup cannot go through the
    // path again.
    bool old_seen = bin_search("old", indexfps[NOUN]) != nullptr &&
                    bin_search("new", indexfps[NOUN]) == nullptr &&
                    std::string(lx_filename(0)) == "adj.all" && later != nullptr &&
                    bin_search("old", later) != nullptr;
    if (later != nullptr) std::fclose(later);
    return old_seen && re_lxinit() == 0 && bin_search("new", indexfps[NOUN]) != nullptr &&
           std::string(lx_filename(0)) == "other";
  });
}

}  // namespace
