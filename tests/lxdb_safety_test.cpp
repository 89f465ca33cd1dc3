// The database tool never loses data or reports a failure as success: read
// errors of the sources, what it agrees to replace, how it puts a database in
// place, interrupted runs, and output that cannot be written.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using testing_support::lxdb_binary;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::TempDir;

namespace {

// The smallest lexicon the tests use: one synset, whose index line later tests find by searching
// for "being n 1 " after a newline.
const char* const kLexicon = "being.n.01: being\n    gloss: anything that lives\n";

// Works only if the other program sits in the same directory as the lxdb binary.
std::string sibling_program(const std::string& name) {
  return fs::path(lxdb_binary()).parent_path() / name;
}

// Directory iteration has no defined order, so the names are sorted to compare equal to a literal
// list. Dot files are included, which is how leftover temporaries show up.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// The newline put in front lets the first line match as well. A last line without its newline does
// not: in "a\nb" the line "a" is found but "b" is not.
bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// A pid that no process has any more.
pid_t dead_pid() {
  // The child exits at once and waitpid reaps it. Without the reaping it would stay a zombie, and
  // its pid would still count as existing.
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A database built from a good source, then a build from a source damaged by
// `damage`: the build fails with the expected line and the database stays.
struct ReadFailure {
  const char* name;
  // Runs after the good build, so a database already exists when the source turns bad.
  std::function<void(const TempDir& src)> damage;
  std::string error;  // after "<src>/"; "@SRC@" alone: the directory itself
};

// Each case gets fresh directories, a good build, then the damage and a second build. That build
// must exit with 1, print the exact error line, and leave both the index and the directory around
// the database as they were.
TEST(LxdbSources, ReadFailuresFailTheBuildAndLeaveTheDatabaseAlone) {
  // In the first case /proc/self/mem opens without trouble, but reading at offset 0 fails because
  // nothing is mapped there, so the error comes from the read and not from the open.
  std::vector<ReadFailure> cases = {
      {"file whose read fails midway",
       [](const TempDir& s) { fs::create_symlink("/proc/self/mem", s.file("noun.animal")); },
       "noun.animal: cannot read: Input/output error"},
      {"device as a source",
       [](const TempDir& s) { fs::create_symlink("/dev/zero", s.file("noun.animal")); },
       "noun.animal: cannot read: not a regular file"},
      {"FIFO as a source",
       [](const TempDir& s) { ASSERT_EQ(mkfifo(s.file("noun.animal").c_str(), 0644), 0); },
       "noun.animal: cannot read: not a regular file"},
      {"symlink loop",
       [](const TempDir& s) {
         // The two links point at each other, so resolving either one never reaches a file.
         fs::create_symlink("noun.plant", s.file("noun.animal"));
         fs::create_symlink("noun.animal", s.file("noun.plant"));
       },
       "noun.animal: cannot read: Too many levels of symbolic links"},
      {"dangling symlink",
       [](const TempDir& s) { fs::create_symlink("gone", s.file("noun.animal")); },
       "noun.animal: cannot read: No such file or directory"},
      {"line past every format limit, in a file of 4 GiB",
       [](const TempDir& s) {
         int fd = open(s.file("noun.animal").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         ASSERT_GE(fd, 0);
         // The size is 4 * 2^30 = 4294967296 bytes; shifting an off_t keeps that from overflowing
         // an int. The hole reads as zero bytes with no newline, so the whole file is a single
         // line.
         ASSERT_EQ(ftruncate(fd, off_t{4} << 30), 0);  // sparse: no disk used
         close(fd);
       },
       "noun.animal:1: line longer than 15359 bytes"},
      {"source directory that loops",
       [](const TempDir& s) {
         // The real directory moves aside and a link that names itself takes its place. The target
         // is relative to the link's own parent, so it resolves to itself again and again.
         fs::rename(s.path(), s.path() + ".real");
         fs::create_symlink(fs::path(s.path()).filename(), s.path());
       },
       "@SRC@: cannot read: Too many levels of symbolic links"},
  };
  // Root ignores permission bits and would read the directory anyway, so this case is added only
  // for other users.
  if (geteuid() != 0)
    cases.push_back({"unreadable source directory",
                     [](const TempDir& s) { fs::permissions(s.path(), fs::perms::none); },
                     "@SRC@: cannot read: Permission denied"});
  for (const ReadFailure& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir src, out;
    src.write("noun.Tops", kLexicon);
    std::string db = out.file("db");
    ASSERT_EQ(run_program({lxdb_binary(), "build", src.path(), db}).status, 0);
    std::string before = read_file(db + "/noun.idx");
    c.damage(src);
    // A build that read these sources without checking their type could hang here: opening a FIFO
    // with no writer blocks, and /dev/zero never ends.
    auto r = run_program({lxdb_binary(), "build", src.path(), db}, {}, 20);
    // "@SRC@" is five characters, so substr(5) leaves ": cannot read: ..." to follow the bare
    // directory path. Other errors are placed below the source directory.
    std::string expected =
        c.error.rfind("@SRC@", 0) == 0 ? src.path() + c.error.substr(5) : src.file(c.error);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has_line(r.err, expected)) << "expected: " << expected << "\ngot:\n" << r.err;
    EXPECT_EQ(read_file(db + "/noun.idx"), before);
    // The database must be the only entry left, so a failed build may not leave a temporary
    // directory beside it.
    EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"db"});
    std::error_code ec;
    // Gives the owner access again so that the directory can be listed and removed. A link is left
    // out because permissions() would follow it into the loop.
    if (!fs::is_symlink(src.path()))
      fs::permissions(src.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The link has to go first, since a directory cannot be renamed over a symlink. Errors are
    // ignored because this only tidies up.
    if (fs::is_symlink(src.path())) {
      fs::remove(src.path(), ec);
      fs::rename(src.path() + ".real", src.path(), ec);
    }
  }
}

// --- what a build may replace ------------------------------------------------------

struct Destination {
  const char* name;
  // Gets a path that does not exist yet and creates there whatever the build will meet.
  std::function<void(const std::string& out)> make;
  bool replaced;
  // Names relative to the destination; empty when it is a plain file with nothing below it.
  std::vector<std::string> kept;  // files that must survive a refusal
};

// One name that belongs to a database is not enough to allow replacement, and one foreign entry is
// enough to forbid it. A stamp is not required when the directory is empty or holds nothing but
// database files.
TEST(LxdbReplace, OnlyADatabaseThatLxdbMadeOrOneOfDatabaseFilesIsReplaced) {
  TempDir src;
  src.write("noun.Tops", kLexicon);
  const std::vector<Destination> cases = {
      {"home directory holding an index file",
       [](const std::string& o) {
         // Creates the destination and its subdirectory in one call. The empty noun.idx is the
         // only thing here that resembles a database.
         fs::create_directories(o + "/docs");
         std::ofstream(o + "/thesis.txt") << "x";
         std::ofstream(o + "/noun.idx");
       },
       false,
       {"docs", "noun.idx", "thesis.txt"}},
      {"one foreign file among database files",
       [](const std::string& o) {
         // Two of the three names are database files; "notes" alone must cause the refusal.
         fs::create_directories(o);
         for (const char* f : {"noun.dat", "noun.idx", "notes"}) std::ofstream(o + "/" + f) << "x";
       },
       false,
       {"noun.dat", "noun.idx", "notes"}},
      {"a directory named like a database file",
       [](const std::string& o) { fs::create_directories(o + "/noun.dat"); },
       false,
       {"noun.dat"}},
      {"a regular file", [](const std::string& o) { std::ofstream(o) << "x"; }, false, {}},
      {"nothing but database files, no stamp",
       [](const std::string& o) {
         fs::create_directories(o);
         for (const char* f : {"noun.dat", "noun.idx", "sense.idx", "cousin.exc"})
           std::ofstream(o + "/" + f) << "old";
       },
       true,
       {}},
      {"an empty directory", [](const std::string& o) { fs::create_directories(o); }, true, {}},
  };
  for (const Destination& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir out;
    std::string db = out.file("home");
    c.make(db);
    auto r = run_program({lxdb_binary(), "build", src.path(), db});
    if (c.replaced) {
      EXPECT_EQ(r.status, 0) << r.err;
      // The file held "old" or was absent before, so finding the entry shows that new content was
      // put in place.
      EXPECT_NE(read_file(db + "/noun.idx").find("\nbeing n 1 "), std::string::npos);
      EXPECT_TRUE(fs::exists(db + "/.lxdb-stamp"));
      continue;
    }
    EXPECT_EQ(r.status, 1);
    // A refusal has to name the destination it would not touch.
    EXPECT_NE(r.err.find(db + ": "), std::string::npos) << r.err;
    for (const std::string& f : c.kept) EXPECT_TRUE(fs::exists(db + "/" + f)) << f;
    if (fs::exists(db + "/thesis.txt")) {
      EXPECT_EQ(read_file(db + "/thesis.txt"), "x");
    }
  }
}

// Building through a link must replace what the link points to, keeping the link and its relative
// target unchanged.
TEST(LxdbReplace, AStampedDatabaseIsReplacedAndALinkToItStaysALink) {
  TempDir src, out;
  src.write("noun.Tops", kLexicon);
  std::string real = out.file("real-v1"), link = out.file("current");
  ASSERT_EQ(run_program({lxdb_binary(), "build", src.path(), real}).status, 0);
  fs::create_symlink("real-v1", link);
  src.write("noun.Tops", "fox.n.01: fox\n    gloss: a red hunter\n");
  auto r = run_program({lxdb_binary(), "build", src.path(), link});
  ASSERT_EQ(r.status, 0) << r.err;
  // Fatal on failure, because read_symlink throws when the path is not a link.
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "real-v1");
  EXPECT_NE(read_file(link + "/noun.idx").find("\nfox n 1 "), std::string::npos);
  // The old word must be gone, which shows the new version replaced the old one instead of being
  // merged with it.
  EXPECT_EQ(read_file(link + "/noun.idx").find("\nbeing "), std::string::npos);
}

