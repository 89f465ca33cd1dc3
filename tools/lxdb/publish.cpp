// Publishing a database directory.
//
// The files go into ".NAME.lxdb-PID.new" beside the destination NAME; a
// complete directory then takes NAME's place in one step: renameat2 with
// RENAME_EXCHANGE swaps it with the old database, so that a reader opening
// NAME finds one version or the other, never none and never a mixture. The
// old version is kept as ".NAME.lxdb-PID.old", so that a reader that
// resolved NAME just before the swap can still open its files; a later run
// beside it removes it once it is some seconds old, or at once when newer
// replaced versions are kept already (however fast the rebuilds come, at
// most a couple of old copies stay), and removes the temporaries of runs
// that were killed, once the process that made them is gone.
#include "publish.h"

#include "lexora/database.h"
#include "lexora/globals.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace lxdb {

namespace {

const char* const kFileNames[] = {
    "noun.dat",
    "verb.dat",
    "adj.dat",
    "adv.dat",
    "noun.idx",
    "verb.idx",
    "adj.idx",
    "adv.idx",
    "noun.exc",
    "verb.exc",
    "adj.exc",
    "adv.exc",
    "sense.idx",
    "cousin.tps",
    "cousin.exc",
    kStampName,
    lexora::kSuggestIndexFileName,
};

// Seconds a replaced version is kept at least (its modification time is set
// when it is put aside).
constexpr long kOldGraceSeconds = 10;
// Replaced versions left beside the database after a run, the one it
// replaced included: the newest only, whatever their age. A reader opens
// every file of a version within a moment, long before two more rebuilds
// can come and go.
constexpr std::size_t kMaxReplacedKept = 2;

constexpr const char* kStampText =
    "This directory is a Lexora database written by lxdb, which may replace it.\n";

// The publication under way, for the signal handler: what it may remove.
struct Pending {
  volatile std::sig_atomic_t active = 0;
  int parentfd = -1;
  int dirfd = -1;
  char name[256] = {};  // of the temporary directory in its parent
};
Pending g_pending;

void on_interrupt(int sig) {
  if (g_pending.active) {
    for (const char* n : kFileNames) ::unlinkat(g_pending.dirfd, n, 0);
    ::unlinkat(g_pending.parentfd, g_pending.name, AT_REMOVEDIR);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

std::string errtext(int err) { return std::strerror(err); }

// Why the existing directory `dir` may not be replaced; empty when it may.
std::string not_replaceable(const std::string& dir, PublishAs as) {
  struct stat st {};
  std::string stamp = dir + "/" + kStampName;
  if (!as.source && ::lstat(stamp.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return "";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return "cannot read: " + errtext(errno);
  std::vector<std::string> foreign;
  int err = 0;
  while (true) {
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (e == nullptr) {
      err = errno;
      break;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool regular =
        ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    if (!regular || !(as.source ? as.force && source_file_name(name) : database_file_name(name)))
      foreign.push_back(name);
  }
  ::closedir(d);
  if (err != 0) return "cannot read: " + errtext(err);
  if (foreign.empty()) return "";
  std::sort(foreign.begin(), foreign.end());
  std::string list;
  for (std::size_t i = 0; i < foreign.size() && i < 3; ++i) list += (i ? ", " : "") + foreign[i];
  if (foreign.size() > 3) list += ", ...";
  if (as.source && !as.force) return "exists and is not empty; not replaced without --force";
  if (as.source) return "exists and holds more than lexicon source (" + list + "); not replaced";
  return "exists and does not look like a database directory (it holds " + list + "); not replaced";
}

// Removes ".BASE.lxdb-PID.new" and ".BASE.lxdb-PID.old" in `parent` whose
// process is gone.
void remove_stale(const std::string& parent, const std::string& base) {
  DIR* d = ::opendir(parent.c_str());
  if (d == nullptr) return;
  std::string prefix = "." + base + ".lxdb-";
  std::vector<std::string> stale;
  std::vector<std::pair<struct timespec, std::string>> replaced;  // young enough to keep
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string tail = name.substr(name.size() - 4);
    if (tail != ".new" && tail != ".old") continue;
    std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    auto pid = lexora::parse_unsigned(digits, 10, 1, INT32_MAX, 10);
    if (!pid || static_cast<pid_t>(*pid) == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(*pid), 0) == 0 || errno != ESRCH) continue;
    // A replaced version stays a while for readers that resolved the
    // directory just before it was replaced and are still opening its files.
    struct stat st {};
    if (tail == ".old" && ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        std::time(nullptr) - st.st_mtime < kOldGraceSeconds) {
      replaced.emplace_back(st.st_mtim, name);
      continue;
    }
    stale.push_back(name);
  }
  ::closedir(d);
  // This run puts one more aside: of the young ones, the newest stay.
  std::sort(replaced.begin(), replaced.end(), [](const auto& x, const auto& y) {
    if (x.first.tv_sec != y.first.tv_sec) return x.first.tv_sec > y.first.tv_sec;
    if (x.first.tv_nsec != y.first.tv_nsec) return x.first.tv_nsec > y.first.tv_nsec;
    return x.second > y.second;
  });
  for (std::size_t i = kMaxReplacedKept - 1; i < replaced.size(); ++i)
    stale.push_back(replaced[i].second);
  for (const std::string& name : stale) {
    std::error_code ec;
    fs::remove_all(fs::path(parent) / name, ec);
  }
}

bool write_file(int dirfd, const char* name, const std::string& bytes, std::string& reason) {
  int fd = ::openat(dirfd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    reason = errtext(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = errtext(n < 0 ? errno : EIO);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    reason = errtext(errno);
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0) {
    reason = errtext(errno);
    return false;
  }
  return true;
}

bool unsupported(int err) {
  return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP;
}

// Removes the temporary directory of a failed publication.
void discard(const std::string& parent, const std::string& name) {
  g_pending.active = 0;
  std::error_code ec;
  fs::remove_all(fs::path(parent) / name, ec);
}

}  // namespace

bool source_file_name(const std::string& name) {
  for (const char* f : lexfiles)
    if (name == f) return true;
  for (const char* f : {"noun.exc", "verb.exc", "adj.exc", "adv.exc", "cousin.tps", "cousin.exc"})
    if (name == f) return true;
  return false;
}

bool database_file_name(const std::string& name) {
  for (const char* n : kFileNames)
    if (name == n) return true;
  return false;
}

void install_interrupt_cleanup() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

// Holds off SIGINT and SIGTERM while the handler's view of the publication
// and the directories change together; a signal that came meanwhile is
// delivered when the block ends, to a consistent state.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t saved_;
};

bool publish_database(const std::map<std::string, std::string>& files, const std::string& out_dir,
                      Diagnostics& diag, PublishAs as) {
  const Loc where{out_dir, 0};
  std::string target = out_dir;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  if (target.empty()) {
    diag.error(where, "bad output directory");
    return false;
  }
  bool existed = false;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      // A published link keeps pointing where it did; what it names is replaced.
      char* real = ::realpath(target.c_str(), nullptr);
      if (real == nullptr) {
        diag.error(where, "cannot read: " + errtext(errno));
        return false;
      }
      target = real;
      std::free(real);
      if (::stat(target.c_str(), &st) != 0) {
        diag.error(where, "cannot read: " + errtext(errno));
        return false;
      }
    }
    if (!S_ISDIR(st.st_mode)) {
      diag.error(where, "exists and is not a directory");
      return false;
    }
    std::string why = not_replaceable(target, as);
    if (!why.empty()) {
      diag.error(where, why);
      return false;
    }
    existed = true;
  } else if (errno != ENOENT) {
    diag.error(where, "cannot read: " + errtext(errno));
    return false;
  }

  std::size_t slash = target.rfind('/');
  std::string parent = slash == std::string::npos ? "."
                       : slash == 0               ? "/"
                                                  : target.substr(0, slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty() || base == "." || base == ".." || base.size() > 200) {
    diag.error(where, "bad output directory");
    return false;
  }
  std::error_code ec;
  if (!existed) fs::create_directories(parent, ec);
  int parentfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentfd < 0) {
    diag.error(Loc{parent, 0}, "cannot write: " + errtext(errno));
    return false;
  }
  remove_stale(parent, base);

