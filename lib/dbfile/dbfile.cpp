// Directory handle, checked opening, read-only mappings, the SIGBUS guard and
// the bounded line reader of the database file layer.
#include "dbfile/dbfile.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>

namespace lexora {

namespace {

void set_error(FileError* error, int err, std::string reason) {
  if (error == nullptr) return;
  error->err = err;
  error->reason = std::move(reason);
}

void set_errno(FileError* error, int err) { set_error(error, err, std::strerror(err)); }

// Refuses what a reader must not treat as a database file; true when `st`
// describes a regular file of at most `max_bytes`.
bool acceptable(const struct stat& st, std::int64_t max_bytes, FileError* error) {
  if (S_ISDIR(st.st_mode)) {
    set_error(error, 0, "is a directory");
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    set_error(error, 0, "not a regular file");
    return false;
  }
  if (static_cast<std::int64_t>(st.st_size) > max_bytes) {
    set_error(error, 0,
              "file too large (" + std::to_string(static_cast<long long>(st.st_size)) +
                  " bytes, at most " + std::to_string(static_cast<long long>(max_bytes)) + ")");
    return false;
  }
  return true;
}

}  // namespace

// --- UniqueFd ----------------------------------------------------------------

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() { return std::exchange(fd_, -1); }

void UniqueFd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

// --- opening -----------------------------------------------------------------

UniqueFd open_db_file(int dirfd, const char* name, FileError* error, std::int64_t max_bytes) {
  if (name == nullptr) {
    set_errno(error, EINVAL);
    return UniqueFd();
  }
  UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) {
    set_errno(error, errno);
    return fd;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    set_errno(error, errno);
    return UniqueFd();
  }
  if (!acceptable(st, max_bytes, error)) return UniqueFd();
  // Of the status flags F_SETFL sets, the open asked for O_NONBLOCK alone:
  // setting none clears it without asking for the others first.
  if (::fcntl(fd.get(), F_SETFL, 0) != 0) {
    set_errno(error, errno);
    return UniqueFd();
  }
  return fd;
}

FILE* stream_from(UniqueFd fd) {
  if (!fd.valid()) return nullptr;
  FILE* fp = ::fdopen(fd.get(), "r");
  if (fp != nullptr) fd.release();
  return fp;
}

// --- DbDir -------------------------------------------------------------------

DbDir DbDir::open(const std::string& path, FileError* error) {
  DbDir dir;
  dir.path_ = path;
  // O_PATH: searching the directory is all that openat needs of it.
#ifdef O_PATH
  constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
#endif
  dir.fd_.reset(::open(path.c_str(), kDirFlags));
  if (!dir.fd_.valid()) set_errno(error, errno);
  return dir;
}

UniqueFd DbDir::open_file(const char* name, FileError* error, std::int64_t max_bytes) const {
  if (!valid()) {
    set_errno(error, EBADF);
    return UniqueFd();
  }
  return open_db_file(fd_.get(), name, error, max_bytes);
}

FILE* DbDir::open_stream(const char* name, FileError* error, std::int64_t max_bytes) const {
  UniqueFd fd = open_file(name, error, max_bytes);
  if (!fd.valid()) return nullptr;
  FILE* fp = stream_from(std::move(fd));
  if (fp == nullptr) set_errno(error, errno);
  return fp;
}

// --- MappedFile ----------------------------------------------------------------

namespace {

// Maps the file behind `fd`, which `st` describes and acceptable() passed.
bool map_checked(int fd, const struct stat& st, const char*& data, size_t& size, FileError* error) {
  data = nullptr;
  size = 0;
  if (st.st_size == 0) return true;
  void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    set_errno(error, errno);
    return false;
  }
  data = static_cast<const char*>(p);
  size = static_cast<size_t>(st.st_size);
  return true;
}

}  // namespace

UniqueFd DbDir::open_checked(const char* name, struct stat* st, FileError* error,
                             std::int64_t max_bytes) const {
  if (!valid() || name == nullptr) {
    set_errno(error, valid() ? EINVAL : EBADF);
    return UniqueFd();
  }
  // Never read through this descriptor: O_NONBLOCK may stay until it closes.
  UniqueFd fd(::openat(fd_.get(), name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid() || ::fstat(fd.get(), st) != 0) {
    set_errno(error, errno);
    return UniqueFd();
  }
  if (!acceptable(*st, max_bytes, error)) return UniqueFd();
  return fd;
}

MappedFile DbDir::map_file(const char* name, FileError* error, std::int64_t max_bytes) const {
  struct stat st;
  UniqueFd fd = open_checked(name, &st, error, max_bytes);
  if (!fd.valid()) return MappedFile();
  return MappedFile::map_described(fd.get(), st, error);
}

MappedFile MappedFile::map_described(int fd, const struct stat& st, FileError* error) {
  MappedFile m;
  if (!map_checked(fd, st, m.data_, m.size_, error)) return m;
  m.st_ = st;
  m.valid_ = true;
  return m;
}

MappedFile MappedFile::map(int fd, FileError* error, std::int64_t max_bytes) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    set_errno(error, errno);
    return MappedFile();
  }
  if (!acceptable(st, max_bytes, error)) return MappedFile();
  return map_described(fd, st, error);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      st_(other.st_),
      valid_(std::exchange(other.valid_, false)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    st_ = other.st_;
    valid_ = std::exchange(other.valid_, false);
  }
  return *this;
}