TEST(LxdbReplace, AReaderHoldingTheOldDirectoryCanStillOpenItsFiles) {
  // A reader resolves the directory once and opens its files relative to it;
  // rebuilds in between must not empty the version it holds.
  TempDir src, out;
  src.write("noun.Tops", kLexicon);
  std::string db = out.file("db");
  ASSERT_EQ(run_program({lxdb_binary(), "build", src.path(), db}).status, 0);
  std::string before = read_file(db + "/noun.idx");
  // The descriptor refers to the directory itself and not to its path, so it keeps pointing at the
  // first version after another one takes the name "db".
  int dirfd = open(db.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dirfd, 0);
  src.write("noun.Tops", "fox.n.01: fox\n    gloss: a red hunter\n");
  // Two rebuilds leave the held version two steps behind, so keeping only the one replaced last
  // would not be enough.
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(run_program({lxdb_binary(), "build", src.path(), db}).status, 0);
  EXPECT_NE(read_file(db + "/noun.idx"), before);
  // Opened relative to the descriptor; going through the path would reach the newest version
  // instead.
  int fd = openat(dirfd, "noun.idx", O_RDONLY);
  EXPECT_GE(fd, 0) << "the version a reader resolved was removed";
  std::string held;
  char buf[4096];
  for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
    held.append(buf, static_cast<std::size_t>(n));
  EXPECT_EQ(held, before);
  if (fd >= 0) close(fd);
  close(dirfd);
}