  std::string tag = "." + base + ".lxdb-" + std::to_string(::getpid());
  std::string tmp = tag + ".new", old = tag + ".old";
  std::string shown_tmp = parent + "/" + tmp;
  fs::remove_all(fs::path(parent) / tmp, ec);
  std::optional<InterruptsHeld> held(std::in_place);  // until the handler knows the temporary
  if (::mkdirat(parentfd, tmp.c_str(), 0755) != 0) {
    diag.error(Loc{shown_tmp, 0}, "cannot create directory: " + errtext(errno));
    ::close(parentfd);
    return false;
  }
  int dirfd = ::openat(parentfd, tmp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) {
    diag.error(Loc{shown_tmp, 0}, "cannot write: " + errtext(errno));
    discard(parent, tmp);
    ::close(parentfd);
    return false;
  }
  g_pending.parentfd = parentfd;
  g_pending.dirfd = dirfd;
  std::snprintf(g_pending.name, sizeof g_pending.name, "%s", tmp.c_str());
  g_pending.active = 1;
  held.reset();

  bool ok = true;
  std::string reason;
  for (const auto& [name, bytes] : files) {
    if (!(as.source ? source_file_name(name) : database_file_name(name)) ||
        !write_file(dirfd, name.c_str(), bytes, reason)) {
      diag.error(Loc{shown_tmp + "/" + name, 0},
                 "cannot write: " + (reason.empty() ? "unexpected name" : reason));
      ok = false;
      break;
    }
  }
  if (ok && !as.source && !write_file(dirfd, kStampName, kStampText, reason)) {
    diag.error(Loc{shown_tmp + "/" + kStampName, 0}, "cannot write: " + reason);
    ok = false;
  }
  if (ok && ::fsync(dirfd) != 0 && errno != EINVAL) {
    diag.error(Loc{shown_tmp, 0}, "cannot write: " + errtext(errno));
    ok = false;
  }
  // From the close on, the handler could no longer empty the temporary, and
  // after the exchange it holds the old version: a signal is held until the
  // new version is in place (or the temporary is gone).
  held.emplace();
  ::close(dirfd);
  g_pending.active = 0;
  if (!ok) {
    discard(parent, tmp);
    ::close(parentfd);
    return false;
  }

