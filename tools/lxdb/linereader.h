// Streaming line reader that never holds more than a bounded part of a line.
#ifndef LEXORA_TOOLS_LXDB_LINEREADER_H_
#define LEXORA_TOOLS_LXDB_LINEREADER_H_

#include <cstdio>
#include <string>
#include <vector>

namespace lxdb {

class LineReader {
 public:
  // `cap`: at most this many bytes of a line are kept in `line`; the rest of
  // a longer line is counted and skipped.
  LineReader(std::FILE* f, std::size_t cap) : f_(f), cap_(cap), buf_(1 << 16) {}

  // Reads the next line; false at the end of the file.
  bool next() {
    line.clear();
    length = 0;
    newline = false;
    start = pos_;
    while (true) {
      if (at_ == have_) {
        have_ = std::fread(buf_.data(), 1, buf_.size(), f_);
        at_ = 0;
        if (have_ == 0) break;
      }
      char c = buf_[at_++];
      ++pos_;
      ++length;
      if (c == '\n') {
        newline = true;
        break;
      }
      if (line.size() < cap_) line += c;
    }
    if (length == 0) return false;
    ++lineno;
    return true;
  }

  std::string line;         // the line without its newline, at most cap bytes
  std::size_t length = 0;   // full length, newline included
  long start = 0;           // byte offset of the line
  bool newline = false;     // whether the line ended with a newline
  long lineno = 0;          // 1-based number of the line just read
  bool truncated() const { return length - (newline ? 1 : 0) > line.size(); }

 private:
  std::FILE* f_;
  std::size_t cap_;
  std::vector<char> buf_;
  std::size_t at_ = 0, have_ = 0;
  long pos_ = 0;
};

}  // namespace lxdb

#endif  // LEXORA_TOOLS_LXDB_LINEREADER_H_
