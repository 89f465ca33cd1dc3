// Matcher of the regular-expression engine: recursive backtracking over the
// node program, with the work of one regexec call bounded (a step budget that
// grows with the subject, RX_MAX_DEPTH nested recursions); past a bound the match fails. Without a
// search hint, only the start positions the program can begin with are tried.
#include <cstring>

#include "pcgrep/regexp.h"

namespace lexora::rx {
namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Match state of one regexec call.
struct Matcher {
  const char* input = nullptr;  // reginput
  const char* bol = nullptr;    // regbol
  const char** startp = nullptr;
  const char** endp = nullptr;
  long steps = 0;
  long budget = RX_MAX_STEPS;
  int depth = 0;
  bool exhausted = false;  // a bound was reached: every attempt now fails

  bool spend() {
    if (exhausted) return false;
    if (++steps > budget) {
      exhausted = true;
      regerror("regexp too complex");
      return false;
    }
    return true;
  }

  bool regtry(regexp* prog, const char* s);
  bool regmatch(const char* prog);
  bool descend(const char* prog);
  int regrepeat(const char* node);
};

bool Matcher::regtry(regexp* prog, const char* s) {
  input = s;
  for (int i = 0; i < RX_NSUBEXP; ++i) {
    startp[i] = nullptr;
    endp[i] = nullptr;
  }
  if (regmatch(prog->program + 1)) {
    startp[0] = s;
    endp[0] = input;
    return true;
  }
  return false;
}

// A recursion of the matcher, refused past the depth bound.
bool Matcher::descend(const char* prog) {
  if (depth >= RX_MAX_DEPTH) {
    if (!exhausted) {
      exhausted = true;
      regerror("regexp too complex");
    }
    return false;
  }
  ++depth;
  bool ok = regmatch(prog);
  --depth;
  return ok;
}

bool Matcher::regmatch(const char* prog) {
  const char* scan = prog;
  while (scan != nullptr) {
    if (!spend()) return false;
    const char* next = regnext(scan);
    unsigned char code = op(scan);
    switch (code) {
      case RX_AT_START:
        if (input != bol) return false;
        break;
      case RX_AT_END:
        if (*input != '\0') return false;
        break;
      case RX_ANY_CHAR:
        if (*input == '\0') return false;
        ++input;
        break;
      case RX_ONE_OF:
        if (*input == '\0' || std::strchr(operand(scan), *input) == nullptr) return false;
        ++input;
        break;
      case RX_NONE_OF:
        if (*input == '\0' || std::strchr(operand(scan), *input) != nullptr) return false;
        ++input;
        break;
      case RX_LITERAL: {
        const char* text = operand(scan);
        if (*text != *input) return false;
        size_t len = std::strlen(text);
        if (len > 1 && std::strncmp(text, input, len) != 0) return false;
        input += len;
        break;
      }
      case RX_EMPTY:
      case RX_LOOP:
        break;
      case RX_WORD_START:
        if (!is_word_char(*input)) return false;
        if (input > bol && is_word_char(input[-1])) return false;
        break;
      case RX_WORD_END:
        if (is_word_char(*input)) return false;
        break;
      case RX_ALT:
        if (next == nullptr || op(next) != RX_ALT) {
          next = operand(scan);  // a single alternative: no recursion
        } else {
          do {
            const char* save = input;
            if (descend(operand(scan))) return true;
            if (exhausted) return false;
            input = save;
            scan = regnext(scan);
          } while (scan != nullptr && op(scan) == RX_ALT);
          return false;
        }
        break;
      case RX_REPEAT0:
      case RX_REPEAT1: {
        char nextch = '\0';
        if (next != nullptr && op(next) == RX_LITERAL) nextch = *operand(next);
        int min = code == RX_REPEAT0 ? 0 : 1;
        const char* save = input;
        int no = regrepeat(operand(scan));
        steps += no;  // the scan over the repeated characters is work too
        while (no >= min) {
          if (!spend()) return false;  // and so is each step back
          if (nextch == '\0' || *input == nextch) {
            if (descend(next)) return true;
            if (exhausted) return false;
          }
          --no;
          input = save + no;
        }
        return false;
      }
      case RX_SUCCEED:
        return true;
      default:
        if (code > RX_GROUP_OPEN && code < RX_GROUP_OPEN + RX_NSUBEXP) {
          int n = code - RX_GROUP_OPEN;
          const char* save = input;
          if (!descend(next)) return false;
          if (startp[n] == nullptr) startp[n] = save;
          return true;
        }
        if (code > RX_GROUP_CLOSE && code < RX_GROUP_CLOSE + RX_NSUBEXP) {
          int n = code - RX_GROUP_CLOSE;
          const char* save = input;
          if (!descend(next)) return false;
          if (endp[n] == nullptr) endp[n] = save;
          return true;
        }
        regerror("memory corruption");
        return false;
    }
    scan = next;
  }
  regerror("corrupted pointers");
  return false;
}

int Matcher::regrepeat(const char* node) {
  const char* scan = input;
  const char* opnd = operand(node);
  int count = 0;
  switch (op(node)) {
    case RX_ANY_CHAR:
      count = static_cast<int>(std::strlen(scan));
      break;
    case RX_LITERAL:
      while (*scan != '\0' && *opnd == *scan) {
        ++count;
        ++scan;
      }
      break;
    case RX_ONE_OF:
      while (*scan != '\0' && std::strchr(opnd, *scan) != nullptr) {
        ++count;
        ++scan;
      }
      break;
    case RX_NONE_OF:
      while (*scan != '\0' && std::strchr(opnd, *scan) == nullptr) {
        ++count;
        ++scan;
      }
      break;
    default:
      regerror("internal foulup");
      count = 0;
      break;
  }
  input += count;
  return count;
}

// The start positions a match can have, read off the program: the bytes a
// match can begin with, and whether it can begin at the start of the string
// (a path that opens with ^). Positions that fit neither are not tried. When
// some path may succeed without consuming a character, or the program is too
// involved to read, every position is tried.
struct StartSet {
  bool all = false;
  bool bol = false;
  bool chars[256] = {};
  int budget = 256;  // nodes looked at

