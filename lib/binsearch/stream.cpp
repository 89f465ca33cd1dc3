// The sorted-file search of the classic interface over open streams
// (bin_search, bin_search_key), and the state the editing routines share
// with it (edit.cpp).
//
// A stream is probed through itself: seek, skip to the next line, read it
// (probe.h runs the bisection). The streams whose files a reader already
// holds mapped (the classic start-up's, by the database it opened) are
// answered by that reader instead (set_stream_answer), from the same file.
//
// The text handed back in `line` holds at most 8191 characters: a longer
// line comes back cut to its first 8191 characters, without its newline.
// Insertion points always use the real end of a line.
#include "lexora/binsearch.h"

#include <cstdio>
#include <string>

#if defined(__GLIBC__) || defined(__linux__)
#include <stdio_ext.h>
#define LX_HAVE_FPENDING 1
#endif

#include "binsearch/probe.h"
#include "binsearch/stream.h"
#include "lexora/types.h"

namespace lexora::detail::sorted {
namespace {

constexpr long kLineMax = LX_INDEX_LINE - 1;  // characters kept in `line`

struct BinsearchState {
  char line[LX_INDEX_LINE] = {};
  long offset = 0;
  StreamAnswer answer = nullptr;
  std::string key;  // key of the last line probed through a stream
};

BinsearchState& state() {
  static BinsearchState s;
  return s;
}

// Probing through the stream: seek, skip to the next line, read it.  The
// probed line is copied into `line` (cut at 8191 characters) as it is read.
class StreamFile {
 public:
  StreamFile(FILE* fp, long size) : fp_(fp), size_(size) {}
  long size() const { return size_; }

  Probe probe(long mid) {
    Probe p;
    long pos;
    if (mid <= 1) {
      if (std::fseek(fp_, 0, SEEK_SET) != 0) return p;
      pos = 0;
      int c = getc_unlocked(fp_);
      if (c == '\n')
        pos = 1;
      else if (c != EOF)
        std::ungetc(c, fp_);
    } else {
      if (std::fseek(fp_, mid - 1, SEEK_SET) != 0) return p;
      pos = mid - 1;
      int c;
      while ((c = getc_unlocked(fp_)) != EOF) {
        ++pos;
        if (c == '\n') break;
      }
    }
    std::string& key = state().key;
    key.clear();
    long start = pos;
    int c = getc_unlocked(fp_);
    if (c == EOF) return p;
    while (c != EOF && c != ' ' && c != '\n') {
      key.push_back(static_cast<char>(c));
      c = getc_unlocked(fp_);
    }
    // Copy the line into `line` as far as it fits, then skip the rest.
    char* out = state().line;
    long kept = 0;
    for (char ch : key) {
      if (kept < kLineMax) out[kept++] = ch;
    }
    long len = static_cast<long>(key.size());
    while (c != EOF) {
      if (kept < kLineMax) out[kept++] = static_cast<char>(c);
      ++len;
      if (c == '\n') break;
      c = getc_unlocked(fp_);
    }
    out[kept] = '\0';
    p.found = true;
    p.start = start;
    p.end = start + len;
    p.key = key;
    return p;
  }
  long line_end(const Probe& p) const { return p.end; }
  void keep_line(const Probe&) const {}  // already copied while reading
  void hint(long, size_t) const {}
  void hint_range(long, long) const {}
  Probe probe_node(long mid, size_t) { return probe(mid); }
  const SortedHash* hash() const { return nullptr; }  // a stream is always bisected
  const char* data() const { return nullptr; }

 private:
  FILE* fp_;
  long size_;
};

// Flushes output still buffered in the stream, so that the descriptor (and
// a mapping of it) sees everything written through the stream.
void sync_stream(FILE* fp) {
#ifdef LX_HAVE_FPENDING
  if (__fpending(fp) > 0) std::fflush(fp);
#else
  std::fflush(fp);
#endif
}

long stream_length(FILE* fp) {
  if (std::fseek(fp, 0, SEEK_END) != 0) return -1;
  return std::ftell(fp);
}

// Runs the bisection over the stream. Returns -1 when the file's length
// cannot be told (nothing found then), else 1 or 0.
template <typename Fn>
int with_file(FILE* fp, Fn&& fn) {
  sync_stream(fp);
  long len = stream_length(fp);
  if (len < 0) return -1;
  StreamFile file(fp, len);
  return fn(file) ? 1 : 0;
}

}  // namespace

char* stream_line() { return state().line; }
void set_stream_answer(StreamAnswer answer) { state().answer = answer; }
long& stream_offset() { return state().offset; }

// Reads the line at the stream's position into `line` (cut at 8191
// characters) and skips the rest of it.  Returns the line's full length.
long read_whole_line(FILE* fp) {
  char* out = state().line;
  long kept = 0;
  long len = 0;
  int c;
  while ((c = getc_unlocked(fp)) != EOF) {
    if (kept < kLineMax) out[kept++] = static_cast<char>(c);
    ++len;
    if (c == '\n') break;
  }
  out[kept] = '\0';
  return len;
}

// bin_search_key with -1 for a file that could not be searched, so that the
// editing routines never write at an insertion point they did not find.
int search_key(const char* word, FILE* fp) {
  BinsearchState& s = state();
  s.line[0] = '\0';
  s.offset = 0;
  if (word == nullptr || fp == nullptr) return 0;
  return with_file(fp, [word, &s](auto& file) {
    if (file.size() <= 0) {
      s.offset = 0;
      return false;
    }
    // A file of a single line is decided by that line's key alone.
    Probe first = file.probe(0);
    if (!first.found) {  // the file is one empty line
      bool empty_word = word[0] == '\0';
      s.offset = empty_word ? 0 : file.size();
      return empty_word;
    }
    if (file.line_end(first) >= file.size()) {
      int c = compare_key(first.key, word);
      if (c == 0) {
        file.keep_line(first);
        s.offset = first.start;
        return true;
      }
      s.offset = c > 0 ? first.start : file.size();
      return false;
    }
    return bisect(file, word, &s.offset);
  });
}

}  // namespace lexora::detail::sorted

using lexora::detail::sorted::BinsearchState;
using lexora::detail::sorted::find_line;
using lexora::detail::sorted::search_key;
using lexora::detail::sorted::state;
using lexora::detail::sorted::with_file;

char* bin_search(const char* word, FILE* fp) {
  BinsearchState& s = state();
  s.line[0] = '\0';
  if (word == nullptr || fp == nullptr) return nullptr;
  if (s.answer != nullptr) {
    if (int r = s.answer(fp, word, s.line); r >= 0) return r == 1 ? s.line : nullptr;
  }
  int r = with_file(fp, [word](auto& file) { return find_line(file, word); });
  return r == 1 ? s.line : nullptr;
}

int bin_search_key(const char* word, FILE* fp) {
  int r = search_key(word, fp);
  if (r < 0) state().offset = 0;
  return r == 1 ? 1 : 0;
}

long bin_search_offset() { return state().offset; }
