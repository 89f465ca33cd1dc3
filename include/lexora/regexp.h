// Backtracking regular expressions compiled to a node program (pcgrep/regexp).
// Syntax is documented in lib/pcgrep/regexp.h beside the engine.
#ifndef LEXORA_REGEXP_H_
#define LEXORA_REGEXP_H_

#include <cstdint>

inline constexpr int RX_NSUBEXP = 10;

struct regexp {
  const char* startp[RX_NSUBEXP];
  const char* endp[RX_NSUBEXP];
  char regstart;        // every match begins with this character, when not 0
  char reganch;         // every match begins at the start of the string
  const char* regmust;  // literal every match contains, or null
  int16_t regmlen;      // its length
  char program[1];      // node program; first byte is the signature 156
};

regexp* regcomp(const char* exp);  // caller frees with free(); null on error
int16_t regexec(regexp* prog, const char* string);
void regerror(const char* s);  // receives every error text; does nothing

#endif  // LEXORA_REGEXP_H_