  if (existed) {
    if (::renameat2(parentfd, tmp.c_str(), parentfd, base.c_str(), RENAME_EXCHANGE) == 0) {
      if (::renameat(parentfd, tmp.c_str(), parentfd, old.c_str()) == 0)
        ::utimensat(parentfd, old.c_str(), nullptr, 0);
    } else if (unsupported(errno)) {
      // No exchange on this file system: move the old version aside first.
      if (::renameat(parentfd, base.c_str(), parentfd, old.c_str()) != 0) {
        diag.error(where, "cannot move the old database aside: " + errtext(errno));
        discard(parent, tmp);
        ::close(parentfd);
        return false;
      }
      ::utimensat(parentfd, old.c_str(), nullptr, 0);
      if (::renameat(parentfd, tmp.c_str(), parentfd, base.c_str()) != 0) {
        diag.error(where, "cannot move the new database in place: " + errtext(errno));
        ::renameat(parentfd, old.c_str(), parentfd, base.c_str());
        discard(parent, tmp);
        ::close(parentfd);
        return false;
      }
    } else {
      diag.error(where, "cannot move the new database in place: " + errtext(errno));
      discard(parent, tmp);
      ::close(parentfd);
      return false;
    }
  } else {
    int r = ::renameat2(parentfd, tmp.c_str(), parentfd, base.c_str(), RENAME_NOREPLACE);
    if (r != 0 && unsupported(errno)) r = ::renameat(parentfd, tmp.c_str(), parentfd, base.c_str());
    if (r != 0) {
      diag.error(where, "cannot move the new database in place: " + errtext(errno));
      discard(parent, tmp);
      ::close(parentfd);
      return false;
    }
  }
  ::fsync(parentfd);
  ::close(parentfd);
  return true;
}

}  // namespace lxdb