  void add_range(int from, int to) {
    for (int c = from; c <= to; ++c) chars[c] = true;
  }
  // The bytes the single-character node can match.
  void add_single(const char* node) {
    const char* opnd = operand(node);
    switch (op(node)) {
      case RX_ANY_CHAR:
        add_range(1, 255);
        break;
      case RX_LITERAL:
        chars[static_cast<unsigned char>(*opnd)] = true;
        break;
      case RX_ONE_OF:
        for (const char* c = opnd; *c != '\0'; ++c) chars[static_cast<unsigned char>(*c)] = true;
        break;
      case RX_NONE_OF:
        for (int c = 1; c <= 255; ++c)
          if (std::strchr(opnd, c) == nullptr) chars[c] = true;
        break;
      default:
        all = true;
        break;
    }
  }
  // Adds the first bytes of every path from `scan`.
  void walk(const char* scan) {
    while (!all) {
      if (scan == nullptr || --budget < 0) {
        all = true;
        return;
      }
      const char* next = regnext(scan);
      unsigned char code = op(scan);
      switch (code) {
        case RX_AT_START:
          bol = true;
          return;
        case RX_ANY_CHAR:
        case RX_ONE_OF:
        case RX_NONE_OF:
        case RX_LITERAL:
        case RX_REPEAT1:
          add_single(code == RX_REPEAT1 ? operand(scan) : scan);
          return;
        case RX_REPEAT0:
          add_single(operand(scan));
          break;  // and what follows, when it repeats no time
        case RX_EMPTY:
        case RX_LOOP:
        case RX_WORD_START:
        case RX_WORD_END:
          break;
        case RX_ALT:
          if (next == nullptr || op(next) != RX_ALT) {
            next = operand(scan);
            break;
          }
          for (const char* a = scan; a != nullptr && op(a) == RX_ALT && !all; a = regnext(a))
            walk(operand(a));
          return;
        default:
          if (code > RX_GROUP_OPEN && code < RX_GROUP_CLOSE + RX_NSUBEXP && code != RX_GROUP_CLOSE)
            break;
          all = true;  // success without a character, the end, or unknown
          return;
      }
      scan = next;
    }
  }
};

int16_t execute(regexp* prog, const char* string, bool filter) {
  if (prog == nullptr || string == nullptr) {
    regerror("NULL parameter");
    return 0;
  }
  if (static_cast<unsigned char>(prog->program[0]) != RX_SIGNATURE) {
    regerror("corrupted program");
    return 0;
  }
  if (prog->regmust != nullptr) {
    const char* s = string;
    while ((s = std::strchr(s, prog->regmust[0])) != nullptr) {
      if (std::strncmp(s, prog->regmust, static_cast<size_t>(prog->regmlen)) == 0) break;
      ++s;
    }
    if (s == nullptr) return 0;
  }

  Matcher m;
  const long length = static_cast<long>(std::strlen(string));
  m.budget = length > (RX_MAX_STEPS - RX_STEPS_BASE) / RX_STEPS_PER_CHAR
                 ? RX_MAX_STEPS
                 : RX_STEPS_BASE + RX_STEPS_PER_CHAR * length;
  m.bol = string;
  m.startp = prog->startp;
  m.endp = prog->endp;
  if (prog->reganch) return m.regtry(prog, string) ? 1 : 0;

  const char* s = string;
  if (prog->regstart != '\0') {
    while ((s = std::strchr(s, prog->regstart)) != nullptr) {
      if (m.regtry(prog, s)) return 1;
      if (m.exhausted) return 0;
      ++s;
    }
    return 0;
  }
  StartSet start;
  if (filter) start.walk(prog->program + 1);
  if (!filter || start.all) {
    do {
      if (m.regtry(prog, s)) return 1;
      if (m.exhausted) return 0;
    } while (*s++ != '\0');
    return 0;
  }
  for (;; ++s) {
    if ((s == string && start.bol) || start.chars[static_cast<unsigned char>(*s)]) {
      if (m.regtry(prog, s)) return 1;
      if (m.exhausted) return 0;
    }
    if (*s == '\0') break;
  }
  return 0;
}

}  // namespace

int16_t regexec_every_position(regexp* prog, const char* string) {
  return execute(prog, string, false);
}

}  // namespace lexora::rx

using namespace lexora::rx;

int16_t regexec(regexp* prog, const char* string) { return execute(prog, string, true); }
