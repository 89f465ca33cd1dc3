// Compiler of the regular-expression engine: recursive descent over the
// pattern, run twice. The first pass only counts the program's bytes, the
// second emits them into a block allocated to that size.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "pcgrep/regexp.h"

namespace lexora::rx {

namespace {

// Turns a pattern string into a linked byte program inside one malloc'd record. regcomp drives
// Compiler::reg, which goes down through regbranch, regpiece and regatom and is entered again for
// a parenthesis; these return the first node they made, or null once an error is reported, and
// pass RXF_ properties up through flagp. Nodes are emitted unlinked, and regtail and regoptail
// join them when the later node's place is known. Both passes must take the same path through the
// parser, so regcomp compares their byte counts before it derives the search hints.
bool is_repeat_sign(char c) { return c == '*' || c == '+' || c == '?'; }

// Compile state of one regcomp call. While `code` is &dummy the bytes are
// only counted in `size`; otherwise they go to [program, limit).
struct Compiler {
  const char* parse = nullptr;  // regparse: input cursor
  int npar = 1;                 // regnpar: next group number
  char* code = nullptr;         // regcode: output cursor
  long size = 0;                // regsize: bytes counted in the sizing pass
  // Holds no data: its address marks the sizing pass and stands in for a node that was not
  // emitted, which is why the linking methods test for it before they read or write a header.
  char dummy = 0;               // regdummy
  char* program = nullptr;
  char* limit = nullptr;
  bool overrun = false;  // the emitting pass outgrew the counted size

  bool sizing() const { return code == &dummy; }

  char* fail(const char* text) {
    regerror(text);
    return nullptr;
  }

  void regc(char b) {
    if (sizing()) {
      ++size;
    } else if (code < limit) {
      *code++ = b;
    } else {
      overrun = true;
    }
  }

  char* regnode(unsigned char opcode) {
    if (sizing()) {
      size += 3;
      return &dummy;
    }
    if (limit - code < 3) {
      overrun = true;
      return &dummy;
    }
    char* node = code;
    node[0] = static_cast<char>(opcode);
    node[1] = 0;
    node[2] = 0;
    code += 3;
    return node;
  }

  // Moves [opnd, code) up by 3 bytes and writes a node header at opnd.
  void reginsert(unsigned char opcode, char* opnd) {
    if (sizing() || opnd == &dummy) {
      size += 3;
      return;
    }
    if (limit - code < 3) {
      overrun = true;
      return;
    }
    // The offsets inside the moved piece are relative, so they stay right. The piece must still be
    // the last thing emitted and nothing may link to it yet; regbranch links it only after
    // regpiece returns.
    std::memmove(opnd + 3, opnd, static_cast<size_t>(code - opnd));
    code += 3;
    opnd[0] = static_cast<char>(opcode);
    opnd[1] = 0;
    opnd[2] = 0;
  }

  // Points the last node of p's chain at val.
  void regtail(char* p, const char* val) {
    if (p == &dummy || p == nullptr || val == &dummy) return;
    char* scan = p;
    // A chain never has more nodes than the program has headers.
    for (long guard = (limit - program) / 3 + 1; guard > 0; --guard) {
      const char* temp = regnext(scan);
      if (temp == nullptr) break;
      scan = const_cast<char*>(temp);
    }
    // The field is an unsigned distance, so RX_LOOP, which points backwards, stores it with the
    // operands swapped. A distance of 300 is written as the bytes 1 and 44 (1 * 256 + 44).
    long offset = op(scan) == RX_LOOP ? scan - val : val - scan;
    if (offset < 0 || offset > 0xFFFF) {
      overrun = true;
      return;
    }
    scan[1] = static_cast<char>((offset >> 8) & 0xFF);
    scan[2] = static_cast<char>(offset & 0xFF);
  }

  void regoptail(char* p, const char* val) {
    if (p == nullptr || p == &dummy || op(p) != RX_ALT) return;
    regtail(operand(p), val);
  }

