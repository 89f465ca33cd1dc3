// Safe access to the files of a database directory.
//
// - The directory is resolved once (DbDir) and every file is opened relative
//   to that descriptor, so a reader sees one version of a database even while
//   a writer exchanges directories or switches a symlink under the same name.
// - Only regular files are opened (a symlink to one is fine); a FIFO, device,
//   socket or directory is refused without blocking, and so is a file longer
//   than the format can address.
// - Mappings are read-only and whole-file (MappedFile). Reading one inside
//   guarded_read() turns the SIGBUS of a page the file no longer backs (the
//   file shrank under the mapping) into a plain failure of that read.
// - LineReader reads a stream a line at a time within a line length and a
//   byte budget, so no file can grow memory or keep a reader spinning.
#ifndef LEXORA_LIB_DBFILE_DBFILE_H_
#define LEXORA_LIB_DBFILE_DBFILE_H_

#include <sys/stat.h>

#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "lexora/types.h"

namespace lexora {

// Largest database file opened: byte offsets in the formats are signed 32-bit.
inline constexpr std::int64_t kMaxDbFileBytes = INT32_MAX;
// Largest file read whole into a table (the cousin tops pairs).
inline constexpr std::int64_t kMaxTableFileBytes = std::int64_t{16} << 20;
// The lexicographer name lines end before this byte of the noun data file:
// the offset of the first synset line (`datastart`) is 16-bit.
inline constexpr std::int64_t kNameListEnd = INT16_MAX;
// Longest line any database file holds, newline included: an index line has
// at most 8191 characters, a data line fits its 15360-byte buffer.
inline constexpr std::size_t kMaxLineBytes = LX_DATA_LINE;

// An owned file descriptor, closed on destruction. Movable, not copyable.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }          // the descriptor, -1 when none
  bool valid() const { return fd_ >= 0; }  // holds a descriptor
  int release();                           // gives up ownership; returns the descriptor
  void reset(int fd = -1);                 // closes the held descriptor, holds `fd`

 private:
  int fd_ = -1;
};

// Why an open or a mapping failed.
struct FileError {
  int err = 0;         // errno of the failing call; 0 when the file was refused
  std::string reason;  // strerror(err), or why the file was refused ("not a regular file" ...)
  // True when the file exists and opened but is not one we read (special
  // file, directory, too large); false for a failed system call.
  bool refused() const { return err == 0 && !reason.empty(); }
};

// Opens `name` relative to directory descriptor `dirfd` (AT_FDCWD for the
// current directory) for reading: O_NONBLOCK while opening (a FIFO never
// blocks), regular files only, at most `max_bytes` long, close-on-exec.
// Returns an invalid descriptor and fills *error (when given) on failure.
UniqueFd open_db_file(int dirfd, const char* name, FileError* error,
                      std::int64_t max_bytes = kMaxDbFileBytes);

// Wraps a descriptor from open_db_file in a read-only stdio stream that owns
// it; null (and the descriptor closed) when that fails.
FILE* stream_from(UniqueFd fd);

class MappedFile;

// A database directory resolved once. Movable, not copyable.
class DbDir {
 public:
  DbDir() = default;
  // Opens `path` as a directory (a symlink to one is followed, once);
  // an invalid DbDir with *error filled when that fails.
  static DbDir open(const std::string& path, FileError* error = nullptr);

  bool valid() const { return fd_.valid(); }         // the directory opened
  int fd() const { return fd_.get(); }               // its descriptor, -1 when invalid
  const std::string& path() const { return path_; }  // the path as given

  // open_db_file relative to this directory; fails (EBADF) when invalid.
  UniqueFd open_file(const char* name, FileError* error = nullptr,
                     std::int64_t max_bytes = kMaxDbFileBytes) const;
  // open_file as a read-only stream owning its descriptor; null on failure.
  FILE* open_stream(const char* name, FileError* error = nullptr,
                    std::int64_t max_bytes = kMaxDbFileBytes) const;
  // Maps `name` whole, read-only, with the checks of open_file (regular, at
  // most `max_bytes`, never blocking) and one fstat; the descriptor is closed
  // at once. An invalid mapping, with *error filled, on failure.
  MappedFile map_file(const char* name, FileError* error = nullptr,
                      std::int64_t max_bytes = kMaxDbFileBytes) const;
  // The checks of map_file without the mapping: the descriptor (never to be
  // read through: O_NONBLOCK may stay on it) and its fstat in *st.
  UniqueFd open_checked(const char* name, struct stat* st, FileError* error = nullptr,
                        std::int64_t max_bytes = kMaxDbFileBytes) const;

 private:
  UniqueFd fd_;
  std::string path_;
};

// A read-only shared mapping of a whole regular file, with the identity the
// file had when it was mapped. Movable, not copyable. Read its bytes only
// inside guarded_read(): the file may shrink under the mapping.
class MappedFile {
 public:
  MappedFile() = default;
  friend class DbDir;
  // Maps the file behind `fd` (regular, at most `max_bytes`). An empty file
  // gives a valid mapping of size 0 with data() null. Invalid, with *error
  // filled, on failure.
  static MappedFile map(int fd, FileError* error = nullptr,
                        std::int64_t max_bytes = kMaxDbFileBytes);
  // Maps `st.st_size` bytes of the file behind `fd`, which `st` (its fstat,
  // already checked) describes. Invalid, with *error filled, on failure.
  static MappedFile map_described(int fd, const struct stat& st, FileError* error = nullptr);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() { reset(); }