// --- interrupted and stale runs ---------------------------------------------------

TEST(LxdbInterrupt, StaleTemporariesOfDeadRunsAreRemovedAndLiveOnesKept) {
  // A replaced version (".old") stays some seconds after it was put aside,
  // for readers still opening its files; a dead run's ".new" goes at once.
  TempDir src, out;
  src.write("noun.Tops", kLexicon);
  // The test's own pid serves as the live one, since this process is certainly running during the
  // build.
  std::string dead = std::to_string(dead_pid()), live = std::to_string(getpid());
  // The names carry the database name and the pid of the run that made them. The last one belongs
  // to a database called "other", so building "db" must leave it alone even though its pid is
  // dead.
  const std::string gone_new = ".db.lxdb-" + dead + ".new", gone_old = ".db.lxdb-" + dead + ".old",
                    fresh_old = ".db.lxdb-" + std::to_string(dead_pid()) + ".old",
                    live_new = ".db.lxdb-" + live + ".new", other = ".other.lxdb-" + dead + ".new";
  for (const std::string& name : {gone_new, gone_old, fresh_old, live_new, other}) {
    fs::create_directories(out.file(name));
    std::ofstream(out.file(name) + "/noun.dat") << "partial";
  }
  // Must come after the files are written, because creating an entry updates the directory's
  // modification time. One minute is past the grace period, while fresh_old keeps its current
  // time.
  fs::last_write_time(out.file(gone_old),
                      fs::file_time_type::clock::now() - std::chrono::minutes(1));
  ASSERT_EQ(run_program({lxdb_binary(), "build", src.path(), out.file("db")}).status, 0);
  std::vector<std::string> expected{fresh_old, live_new, other, "db"};
  // The pids differ from run to run, so the order of the names cannot be written down in advance.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(out.path()), expected);
}

