// The database file layer: which files open, what a resolved directory sees
// across a swap, mappings that survive their file shrinking, bounded lines.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../lib/dbfile/dbfile.h"
#include "support/test_support.h"

namespace {

using lexora::DbDir;
using lexora::FileError;
using lexora::LazyMapping;
using lexora::LineReader;
using lexora::MappedFile;
using lexora::UniqueFd;
using testing_support::TempDir;

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

void make_sparse(const std::string& path, off_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// Each kind of file a database directory may hold in place of a data file,
// and what opening it gives. None of them may block or be read.
TEST(DbFileOpen, AcceptsRegularFilesOnlyAndNeverBlocks) {
  TempDir t;
  t.write("plain", "abc\n");
  ASSERT_EQ(::symlink(t.file("plain").c_str(), t.file("link-to-plain").c_str()), 0);
  ASSERT_EQ(::mkfifo(t.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(t.file("dir").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/zero", t.file("zero").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/urandom", t.file("urandom").c_str()), 0);
  ASSERT_EQ(::symlink("loop", t.file("loop").c_str()), 0);
  make_sparse(t.file("huge"), off_t{3} << 30);  // 3 GiB, no blocks
  make_sparse(t.file("limit"), off_t{lexora::kMaxDbFileBytes});

  struct Case {
    const char* name;
    bool opens;
    int err;             // errno when it fails to open, 0 when refused
    const char* reason;  // start of the reason text
  };
  const Case cases[] = {
      {"plain", true, 0, ""},
      {"link-to-plain", true, 0, ""},
      {"limit", true, 0, ""},
      {"fifo", false, 0, "not a regular file"},
      {"dir", false, 0, "is a directory"},
      {"zero", false, 0, "not a regular file"},
      {"urandom", false, 0, "not a regular file"},
      {"huge", false, 0, "file too large"},
      {"missing", false, ENOENT, "No such file"},
      {"loop", false, ELOOP, "Too many levels"},
  };
  DbDir dir = DbDir::open(t.path());
  ASSERT_TRUE(dir.valid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileError error;
    // An open that blocks (on the FIFO) never returns: the alarm ends the
    // test then, a bound no load on the machine comes near.
    ::alarm(120);
    UniqueFd fd = dir.open_file(c.name, &error);
    ::alarm(0);
    EXPECT_EQ(fd.valid(), c.opens);
    if (c.opens) {
      EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0) << "O_NONBLOCK left set";
      EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
    } else {
      EXPECT_EQ(error.err, c.err);
      EXPECT_EQ(error.refused(), c.err == 0);
      EXPECT_EQ(error.reason.rfind(c.reason, 0), 0u) << error.reason;
    }
    // Mapping by name makes the same checks.
    FileError map_error;
    MappedFile m = dir.map_file(c.name, &map_error);
    EXPECT_EQ(m.valid(), c.opens);
    if (c.opens && std::string(c.name) != "limit") {
      EXPECT_EQ(m.bytes(), "abc\n");
    } else if (!c.opens) {
      EXPECT_EQ(map_error.err, c.err);
      EXPECT_EQ(map_error.reason.rfind(c.reason, 0), 0u) << map_error.reason;
    }
    // So does opening for a later mapping, at once.
    FileError lazy_error;
    LazyMapping lazy;
    EXPECT_EQ(lazy.open(dir, c.name, &lazy_error), c.opens);
    EXPECT_EQ(lazy.opened(), c.opens);
    EXPECT_EQ(lazy.get().valid(), c.opens);
    if (!c.opens) {
      EXPECT_EQ(lazy_error.err, c.err);
      EXPECT_EQ(lazy_error.reason.rfind(c.reason, 0), 0u) << lazy_error.reason;
    }
  }
  // A tighter limit refuses what the general one accepts.
  FileError error;
  EXPECT_FALSE(dir.open_file("limit", &error, lexora::kMaxTableFileBytes).valid());
  EXPECT_EQ(error.reason.rfind("file too large", 0), 0u);
}

TEST(DbFileOpen, StreamReadsTheFileAndInvalidDirectoryFails) {
  TempDir t;
  t.write("a.idx", "alpha 1\nbeta 2\n");
  DbDir dir = DbDir::open(t.path());
  FILE* fp = dir.open_stream("a.idx");
  ASSERT_NE(fp, nullptr);
  char buf[64];
  ASSERT_NE(std::fgets(buf, sizeof buf, fp), nullptr);
  EXPECT_STREQ(buf, "alpha 1\n");
  std::fclose(fp);

  FileError error;
  DbDir none = DbDir::open(t.file("a.idx"), &error);  // a file, not a directory
  EXPECT_FALSE(none.valid());
  EXPECT_EQ(error.err, ENOTDIR);
  EXPECT_EQ(none.open_stream("a.idx", &error), nullptr);
  EXPECT_EQ(error.err, EBADF);
}

// A reader that resolved the directory keeps reading the version it resolved,
// whether the writer exchanges two directories or switches a symlink.
TEST(DbDirSwap, ResolvedDirectorySeesOneVersion) {
  TempDir t;
  ASSERT_EQ(::mkdir(t.file("db").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(t.file("db.new").c_str(), 0755), 0);
  t.write("db/noun.idx", "old\n");
  t.write("db.new/noun.idx", "new\n");

  DbDir before = DbDir::open(t.file("db"));
  ASSERT_TRUE(before.valid());
  ASSERT_EQ(::renameat2(AT_FDCWD, t.file("db.new").c_str(), AT_FDCWD, t.file("db").c_str(),
                        RENAME_EXCHANGE),
            0)
      << std::strerror(errno);
  EXPECT_EQ(read_all(before.open_file("noun.idx").get()), "old\n");
  EXPECT_EQ(read_all(DbDir::open(t.file("db")).open_file("noun.idx").get()), "new\n");

  // A published symlink resolves once, at open.
  ASSERT_EQ(::symlink("db.new", t.file("current").c_str()), 0);  // now holds "old"
  DbDir linked = DbDir::open(t.file("current"));
  ASSERT_EQ(::symlink("db", t.file("current.tmp").c_str()), 0);
  ASSERT_EQ(::rename(t.file("current.tmp").c_str(), t.file("current").c_str()), 0);
  EXPECT_EQ(read_all(linked.open_file("noun.idx").get()), "old\n");
  EXPECT_EQ(read_all(DbDir::open(t.file("current")).open_file("noun.idx").get()), "new\n");
}

// Descriptors this process holds.
size_t open_descriptors() {
  size_t n = 0;
  for (int fd = 0; fd < 1024; ++fd) n += ::fcntl(fd, F_GETFD) != -1;
  return n;
}

// A file opened for a later mapping is the file mapped, whatever has become
// of its name by then; its descriptor is held only until then; any number of
// threads asking at once get the one mapping.
TEST(LazyMappingTest, MapsTheFileItOpenedOnceOnFirstUse) {
  TempDir t;
  t.write("noun.idx", "old\n");
  t.write("noun.new", "new\n");
  DbDir dir = DbDir::open(t.path());
  size_t before = open_descriptors();
  LazyMapping lazy;
  ASSERT_TRUE(lazy.open(dir, "noun.idx"));
  EXPECT_EQ(open_descriptors(), before + 1);
  ASSERT_EQ(::rename(t.file("noun.new").c_str(), t.file("noun.idx").c_str()), 0);

  std::vector<const char*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&lazy, &seen, i] { seen[i] = lazy.get().data(); });
  for (std::thread& th : threads) th.join();
  for (const char* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(lazy.get().bytes(), "old\n");
  EXPECT_EQ(open_descriptors(), before);

  LazyMapping never;  // not opened: nothing to map
  EXPECT_FALSE(never.opened());
  EXPECT_FALSE(never.get().valid());
}

// A stream of an opened file reads the file opened, whatever has become of
// its name, with a descriptor of its own that blocks as a plain one does;
// once the file is mapped (its descriptor closed) there is none.
TEST(LazyMappingTest, StreamReadsTheFileItOpened) {
  TempDir t;
  t.write("noun.idx", "old\n");
  t.write("noun.new", "new\n");
  DbDir dir = DbDir::open(t.path());
  LazyMapping lazy;
  ASSERT_TRUE(lazy.open(dir, "noun.idx"));
  ASSERT_EQ(::rename(t.file("noun.new").c_str(), t.file("noun.idx").c_str()), 0);
  std::FILE* fp = lazy.stream();
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(::fcntl(fileno(fp), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fileno(fp), F_GETFD) & FD_CLOEXEC, 0);
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof line, fp), nullptr);
  EXPECT_STREQ(line, "old\n");
  EXPECT_EQ(lazy.get().bytes(), "old\n");  // the stream's reads moved nothing the mapping sees
  std::fclose(fp);
  EXPECT_EQ(lazy.stream(), nullptr);
  EXPECT_EQ(LazyMapping().stream(), nullptr);
}

