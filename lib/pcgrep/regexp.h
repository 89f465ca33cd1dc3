// The regular-expression engine of pcgrep: a pattern is compiled into a
// compact byte program of nodes and matched by backtracking.
//
// Syntax (byte-oriented, no case folding):
//
//   c        an ordinary character matches itself
//   \c       any character c other than '<', '>' (or the end) matches literally
//   .        any one character
//   [set]    one character of the set; [^set] one character not in it.
//            a-z is a range of byte values; a ']' or '-' right after '[' or
//            '[^' is literal, and so is a '-' right before the closing ']'.
//            Nothing else is special inside (a backslash is an ordinary byte).
//   ^  $     the start / the end of the string
//   \<       a word starts here: this character is a word character and the
//            one before it is not (or there is none)
//   \>       this character is not a word character (or is the end)
//            (word characters: ASCII letters, digits and '_')
//   ( )      a group, numbered 1..9 in order of its opening parenthesis
//   |  \n    separate alternatives (a newline works like '|')
//   * + ?    after an atom: zero or more, one or more, zero or one; greedy.
//            A repetition sign may not follow another one, nor start an
//            alternative, nor (for * and +) follow an atom that can match
//            the empty string.
//
// Program layout: the signature byte RX_SIGNATURE, then nodes. A node is one
// opcode byte and a two-byte "next" offset, high byte first (0: no next node);
// RX_LITERAL, RX_ONE_OF and RX_NONE_OF carry a NUL-terminated operand after
// the header, and RX_ALT, RX_REPEAT0/1 hold a sub-program there. The next node
// is at node + offset, except for RX_LOOP, whose next is at node - offset.
//
// This header is private to the engine (and its tests); the public record and
// entry points are in lexora/regexp.h.
#ifndef LEXORA_LIB_PCGREP_REGEXP_H_
#define LEXORA_LIB_PCGREP_REGEXP_H_

#include <cstdint>

#include "lexora/regexp.h"

namespace lexora::rx {

inline constexpr unsigned char RX_SIGNATURE = 156;

enum Opcode : unsigned char {
  RX_SUCCEED = 0,
  RX_AT_START = 1,
  RX_AT_END = 2,
  RX_ANY_CHAR = 3,
  RX_ONE_OF = 4,
  RX_NONE_OF = 5,
  RX_ALT = 6,
  RX_LOOP = 7,
  RX_LITERAL = 8,
  RX_EMPTY = 9,
  RX_REPEAT0 = 10,
  RX_REPEAT1 = 11,
  RX_WORD_START = 12,
  RX_WORD_END = 13,
  RX_GROUP_OPEN = 20,   // + group number 1..9
  RX_GROUP_CLOSE = 30,  // + group number 1..9
};

// Properties of a compiled piece, passed up while compiling.
enum : int {
  RXF_WIDTH = 1,       // cannot match the empty string
  RXF_SINGLE = 2,      // exactly one character, one node: may use RX_REPEAT0/1
  RXF_STAR_START = 4,  // starts with a repetition: look for a regmust hint
};

inline constexpr long RX_MAX_PROGRAM = 32767;  // a program this big is refused

// Matching is exact: a failed (node, position) pair is remembered within one
// regexec call and never explored again, so a subject of n characters costs
// at most a few steps per node and position pair, never exponential time.
// A match first runs without that memo for up to RX_PLAIN_STEPS_BASE +
// RX_PLAIN_STEPS_PER_CHAR steps per character (ordinary patterns need far
// fewer); past that it goes on with the memo. Neither changes a result.
inline constexpr long RX_PLAIN_STEPS_BASE = 256;
inline constexpr long RX_PLAIN_STEPS_PER_CHAR = 16;

inline unsigned char op(const char* p) { return static_cast<unsigned char>(*p); }
inline int next_offset(const char* p) {
  return (static_cast<unsigned char>(p[1]) << 8) | static_cast<unsigned char>(p[2]);
}
inline char* operand(char* p) { return p + 3; }
inline const char* operand(const char* p) { return p + 3; }

// Follows a node's next offset (backwards for RX_LOOP); null for offset 0.
inline const char* regnext(const char* p) {
  if (p == nullptr) return nullptr;
  int offset = next_offset(p);
  if (offset == 0) return nullptr;
  return op(p) == RX_LOOP ? p - offset : p + offset;
}

// regexec without skipping the start positions a match cannot have; the
// same result, for tests to compare against.
int16_t regexec_every_position(regexp* prog, const char* string);

// Tests only: observes every text passed to regerror (null: none).
using regerror_observer = void (*)(const char* text);
regerror_observer set_regerror_observer(regerror_observer fn);

}  // namespace lexora::rx

#endif  // LEXORA_LIB_PCGREP_REGEXP_H_
