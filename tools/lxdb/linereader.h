// Opening of input files and a streaming line reader that never holds more
// than a bounded part of a line.
#ifndef LEXORA_TOOLS_LXDB_LINEREADER_H_
#define LEXORA_TOOLS_LXDB_LINEREADER_H_

#include <cstddef>
#include <string>
#include <vector>

namespace lxdb {

// Opens `path` for reading without blocking (a FIFO or device never stalls
// the open) and accepts only a regular file, a symlink to one included.
// Returns the descriptor, or -1 with the reason in `reason` (and the errno
// value in `*err` when given; 0 for a file of the wrong kind).
int open_regular(const std::string& path, std::string& reason, int* err = nullptr);

// Reads the lines of a descriptor it owns (closed by the destructor).
class LineReader {
 public:
  // `cap`: at most this many bytes of a line are kept in `line`; the rest of
  // a longer line is counted and skipped.
  LineReader(int fd, std::size_t cap);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads the next line; false at the end of the file or on a read error
  // (then `error` holds the errno value).
  bool next();

  std::string line;        // the line without its newline, at most cap bytes
  std::size_t length = 0;  // full length, newline included
  long start = 0;          // byte offset of the line
  bool newline = false;    // whether the line ended with a newline
  long lineno = 0;         // 1-based number of the line just read
  int error = 0;           // errno of a failed read, 0 when none
  bool stop_long = false;  // a line longer than cap ends the reading there
  bool truncated() const { return length - (newline ? 1 : 0) > line.size(); }

 private:
  bool fill();

  int fd_;
  std::size_t cap_;
  std::vector<char> buf_;
  std::size_t at_ = 0, have_ = 0;
  long pos_ = 0;
};

}  // namespace lxdb

#endif  // LEXORA_TOOLS_LXDB_LINEREADER_H_