// Sums every byte of the mapping in a guarded plain loop.
bool sum_bytes(const MappedFile& m, unsigned long& sum) {
  const char* p = m.data();
  size_t n = m.size();
  sum = 0;
  return lexora::guarded_read([&] {
    unsigned long s = 0;
    for (size_t i = 0; i < n; ++i) s += static_cast<unsigned char>(p[i]);
    sum = s;
  });
}

class MappedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("noun.idx");
    dir_.write("noun.idx", std::string(5 * 4096, 'x'));
    fd_.reset(::open(path_.c_str(), O_RDONLY));
    ASSERT_TRUE(fd_.valid());
  }
  TempDir dir_;
  std::string path_;
  UniqueFd fd_;
};

TEST_F(MappedFileTest, ShrunkFileFailsTheReadInsteadOfRaisingSigbus) {
  MappedFile m = MappedFile::map(fd_.get());
  ASSERT_TRUE(m.valid());
  ASSERT_EQ(m.size(), 5u * 4096);
  EXPECT_TRUE(m.unchanged(fd_.get()));
  unsigned long sum = 0;
  ASSERT_TRUE(sum_bytes(m, sum));
  EXPECT_EQ(sum, 5ul * 4096 * 'x');

  ASSERT_EQ(::truncate(path_.c_str(), 100), 0);  // as `cp` over the file would
  EXPECT_FALSE(m.unchanged(fd_.get()));
  sigset_t before, after;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  EXPECT_FALSE(sum_bytes(m, sum));
  // The thread leaves the fault with the signal mask it had.
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (int sig : {SIGBUS, SIGINT, SIGTERM, SIGALRM})
    EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
  char buf[16];
  EXPECT_TRUE(lexora::guarded_copy(buf, m.data(), sizeof buf));  // still backed
  EXPECT_FALSE(lexora::guarded_copy(buf, m.data() + 3 * 4096, sizeof buf));
  // The guard is left behind cleanly: later guarded reads work.
  MappedFile again = MappedFile::map(fd_.get());
  ASSERT_EQ(again.size(), 100u);
  EXPECT_TRUE(sum_bytes(again, sum));
}