// Forks by hand because the child's pid is needed twice: to predict the name of the temporary
// directory and to send the signal.
TEST(LxdbInterrupt, SignalDuringTheWriteRemovesTheTemporaryDirectory) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    TempDir out;
    std::string db = out.file("db");
    bool caught = false;
    // The temporary exists only while the files are written; try until the
    // signal lands in that window.
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      pid_t pid = fork();
      if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // exec keeps the pid, so the directory lxdb creates carries the number that fork returned.
        execl(lxdb_binary(), lxdb_binary(), "synth", db.c_str(), "--synsets", "30000",
              static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit ends the child without running the test program's exit
        // handlers.
        _exit(127);
      }
      std::string tmp = out.file(".db.lxdb-" + std::to_string(pid) + ".new");
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      int status = 0;
      while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(tmp)) {
          kill(pid, sig);
          caught = true;
          break;
        }
        // The child ended before its temporary was ever seen, so there is nothing left to
        // interrupt in this attempt.
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (!caught) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        fs::remove_all(db);
        continue;
      }
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      // Exit status 0 means the signal came too late to matter. The finished database is removed
      // and the attempt does not count.
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {  // finished first after all
        caught = false;
        fs::remove_all(db);
        continue;
      }
      // The process must die of the signal itself and not exit with a code, so that whoever
      // started it can tell it was interrupted.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
      // A signal that lands while the new version is put in place waits until
      // it is there, whole; no temporary may remain either way.
      std::vector<std::string> left = names_in(out.path());
      // Whole means that "db" is the only entry and that it has both its index and its stamp.
      bool published_whole = left == std::vector<std::string>{"db"} &&
                             fs::exists(db + "/noun.idx") && fs::exists(db + "/.lxdb-stamp");
      EXPECT_TRUE(left.empty() || published_whole)
          << "left behind: " << testing::PrintToString(left);
    }
    // Five misses say nothing about the cleanup, so the test is skipped and not passed.
    if (!caught) GTEST_SKIP() << "the write phase was never caught";
  }
}

// --- synth sizes -------------------------------------------------------------------

TEST(LxdbSynth, SizesBeyondEightDigitOffsetsAreRefusedBeforeStarting) {
  TempDir out;
  auto r = run_program({lxdb_binary(), "synth", out.file("db"), "--synsets", "1000000"}, {}, 10);
  EXPECT_EQ(r.status, 2);
  // Compares only the start of the message, so the upper limit can change without breaking the
  // test.
  EXPECT_EQ(r.err.rfind("lxdb synth: --synsets must be 1..", 0), 0u) << r.err;
  // The refusal has to come before anything is created at the destination.
  EXPECT_FALSE(fs::exists(out.file("db")));
}

// --- output that cannot be written ----------------------------------------------

TEST(LxdbOutput, AWriteErrorOnStandardOutputIsAFailure) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {lxdb_binary(), {"check", testing_support::sample_dict()}},
      {sibling_program("lxkeys"), {"dog"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // With exec the shell is replaced by the program, so the status seen is the program's own. The
    // quotes keep paths with spaces in one piece.
    std::string cmd = "exec '" + c.program + "'";
    for (const auto& a : c.args) cmd += " '" + a + "'";
    // Every write to /dev/full fails with "No space left on device". Only standard output goes
    // there, so the message on standard error can still be read.
    auto r = run_program({"/bin/sh", "-c", cmd + " >/dev/full"});
    EXPECT_EQ(r.status, 255);
    std::string name = fs::path(c.program).filename();
    EXPECT_EQ(r.err, name + ": write error: No space left on device\n");
  }
}

// --- readers during rebuilds ------------------------------------------------------

// Two versions of one lexicon whose files differ throughout: the second has
// an extra synset first, so every offset moves, and other glosses.
const char* const kVersionA =
    "being.n.01: being\n    gloss: anything that lives\n"
    "hound.n.01: hound, tracking dog\n    @ being.n.01\n    gloss: a hunter that follows a scent\n"
    "hound.n.02: hound\n    @ being.n.01\n    gloss: a person who will not let go\n";
const char* const kVersionB =
    "aardwolf.n.01: aardwolf\n    @ being.n.01\n    gloss: a striped eater of insects\n"
    "being.n.01: being\n    gloss: whatever is alive, in any form at all\n"
    "hound.n.01: hound\n    @ being.n.01\n    gloss: a dog kept for the chase\n";