void MappedFile::reset() {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  valid_ = false;
}

bool MappedFile::unchanged(const struct stat& st) const {
  return valid_ && st.st_dev == st_.st_dev && st.st_ino == st_.st_ino &&
         st.st_size == st_.st_size && st.st_mtim.tv_sec == st_.st_mtim.tv_sec &&
         st.st_mtim.tv_nsec == st_.st_mtim.tv_nsec && st.st_ctim.tv_sec == st_.st_ctim.tv_sec &&
         st.st_ctim.tv_nsec == st_.st_ctim.tv_nsec;
}

bool MappedFile::unchanged(int fd) const {
  struct stat st;
  return ::fstat(fd, &st) == 0 && unchanged(st);
}

// --- LazyMapping ---------------------------------------------------------------

bool LazyMapping::open(const DbDir& dir, const char* name, FileError* error,
                       std::int64_t max_bytes) {
  fd_ = dir.open_checked(name, &st_, error, max_bytes);
  opened_ = fd_.valid();
  return opened_;
}

void LazyMapping::map_now() const {
  if (fd_.valid()) file_ = MappedFile::map_described(fd_.get(), st_, &map_error_);
  fd_.reset();
  ready_.store(true, std::memory_order_release);
}

const MappedFile& LazyMapping::get(FileError* error) const {
  // A mutex rather than call_once: its uncontended path makes no system call.
  if (!ready_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_.load(std::memory_order_relaxed)) map_now();
  }
  if (error != nullptr && !file_.valid()) *error = map_error_;
  return file_;
}

FILE* LazyMapping::stream() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!fd_.valid()) return nullptr;
  UniqueFd own(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  // The opening asked for O_NONBLOCK alone (see open_db_file); the mapping
  // made through the other descriptor does not mind it gone.
  if (!own.valid() || ::fcntl(own.get(), F_SETFL, 0) != 0) return nullptr;
  return stream_from(std::move(own));
}

// --- the SIGBUS guard -------------------------------------------------------------

namespace dbfile_detail {
namespace {

thread_local GuardFrame* t_guard = nullptr;
struct sigaction g_previous;  // the disposition before ours, for faults not ours

void on_sigbus(int sig, siginfo_t* info, void* context) {
  if (GuardFrame* frame = t_guard) {
    // Leave with the signal mask the thread had when it faulted, as a return
    // from the handler would: whoever called us (a sanitizer's wrapper) may
    // have blocked more than SIGBUS for the handler's run.
    if (context != nullptr)
      pthread_sigmask(SIG_SETMASK, &static_cast<ucontext_t*>(context)->uc_sigmask, nullptr);
    siglongjmp(frame->env, 1);
  }
  // Not a guarded read: whatever would have happened without us.
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(sig, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN &&
      g_previous.sa_handler != nullptr) {
    g_previous.sa_handler(sig);
    return;
  }
  ::signal(SIGBUS, SIG_DFL);
  ::raise(SIGBUS);  // not blocked (SA_NODEFER): ends the process as it would have
}

void install() {
  struct sigaction sa = {};
  sa.sa_sigaction = on_sigbus;
  // SA_NODEFER: SIGBUS is not blocked while the handler runs, and the handler
  // puts back the mask of the fault before it jumps, so sigsetjmp need not
  // save the signal mask (a system call per region).
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGBUS, &sa, &g_previous);
}

}  // namespace

void enter_guard(GuardFrame* frame) {
  // Made once by the first region of the process; a function-local static
  // rather than call_once, whose every first call wakes waiters in the kernel.
  static const bool installed = (install(), true);
  (void)installed;
  frame->prev = t_guard;
  t_guard = frame;
}

void leave_guard(GuardFrame* frame) { t_guard = frame->prev; }

}  // namespace dbfile_detail

bool guarded_copy(void* dst, const char* src, std::size_t n) {
  if (n == 0) return true;
  return guarded_read([&] { std::memcpy(dst, src, n); });
}

std::size_t guarded_copy_readable(void* dst, const char* src, std::size_t n) {
  if (guarded_copy(dst, src, n)) return n;
  std::size_t kept = 0;
  while (kept < n) {
    const std::size_t piece = std::min(kFaultCopyPiece, n - kept);
    if (!guarded_copy(static_cast<char*>(dst) + kept, src + kept, piece)) break;
    kept += piece;
  }
  return kept;
}

// --- LineReader ---------------------------------------------------------------------

bool LineReader::next(std::string& out, std::size_t max, bool* cut) {
  out.clear();
  if (cut != nullptr) *cut = false;
  if (fp_ == nullptr || error_ || budget_ <= 0) return false;
  bool any = false;
  int c;
  while (budget_ > 0 && (c = getc_unlocked(fp_)) != EOF) {
    --budget_;
    ++consumed_;
    any = true;
    if (c == '\n') return true;
    if (out.size() < max)
      out.push_back(static_cast<char>(c));
    else if (cut != nullptr)
      *cut = true;
  }
  if (std::ferror(fp_)) {
    error_ = true;
    out.clear();
    return false;
  }
  return any;
}

}  // namespace lexora
