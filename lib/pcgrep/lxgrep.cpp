// The classic grep interface: the scan into a named file or a stream, and the
// line routines getsf, cut, tr and searchline. The scan is in lxgrep_scan.cpp.
#include "lexora/lxgrep.h"

#include <cstdio>
#include <cstring>

#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/types.h"
#include "pcgrep/lxgrep_scan.h"

int16_t do_lxgrep(const char* word, int pos, const char* tmpfile) {
  // Opening for writing empties an existing file before pos is checked, so a rejected pos still
  // leaves tmpfile empty.
  FILE* out = tmpfile != nullptr ? std::fopen(tmpfile, "w") : nullptr;
  if (out == nullptr || pos < 1 || pos > NUMPARTS || indexfps[pos] == nullptr) {
    if (out != nullptr) std::fclose(out);
    return 1;
  }
  lexora::grep::scan_index(word, pos, [out](const char* field, size_t len) {
    std::fwrite(field, 1, len, out);
    std::fputc('\n', out);
  });
  std::fclose(out);
  return 0;
}

int16_t do_grep(const char* string, FILE* infile, FILE* outfile) {
  if (outfile == nullptr) return 0;
  lexora::grep::scan(string, infile, [outfile](const char* field, size_t len) {
    std::fwrite(field, 1, len, outfile);
    std::fputc('\n', outfile);
  });
  return 0;
}

// Works like fgets without storing the newline, but when the buffer fills, the character just read
// is dropped: with lim 4, "abcdef" gives "abc" and the next call starts at 'e'.
char* getsf(char* txt, int lim, FILE* fp) {
  if (txt == nullptr || fp == nullptr || lim <= 0) return nullptr;
  char* s = txt;
  int c;
  while ((c = std::getc(fp)) != EOF && c != '\n' && --lim > 0) *s++ = static_cast<char>(c);
  *s = '\0';
  // Null means the stream ended before any character; an empty line gives an empty string instead.
  return (c == EOF && s == txt) ? nullptr : txt;
}

// Fields count from 1 and the result points into s, whose next separator is overwritten: cut on "a
// b c" with which 2 and a blank returns "b" and leaves s as "a b".
char* cut(char* s, int which, char FS) {
  if (s == nullptr) return nullptr;
  for (int i = 1; i < which; ++i) {
    char* sep = std::strchr(s, FS);
    if (sep == nullptr || FS == '\0') return s + std::strlen(s);  // no such field: empty
    s = sep + 1;
  }
  if (FS != '\0') {
    char* sep = std::strchr(s, FS);
    if (sep != nullptr) *sep = '\0';
  }
  return s;
}

int tr(char* s, char rmv, char rplc) {
  if (s == nullptr) return 0;
  strsubst(s, rmv, rplc);
  return 1;
}

int searchline(const char* line, regexp* prog) { return regexec(prog, line); }
