// The editing routines of a sorted file (copyfile, replace_line,
// insert_line): the insertion point from the stream search (stream.cpp), the
// tail of the file saved before anything is overwritten.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "binsearch/stream.h"
#include "lexora/binsearch.h"

namespace {

using lexora::detail::sorted::read_whole_line;
using lexora::detail::sorted::search_key;
using lexora::detail::sorted::stream_line;
using lexora::detail::sorted::stream_offset;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using TempFile = std::unique_ptr<FILE, FileCloser>;

// Writes `text` character for character and adds its newline when missing,
// so a line never runs into the one after it.  Returns the bytes written.
long put_line(const char* text, FILE* fp) {
  size_t n = std::strlen(text);
  std::fwrite(text, 1, n, fp);
  if (n > 0 && text[n - 1] == '\n') return static_cast<long>(n);
  std::fputc('\n', fp);
  return static_cast<long>(n) + 1;
}

long copy_counting(FILE* fromfp, FILE* tofp) {
  char buf[8192];
  long total = 0;
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fromfp)) > 0) {
    std::fwrite(buf, 1, n, tofp);
    total += static_cast<long>(n);
  }
  return total;
}

// Saves everything from fp's position on into a new temporary file, which
// comes back rewound; null when that could not be done completely, so that
// nothing of the file is overwritten before its tail is safe.
TempFile save_rest(FILE* fp, long& saved) {
  TempFile tmp(std::tmpfile());
  if (!tmp) return tmp;
  saved = copy_counting(fp, tmp.get());
  if (std::ferror(fp) || std::fflush(tmp.get()) != 0 || std::ferror(tmp.get())) {
    std::clearerr(fp);
    return nullptr;
  }
  std::rewind(tmp.get());
  return tmp;
}

// Writes the new line and the saved tail at `at`; false on a write error.
bool write_back(FILE* fp, long at, bool end_last, const char* newline, FILE* tail, long& written) {
  if (std::fseek(fp, at, SEEK_SET) != 0) return false;
  written = 0;
  if (end_last) written += std::fputc('\n', fp) == EOF ? 0 : 1;
  written += put_line(newline, fp);
  copy_counting(tail, fp);
  bool ok = std::fflush(fp) == 0 && !std::ferror(fp);
  if (!ok) std::clearerr(fp);
  return ok;
}

}  // namespace

void copyfile(FILE* fromfp, FILE* tofp) {
  if (fromfp == nullptr || tofp == nullptr) return;
  copy_counting(fromfp, tofp);
}

char* replace_line(const char* newline, const char* word, FILE* fp) {
  if (newline == nullptr || word == nullptr || fp == nullptr) return nullptr;
  if (search_key(word, fp) != 1) return nullptr;
  long at = stream_offset();
  if (std::fseek(fp, at, SEEK_SET) != 0) return nullptr;
  long oldlen = read_whole_line(fp);
  long rest = 0;
  TempFile tmp = save_rest(fp, rest);
  if (!tmp) return nullptr;
  long written = 0;
  bool ok = write_back(fp, at, false, newline, tmp.get(), written);
  // A shorter line leaves the old tail behind: cut the file to its new length.
  if (ok && written < oldlen) {
    int fd = fileno(fp);
    ok = fd >= 0 && ftruncate(fd, static_cast<off_t>(at + written + rest)) == 0;
  }
  return ok ? stream_line() : nullptr;
}

char* insert_line(const char* newline, const char* word, FILE* fp) {
  if (newline == nullptr || word == nullptr || fp == nullptr) return nullptr;
  if (search_key(word, fp) != 0) return nullptr;
  long at = stream_offset();
  // When the file's last line lacks its newline and the new line goes after
  // it, that line is ended first.
  bool end_last = false;
  if (at > 0) {
    if (std::fseek(fp, at - 1, SEEK_SET) != 0) return nullptr;
    int c = getc_unlocked(fp);
    end_last = c != '\n' && c != EOF;
  }
  if (std::fseek(fp, at, SEEK_SET) != 0) return nullptr;
  long rest = 0;
  TempFile tmp = save_rest(fp, rest);
  if (!tmp) return nullptr;
  long written = 0;
  bool ok = write_back(fp, at, end_last, newline, tmp.get(), written);
  return ok ? const_cast<char*>(newline) : nullptr;
}