  char* reg(bool paren, int* flagp);
  char* regbranch(int* flagp);
  char* regpiece(int* flagp);
  char* regatom(int* flagp);
  char* regset(int* flagp);
  char* regliteral(char first, int* flagp);
};

char* Compiler::reg(bool paren, int* flagp) {
  *flagp = RXF_WIDTH;
  char* ret = nullptr;
  int parno = 0;
  if (paren) {
    // Numbers start at 1 and are added to the opcode base, so group 3 opens with opcode 23 and
    // closes with 33. The limit keeps an opening opcode from running into the closing ones.
    if (npar >= RX_NSUBEXP) return fail("too many ()");
    parno = npar++;
    ret = regnode(static_cast<unsigned char>(RX_GROUP_OPEN + parno));
  }

  int flags = 0;
  char* br = regbranch(&flags);
  if (br == nullptr) return nullptr;
  if (ret != nullptr)
    regtail(ret, br);
  else
    ret = br;
  // One alternative that can match nothing is enough to make the whole expression able to, so a
  // single branch without the flag clears it.
  if (!(flags & RXF_WIDTH)) *flagp &= ~RXF_WIDTH;
  *flagp |= flags & RXF_STAR_START;
  while (*parse == '|' || *parse == '\n') {
    ++parse;
    br = regbranch(&flags);
    if (br == nullptr) return nullptr;
    regtail(ret, br);
    if (!(flags & RXF_WIDTH)) *flagp &= ~RXF_WIDTH;
    *flagp |= flags & RXF_STAR_START;
  }

  char* ender = regnode(static_cast<unsigned char>(paren ? RX_GROUP_CLOSE + parno : RX_SUCCEED));
  regtail(ret, ender);
  // Besides the chain of alternatives, the body of each one must lead to the ender. For "a|b" the
  // program has RX_ALT at 1 and 9 and RX_SUCCEED at 17; the literals at 4 and 12 get offsets 13
  // and 5.
  for (char* b = ret; b != nullptr; b = const_cast<char*>(regnext(b == &dummy ? nullptr : b)))
    regoptail(b, ender);

  if (paren) {
    if (*parse != ')') return fail("unmatched ()");
    ++parse;
  } else if (*parse != '\0') {
    return fail(*parse == ')' ? "unmatched ()" : "junk on end");
  }
  return ret;
}

char* Compiler::regbranch(int* flagp) {
  *flagp = 0;
  char* ret = regnode(RX_ALT);
  char* chain = nullptr;
  while (*parse != '\0' && *parse != '|' && *parse != '\n' && *parse != ')') {
    int flags = 0;
    char* latest = regpiece(&flags);
    if (latest == nullptr) return nullptr;
    *flagp |= flags & RXF_WIDTH;
    if (chain == nullptr)
      *flagp |= flags & RXF_STAR_START;
    else
      regtail(chain, latest);
    chain = latest;
  }
  // An empty alternative, as in "a|", still needs a node after its RX_ALT header, because the
  // operand of RX_ALT is whatever comes next in the program.
  if (chain == nullptr) regnode(RX_EMPTY);
  return ret;
}

char* Compiler::regpiece(int* flagp) {
  int flags = 0;
  char* ret = regatom(&flags);
  if (ret == nullptr) return nullptr;
  char sign = *parse;
  if (!is_repeat_sign(sign)) {
    *flagp = flags;
    return ret;
  }
  // A loop over an empty match would repeat without moving forward. '?' tries its operand at most
  // once, so it may take one that can be empty.
  if (!(flags & RXF_WIDTH) && sign != '?') return fail("*+ operand could be empty");
  *flagp = sign == '+' ? RXF_WIDTH : RXF_STAR_START;

  if (sign == '*' && (flags & RXF_SINGLE)) {
    reginsert(RX_REPEAT0, ret);
  } else if (sign == '*') {
    // (atom LOOP-back | EMPTY)
    reginsert(RX_ALT, ret);
    // The order matters: the first call ends the atom's chain at the RX_LOOP node, so the second
    // one reaches that node and points it back to ret. The second RX_ALT then needs RX_EMPTY
    // emitted directly behind it as its operand.
    regoptail(ret, regnode(RX_LOOP));
    regoptail(ret, ret);
    regtail(ret, regnode(RX_ALT));
    regtail(ret, regnode(RX_EMPTY));
  } else if (sign == '+' && (flags & RXF_SINGLE)) {
    reginsert(RX_REPEAT1, ret);
  } else if (sign == '+') {
    // atom (LOOP-back | EMPTY)
    char* next = regnode(RX_ALT);
    regtail(ret, next);
    // This node lands right behind `next` and so becomes its operand: after one atom the matcher
    // can either go back to ret or take the empty alternative.
    regtail(regnode(RX_LOOP), ret);
    regtail(next, regnode(RX_ALT));
    regtail(ret, regnode(RX_EMPTY));
  } else {
    // (atom | EMPTY)
    reginsert(RX_ALT, ret);
    regtail(ret, regnode(RX_ALT));
    char* next = regnode(RX_EMPTY);
    // Both ways must meet at RX_EMPTY: this call ends the chain of alternatives there, the next
    // one the atom's own chain.
    regtail(ret, next);
    regoptail(ret, next);
  }
  ++parse;
  if (is_repeat_sign(*parse)) return fail("nested *?+");
  return ret;
}

char* Compiler::regatom(int* flagp) {
  *flagp = 0;
  char c = *parse;
  switch (c) {
    case '\0':
    case '|':
    case '\n':
    case ')':
      return fail("internal urp");
    case '*':
    case '+':
    case '?':
      return fail("?+* follows nothing");
    default:
      break;
  }
  ++parse;
  switch (c) {
    case '^':
      return regnode(RX_AT_START);
    case '$':
      return regnode(RX_AT_END);
    case '.':
      *flagp = RXF_WIDTH | RXF_SINGLE;
      return regnode(RX_ANY_CHAR);
    case '[':
      return regset(flagp);
    case '(': {
      int flags = 0;
      char* ret = reg(true, &flags);
      if (ret == nullptr) return nullptr;
      *flagp |= flags & (RXF_WIDTH | RXF_STAR_START);
      return ret;
    }
    case '\\':
      if (*parse == '\0') return fail("trailing \\");
      if (*parse == '<') {
        ++parse;
        return regnode(RX_WORD_START);
      }
      if (*parse == '>') {
        ++parse;
        return regnode(RX_WORD_END);
      }
      c = *parse++;
      return regliteral(c, flagp);
    default:
      return regliteral(c, flagp);
  }
}

char* Compiler::regset(int* flagp) {
  char* ret;
  if (*parse == '^') {
    ret = regnode(RX_NONE_OF);
    ++parse;
  } else {
    ret = regnode(RX_ONE_OF);
  }
  unsigned prev = 0;  // the character added last, start of a range
  if (*parse == ']' || *parse == '-') {
    prev = static_cast<unsigned char>(*parse);
    regc(*parse++);
  }
  while (*parse != '\0' && *parse != ']') {
    if (*parse == '-') {
      ++parse;
      if (*parse == ']' || *parse == '\0') {
        regc('-');
        prev = '-';
      } else {
        unsigned last = static_cast<unsigned char>(*parse);
        if (prev > last) return fail("invalid [] range");
        // The start of the range is in the set already, so "a-d" adds b, c and d after the a, and
        // "a-a" adds nothing. The unsigned counter lets a range end at byte 255 without wrapping.
        for (unsigned b = prev + 1; b <= last; ++b) regc(static_cast<char>(b));
        prev = last;
        ++parse;
      }
    } else {
      prev = static_cast<unsigned char>(*parse);
      regc(*parse++);
    }
  }
  regc('\0');
  if (*parse != ']') return fail("unmatched []");
  ++parse;
  *flagp = RXF_WIDTH | RXF_SINGLE;
  return ret;
}

// A run of ordinary characters; `first` is taken already. A repetition sign
// after the run applies to its last character alone, which is given back.
char* Compiler::regliteral(char first, int* flagp) {
  std::string text(1, first);
  bool gave_back = false;
  const char* last_start = nullptr;  // where the last taken character was written
  for (;;) {
    char n = *parse;
    if (n == '\0' || n == '\n' || n == '$' || n == '(' || n == ')' || n == '.' || n == '[' ||
        n == '^' || n == '|')
      break;
    if (is_repeat_sign(n)) {
      if (text.size() > 1) {
        text.pop_back();
        parse = last_start;
        gave_back = true;
      }
      break;
    }
    if (n == '\\') {
      char e = parse[1];
      // Left for the next regatom call, which makes a word-boundary node of the pair or reports
      // the trailing backslash.
      if (e == '\0' || e == '<' || e == '>') break;
      last_start = parse;
      text.push_back(e);
      parse += 2;
      continue;
    }
    last_start = parse;
    text.push_back(n);
    ++parse;
  }
  char* ret = regnode(RX_LITERAL);
  for (char ch : text) regc(ch);
  regc('\0');
  *flagp = RXF_WIDTH;
  // Lets regpiece use the compact RX_REPEAT nodes. In "ab*" the first run shrinks to "a", and the
  // b is parsed again as an atom of its own, which gets the flag.
  if (text.size() == 1 && !gave_back) *flagp |= RXF_SINGLE;
  return ret;
}

}  // namespace
}  // namespace lexora::rx