TEST_F(MappedFileTest, EmptyFileAndMoves) {
  ASSERT_EQ(::truncate(path_.c_str(), 0), 0);
  MappedFile m = MappedFile::map(fd_.get());
  EXPECT_TRUE(m.valid());
  EXPECT_EQ(m.size(), 0u);
  EXPECT_EQ(m.data(), nullptr);
  MappedFile moved = std::move(m);
  EXPECT_TRUE(moved.valid());
  EXPECT_FALSE(m.valid());  // NOLINT(bugprone-use-after-move): moved-from state is defined

  FileError error;
  UniqueFd dirfd(::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY));
  EXPECT_FALSE(MappedFile::map(dirfd.get(), &error).valid());
  EXPECT_EQ(error.reason, "is a directory");
}

// Guards are per thread: faults on some threads leave the guarded reads of
// others running, and a fault inside a nested region ends only that region.
TEST_F(MappedFileTest, GuardsArePerThreadAndNest) {
  MappedFile doomed = MappedFile::map(fd_.get());
  TempDir other;
  other.write("f", std::string(3 * 4096, 'y'));
  UniqueFd ofd(::open(other.file("f").c_str(), O_RDONLY));
  MappedFile intact = MappedFile::map(ofd.get());
  ASSERT_TRUE(doomed.valid() && intact.valid());
  ASSERT_EQ(::truncate(path_.c_str(), 0), 0);

  std::atomic<int> faults{0}, reads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        unsigned long sum = 0;
        if (t % 2 == 0) {
          if (!sum_bytes(doomed, sum)) ++faults;
        } else if (sum_bytes(intact, sum) && sum == 3ul * 4096 * 'y') {
          ++reads;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(faults.load(), 4 * 200);
  EXPECT_EQ(reads.load(), 4 * 200);

  bool inner = true;
  unsigned long sum = 0;
  bool outer = lexora::guarded_read([&] {
    inner = lexora::guarded_read([&] { sum = static_cast<unsigned char>(doomed.data()[0]); });
    sum = static_cast<unsigned char>(intact.data()[0]);
  });
  EXPECT_FALSE(inner);
  EXPECT_TRUE(outer);
  EXPECT_EQ(sum, static_cast<unsigned long>('y'));
}

TEST_F(MappedFileTest, UnguardedFaultStillEndsTheProcess) {
  MappedFile m = MappedFile::map(fd_.get());
  unsigned long sum = 0;
  ASSERT_TRUE(sum_bytes(m, sum));  // installs the handler
  ASSERT_EQ(::truncate(path_.c_str(), 0), 0);
  EXPECT_EXIT(
      {
        volatile char c = m.data()[4096];
        (void)c;
        std::exit(0);
      },
      // SIGBUS itself, or the end a sanitizer's own handler (which ours
      // passes the fault on to) makes of it; never a carried-on read.
      [](int status) {
        if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGBUS || WTERMSIG(status) == SIGABRT;
        return WIFEXITED(status) && WEXITSTATUS(status) != 0;
      },
      "");
}

// Lines, overlong lines, the budget, a last line without a newline.
TEST(LineReaderTest, BoundsLinesAndTotal) {
  TempDir t;
  t.write("f", "one\n" + std::string(50, 'L') + "\n\nlast");
  struct Case {
    size_t max;
    int64_t budget;
    std::vector<std::string> lines;
    std::vector<bool> cut;
  };
  const Case cases[] = {
      {100, 1000, {"one", std::string(50, 'L'), "", "last"}, {false, false, false, false}},
      {10, 1000, {"one", std::string(10, 'L'), "", "last"}, {false, true, false, false}},
      {100, 6, {"one", "LL"}, {false, false}},  // the budget ends mid-line
  };
  for (const Case& c : cases) {
    FILE* fp = std::fopen(t.file("f").c_str(), "r");
    ASSERT_NE(fp, nullptr);
    LineReader reader(fp, c.budget);
    std::vector<std::string> got;
    std::vector<bool> cuts;
    std::string line;
    bool cut = false;
    while (reader.next(line, c.max, &cut)) {
      got.push_back(line);
      cuts.push_back(cut);
    }
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(cuts, c.cut);
    EXPECT_FALSE(reader.error());
    std::fclose(fp);
  }
}

TEST(LineReaderTest, EndlessStreamStopsAtTheBudget) {
  FILE* fp = std::fopen("/dev/zero", "r");
  ASSERT_NE(fp, nullptr);
  LineReader reader(fp, 1 << 20);
  std::string line;
  EXPECT_TRUE(reader.next(line, 64));  // one line of NULs, cut, ended by the budget
  EXPECT_EQ(line.size(), 64u);
  EXPECT_FALSE(reader.next(line, 64));
  EXPECT_TRUE(reader.exhausted());
  EXPECT_EQ(reader.consumed(), 1 << 20);
  std::fclose(fp);
}

}  // namespace