// First records what each version answers from databases that stay untouched, then rebuilds one
// shared database in a loop while four threads query it. Each answer must equal one version's
// recorded answer in full.
TEST(LxdbPublish, ReadersDuringRebuildsSeeOneVersionWhole) {
  TempDir a, b, out;
  a.write("noun.Tops", kVersionA);
  b.write("noun.Tops", kVersionB);
  const std::vector<std::vector<std::string>> commands = {
      {"hound", "-synsn"}, {"hound", "-hypen"}, {"being", "-treen", "-g"}, {"hound"}};
  // What each version gives, read from databases nobody rebuilds.
  std::string db = out.file("db");
  std::vector<std::vector<testing_support::RunResult>> expected(2);
  for (int v = 0; v < 2; ++v) {
    std::string fixed = out.file(v == 0 ? "fixed-a" : "fixed-b");
    ASSERT_EQ(run_program({lxdb_binary(), "build", v == 0 ? a.path() : b.path(), fixed}).status, 0);
    for (const auto& args : commands) {
      std::vector<std::string> argv{testing_support::lx_binary()};
      argv.insert(argv.end(), args.begin(), args.end());
      expected[static_cast<std::size_t>(v)].push_back(run_program(argv, {"LXSEARCHDIR=" + fixed}));
    }
  }
  // If both versions gave the same output for "hound", a mixed read could pass unnoticed.
  ASSERT_NE(expected[0][0].out, expected[1][0].out);
  ASSERT_EQ(run_program({lxdb_binary(), "build", a.path(), db}).status, 0);

  std::atomic<bool> stop{false};
  std::atomic<int> builds{0}, reads{0}, mixed{0};
  std::thread writer([&] {
    // The database starts as version A, so i = 1 builds B, i = 2 builds A again, and every rebuild
    // changes the content.
    for (int i = 1; !stop; ++i) {
      auto r = run_program({lxdb_binary(), "build", i % 2 ? b.path() : a.path(), db});
      if (r.status != 0) ADD_FAILURE() << r.err;
      ++builds;
    }
  });
  std::vector<std::thread> readers;
  std::mutex report;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      // Starting at t puts the four readers on different commands at first; each then cycles
      // through all of them.
      for (std::size_t k = static_cast<std::size_t>(t); !stop; ++k) {
        std::size_t c = k % commands.size();
        std::vector<std::string> argv{testing_support::lx_binary()};
        argv.insert(argv.end(), commands[c].begin(), commands[c].end());
        auto r = run_program(argv, {"LXSEARCHDIR=" + db});
        ++reads;
        bool whole = false;
        // Output, errors and status must all match the same version; output from A with a status
        // found only in B would not count as whole.
        for (const auto& version : expected)
          whole = whole || (r.out == version[c].out && r.err == version[c].err &&
                            r.status == version[c].status);
        // The counter rises only for mixed answers, and because it is a post-increment just the
        // first three are printed in detail.
        if (!whole && mixed++ < 3) {
          std::lock_guard<std::mutex> lock(report);
          ADD_FAILURE() << "lx " << testing::PrintToString(commands[c])
                        << " saw neither version whole (status " << r.status << "):\n"
                        << r.out << r.err;
        }
      }
    });
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // Set before the joins, since the writer and the readers loop until they see it.
  stop = true;
  writer.join();
  for (auto& r : readers) r.join();
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads during " << builds << " builds";
  // With fewer rebuilds in the three seconds, the readers would hardly have met one in progress.
  EXPECT_GE(builds, 4);
}

TEST(LxdbPublish, BackToBackRebuildsKeepACoupleOfReplacedVersions) {
  TempDir a, out;
  a.write("noun.Tops", kVersionA);
  const std::string db = out.file("db");
  // Counts the versions set aside for "db", whichever run left them.
  auto replaced = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(out.path())) {
      std::string name = e.path().filename().string();
      if (name.starts_with(".db.lxdb-") && name.ends_with(".old")) ++n;
    }
    return n;
  };
  // The first build has nothing to replace, so the eight builds set aside seven versions in quick
  // succession. Keeping each one for its grace period alone would exceed the limit of two.
  for (int i = 0; i < 8; ++i) {
    auto r = run_program({lxdb_binary(), "build", a.path(), db});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LE(replaced(), 2) << "after build " << i + 1;
  }
  EXPECT_GE(replaced(), 1);  // the version just replaced stays for its readers
  auto r = run_program({lxdb_binary(), "check", db});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