  bool valid() const { return valid_; }       // a mapping (possibly empty) is held
  const char* data() const { return data_; }  // first byte; null when empty or invalid
  std::size_t size() const { return size_; }  // length mapped
  std::string_view bytes() const { return {data_, size_}; }  // the whole mapping
  const struct stat& identity() const { return st_; }        // fstat at mapping time
  // True when `st` describes the same file as mapped, unchanged since
  // (device, inode, size, modification and change times).
  bool unchanged(const struct stat& st) const;
  // True when the file behind `fd` is still the one mapped, unchanged.
  bool unchanged(int fd) const;
  void reset();  // unmaps; invalid afterwards

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  struct stat st_ = {};
  bool valid_ = false;
};

// A database file opened and checked at once, mapped on its first use, so
// that opening a directory costs an open and an fstat per file and only the
// files a caller reads are mapped. The descriptor is held until the mapping
// is made (the file read is the one opened, whatever happens to its name),
// then closed. Thread-safe: the first caller maps, concurrent callers wait
// for that mapping. Neither movable nor copyable.
class LazyMapping {
 public:
  LazyMapping() = default;
  LazyMapping(const LazyMapping&) = delete;
  LazyMapping& operator=(const LazyMapping&) = delete;

  // Opens `name` of `dir` with the checks of DbDir::map_file; false, with
  // *error filled, when it cannot be opened. Call once, before any use.
  bool open(const DbDir& dir, const char* name, FileError* error = nullptr,
            std::int64_t max_bytes = kMaxDbFileBytes);
  bool opened() const { return opened_; }  // open() succeeded
  // The whole file, mapped on the first call: invalid when the file did not
  // open or could not be mapped (then *error, when given, says why).
  const MappedFile& get(FileError* error = nullptr) const;
  // A read-only stream of the file opened, through a descriptor of its own;
  // null when the file did not open or is mapped already (its descriptor is
  // closed then).
  FILE* stream() const;

 private:
  void map_now() const;

  bool opened_ = false;
  struct stat st_ = {};
  mutable UniqueFd fd_;
  mutable MappedFile file_;
  mutable FileError map_error_;
  mutable std::atomic<bool> ready_{false};
  mutable std::mutex mutex_;  // held by the caller that maps
};

namespace dbfile_detail {
// One guarded region of one thread; regions nest.
struct GuardFrame {
  sigjmp_buf env;
  GuardFrame* prev = nullptr;
};
// Installs the process's SIGBUS handler (once) and makes `frame` this
// thread's innermost region.
void enter_guard(GuardFrame* frame);
// Ends the innermost region of this thread, which must be `frame`.
void leave_guard(GuardFrame* frame);
}  // namespace dbfile_detail

// Runs `fn()` so that a SIGBUS raised on this thread while it runs (a read of
// a mapped page that its file no longer backs) ends it at once: returns false
// then, true when `fn` ran to its end. Thread-safe; regions nest. `fn` must be
// a plain read loop: it may not own anything that needs destroying (no
// std::string, no allocation, no locks) and must not throw, since a fault
// leaves it without unwinding. A SIGBUS outside every region keeps its
// usual effect.
template <typename Fn>
bool guarded_read(Fn&& fn) {
  dbfile_detail::GuardFrame frame;
  dbfile_detail::enter_guard(&frame);
  if (sigsetjmp(frame.env, 0) != 0) {
    dbfile_detail::leave_guard(&frame);
    return false;
  }
  fn();
  dbfile_detail::leave_guard(&frame);
  return true;
}

// Copies `n` bytes of a mapping at `src` to `dst` under guarded_read; false
// (and `dst` partly written) when the mapping faulted.
bool guarded_copy(void* dst, const char* src, std::size_t n);

// Bytes guarded_copy_readable copies at a time once a copy has faulted: a page.
inline constexpr std::size_t kFaultCopyPiece = 4096;

// Copies `n` bytes of a mapping at `src` to `dst` like guarded_copy; when the
// mapping faults (its file shrank), copies again a page at a time and returns
// how many leading bytes were copied before the first page that faults, so
// only the unreadable tail is lost. `n` when nothing faulted.
std::size_t guarded_copy_readable(void* dst, const char* src, std::size_t n);

// Reads a stream a line at a time, from its current position, within a byte
// budget: a file of any size or content costs at most that many reads.
class LineReader {
 public:
  // Reads `fp` from its position; at most `budget` bytes in all.
  LineReader(FILE* fp, std::int64_t budget) : fp_(fp), budget_(budget) {}

  // The next line, without its newline, into `out`, cut to `max` bytes (the
  // rest of a longer line is skipped, within the budget; *cut set when given).
  // False at the end of the file, of the budget or on a read error, with
  // nothing read; a last line without a newline is still a line.
  bool next(std::string& out, std::size_t max, bool* cut = nullptr);
  bool error() const { return error_; }                // a read failed
  bool exhausted() const { return budget_ <= 0; }      // the budget ran out
  std::int64_t consumed() const { return consumed_; }  // bytes read so far

 private:
  FILE* fp_;
  std::int64_t budget_;
  std::int64_t consumed_ = 0;
  bool error_ = false;
};

}  // namespace lexora

#endif  // LEXORA_LIB_DBFILE_DBFILE_H_
