// Input files of the tool: regular files only, read line by line.
#include "linereader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lxdb {

// Opens input files and splits them into lines while counting bytes, so that each line comes with
// its position in the file. A descriptor from open_regular passes to a LineReader, which closes
// it. Each next() takes bytes from a 64 KiB buffer and calls fill() when that is used up, so a
// line may span several reads.
int open_regular(const std::string& path, std::string& reason, int* err) {
  if (err != nullptr) *err = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // errno is saved before strerror or a later close can change it.
    if (err != nullptr) *err = errno;
    reason = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    if (err != nullptr) *err = errno;
    reason = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    ::close(fd);
    return -1;
  }
  int flags = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK was only for the open; reads are then ordinary blocking ones.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

LineReader::LineReader(int fd, std::size_t cap) : fd_(fd), cap_(cap), buf_(1 << 16) {}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineReader::fill() {
  while (true) {
    ssize_t n = ::read(fd_, buf_.data(), buf_.size());
    if (n >= 0) {
      have_ = static_cast<std::size_t>(n);
      at_ = 0;
      // False means end of file or failure; only `error` tells them apart.
      return n > 0;
    }
    if (errno == EINTR) continue;
    error = errno;
    have_ = at_ = 0;
    return false;
  }
}

bool LineReader::next() {
  line.clear();
  length = 0;
  newline = false;
  start = pos_;
  // A read error is final: later calls return false too.
  if (error != 0) return false;
  while (true) {
    if (at_ == have_ && !fill()) break;
    const char* from = buf_.data() + at_;
    std::size_t avail = have_ - at_;
    const void* nl = std::memchr(from, '\n', avail);
    std::size_t take =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - from) : avail;
    if (stop_long && length + take > cap_) {
      // Keep one byte past the cap, so that the caller sees the line is too
      // long, and read no further.
      take = cap_ + 1 - length;
      line.append(from, cap_ - line.size());
      length += take;
      at_ += take;
      pos_ += static_cast<long>(take);
      ++lineno;
      error = 0;
      return true;
    }
    if (line.size() < cap_) line.append(from, std::min(take, cap_ - line.size()));
    length += take;
    at_ += take;
    pos_ += static_cast<long>(take);
    if (nl != nullptr) {
      ++at_;
      ++pos_;
      ++length;
      newline = true;
      break;
    }
  }
  if (error != 0) return false;
  // An empty line has length 1 for its newline, so 0 means the end. "ab\ncd" gives start 0, length
  // 3, then start 3, length 2 without a newline.
  if (length == 0) return false;
  ++lineno;
  return true;
}

}  // namespace lxdb