using namespace lexora::rx;

regexp* regcomp(const char* exp) {
  if (exp == nullptr) {
    regerror("NULL argument");
    return nullptr;
  }
  Compiler c;
  int flags = 0;

  // Sizing pass.
  c.parse = exp;
  c.npar = 1;
  c.size = 0;
  c.code = &c.dummy;
  c.regc(static_cast<char>(RX_SIGNATURE));
  if (c.reg(false, &flags) == nullptr) return nullptr;
  if (c.size >= RX_MAX_PROGRAM) {
    regerror("regexp too big");
    return nullptr;
  }

  // The record with the program in one block; the caller frees it with free().
  size_t bytes = sizeof(regexp) + static_cast<size_t>(c.size);
  auto* r = static_cast<regexp*>(std::malloc(bytes));
  if (r == nullptr) {
    regerror("out of space");
    return nullptr;
  }
  std::memset(static_cast<void*>(r), 0, bytes);

  // Emitting pass.
  c.parse = exp;
  c.npar = 1;
  c.program = r->program;
  c.limit = r->program + c.size;
  c.code = r->program;
  c.regc(static_cast<char>(RX_SIGNATURE));
  // The program must fill the counted size exactly; a shorter or longer one means the passes
  // disagreed, and the record is released instead of returned.
  if (c.reg(false, &flags) == nullptr || c.overrun || c.code != c.limit) {
    if (c.overrun || c.code != c.limit) regerror("memory corruption");
    std::free(r);
    return nullptr;
  }

  // Search hints, from the single top-level alternative if there is one.
  r->regstart = '\0';
  r->reganch = 0;
  r->regmust = nullptr;
  r->regmlen = 0;
  const char* scan = r->program + 1;
  const char* after = regnext(scan);
  // With one alternative its RX_ALT leads straight to RX_SUCCEED. With several, no single first
  // character or literal is common to them, so the hints stay empty.
  if (after != nullptr && op(after) == RX_SUCCEED) {
    scan = operand(scan);
    if (op(scan) == RX_LITERAL)
      r->regstart = *operand(scan);
    else if (op(scan) == RX_AT_START)
      r->reganch = 1;
    if (flags & RXF_STAR_START) {
      const char* longest = nullptr;
      size_t len = 0;
      for (; scan != nullptr; scan = regnext(scan)) {
        // Walks the top-level chain, so literals inside groups or optional parts, which a match
        // may skip, are not considered. For "a*bcd" the result is "bcd" with length 3; of equally
        // long literals the last wins. The pointer leads into r->program and lives as long as the
        // record.
        if (op(scan) == RX_LITERAL && std::strlen(operand(scan)) >= len) {
          longest = operand(scan);
          len = std::strlen(longest);
        }
      }
      r->regmust = longest;
      r->regmlen = static_cast<int16_t>(len);
    }
  }
  return r;
}
