// The eight string helpers shared by every module.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lexora/globals.h"
#include "lexora/lxutil.h"

// Small scans over NUL-terminated strings. The case and substitution helpers edit the caller's
// buffer in place and return it, while the lookups turn text into small numeric codes. They differ
// on a miss: getptrtype returns the index past its last symbol, StrToPos returns -1, and getpos
// and getsstype end the process.
int16_t cntwords(const char* s, char separator) {
  auto is_sep = [separator](char c) { return c == separator || c == ' ' || c == '_'; };
  // A run of separators adds one, so "a_-b" split at '-' gives 2; a leading or trailing run adds
  // one too, and "" gives 1.
  int16_t words = 1;
  while (*s != '\0') {
    if (is_sep(*s)) {
      ++words;
      while (*s != '\0' && is_sep(*s)) ++s;
    } else {
      ++s;
    }
  }
  return words;
}

char* strtolower(char* word) {
  for (char* s = word; *s != '\0'; ++s) {
    if (*s >= 'A' && *s <= 'Z') {
      *s = static_cast<char>(*s - 'A' + 'a');
    } else if (*s == '(') {
      *s = '\0';  // cuts an adjective marker such as "(p)"
      break;
    }
  }
  return word;
}

char* ToLowerCase(char* str) {
  for (char* s = str; *s != '\0'; ++s)
    if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s - 'A' + 'a');
  return str;
}

char* strsubst(char* str, char from, char to) {
  // strchr finds the terminator when asked for '\0', so going on would overwrite it and search
  // past the string.
  if (from == '\0') return str;
  for (char* s = std::strchr(str, from); s != nullptr; s = std::strchr(s + 1, from)) *s = to;
  return str;
}

int16_t getptrtype(const char* ptrstr) {
  int16_t i = 1;
  for (; ptrtyp[i] != nullptr; ++i)
    if (std::strcmp(ptrstr, ptrtyp[i]) == 0) return i;
  return i;  // 27: no symbol matched
}

int16_t getpos(const char* s) {
  if (int pos = lexora::format::pos_of_letter(*s); pos != 0) return static_cast<int16_t>(pos);
  std::fprintf(stderr, "Error: unknown part of speech %s\n", s);
  std::exit(-1);
}

int16_t getsstype(const char* s) {
  if (int type = lexora::format::sstype_of_letter(*s); type != 0) return static_cast<int16_t>(type);
  std::fprintf(stderr, "Error: unknown synset type %s\n", s);
  std::exit(-1);
}

int16_t StrToPos(const char* str) {
  for (int16_t pos = NOUN; pos <= ADV; ++pos)
    if (std::strcmp(str, partnames[pos]) == 0) return pos;
  return -1;
}
