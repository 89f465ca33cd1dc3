// Matcher of the regular-expression engine: backtracking over the node
// program with an explicit stack of choice points, so the depth of a match is
// bounded by memory rather than by the machine stack. Results are those of
// exhaustive backtracking in the engine's order; a memo of the (branch node,
// position) pairs whose every continuation failed keeps the work polynomial.
// Without a search hint, only the start positions the program can begin with
// are tried.
#include <cstdint>
#include <cstring>
#include <vector>

#include "pcgrep/regexp.h"

namespace lexora::rx {
namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A growable array that lives on the stack while it is small. Elements only
// change at the top, so the first N are the same in both stores once it has
// spilled: at most N elements live in `inline_`, more in `heap_`.
template <typename T, size_t N>
class SmallVec {
 public:
  SmallVec() = default;
  SmallVec(const SmallVec&) = delete;
  SmallVec& operator=(const SmallVec&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data()[i]; }
  T& back() { return data()[size_ - 1]; }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }
  void push_back(const T& v) {
    if (size_ < N) {
      inline_[size_++] = v;
      return;
    }
    if (size_ == N) heap_.assign(inline_, inline_ + N);
    heap_.resize(size_);
    heap_.push_back(v);
    ++size_;
  }

 private:
  T* data() { return size_ <= N ? inline_ : heap_.data(); }

  T inline_[N];
  std::vector<T> heap_;
  size_t size_ = 0;
};

// The set of (node, position) pairs already explored, open addressing over
// 64-bit keys (0 marks a free slot). Only the memo run uses it, so it is
// allocated on first use.
class VisitedSet {
 public:
  // Adds the pair; false when it was there already.
  bool insert(long node, long pos) {
    uint64_t key = ((static_cast<uint64_t>(pos) << 16) | static_cast<uint64_t>(node)) + 1;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t mask = slots_.size() - 1;
    for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == key) return false;
      if (slots_[i] == 0) {
        slots_[i] = key;
        ++count_;
        return true;
      }
    }
  }

 private:
  static size_t hash(uint64_t k) {
    k *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(k ^ (k >> 29));
  }
  void grow() {
    std::vector<uint64_t> bigger(slots_.empty() ? 256 : slots_.size() * 2, 0);
    size_t mask = bigger.size() - 1;
    for (uint64_t key : slots_) {
      if (key == 0) continue;
      size_t i = hash(key) & mask;
      while (bigger[i] != 0) i = (i + 1) & mask;
      bigger[i] = key;
    }
    slots_.swap(bigger);
  }

  std::vector<uint64_t> slots_;
  size_t count_ = 0;
};

// One entry of the backtracking stack: a choice point to come back to, or the
// mark of a group boundary passed on the current path.
struct Frame {
  enum Kind : unsigned char { kAlt, kRepeat, kOpen, kClose };
  Kind kind;
  int n;             // kRepeat: the count being tried; kOpen/kClose: group number
  const char* node;  // kAlt: the RX_ALT being tried; kRepeat: the repeat node
  const char* pos;   // kAlt, kRepeat: input where the choice was made; marks: the position
};

// Match state of one regexec call.
struct Matcher {
  const char* program = nullptr;  // the signature byte: node keys are offsets from it
  const char* input = nullptr;    // reginput
  const char* bol = nullptr;      // regbol
  const char** startp = nullptr;
  const char** endp = nullptr;
  SmallVec<Frame, 64> stack;
  VisitedSet visited;
  bool memo = false;  // remember explored branch points
  long steps = 0;     // work done without the memo
  long budget = 0;    // past this many steps, go on with the memo
  bool over = false;  // the budget ran out during the current attempt

  bool regtry(regexp* prog, const char* s);
  bool attempt(const char* start);
  bool advance(const char* scan);
  bool resume(const char*& scan);
  bool take_alt(const char* alt, const char* pos, const char*& scan);
  bool take_count(const char* node, const char* save, int no);
  int regrepeat(const char* node);

  // Counts a step; false when the budget of the memo-less run is spent.
  bool spend() {
    if (memo) return true;
    if (++steps <= budget) return true;
    over = true;
    return false;
  }
  // False when the pair was explored before (and so failed). Two kinds of
  // pair share the set: a branch node reached (kBranch) and a path begun at a
  // node by a choice (kEntry); a program offset takes 15 bits.
  static constexpr long kBranch = 0, kEntry = 1L << 15;
  bool first_visit(const char* node, const char* pos, long kind) {
    return !memo || visited.insert((node - program) | kind, pos - bol);
  }
};

bool Matcher::regtry(regexp* prog, const char* s) {
  input = s;
  for (int i = 0; i < RX_NSUBEXP; ++i) {
    startp[i] = nullptr;
    endp[i] = nullptr;
  }
  bool ok = attempt(prog->program + 1);
  if (over) {  // too much work without the memo: do this attempt again with it
    over = false;
    memo = true;
    ok = attempt(prog->program + 1);
  }
  if (ok) startp[0] = s;
  return ok;
}

// One attempt from the current input position; on success the group spans
// are recorded and endp[0] is where the match ended.
bool Matcher::attempt(const char* start) {
  const char* s = input;
  stack.clear();
  const char* scan = start;
  for (;;) {
    if (advance(scan)) {
      // Record the group bounds of the successful path, innermost first, as
      // unwinding recursive calls would: the first value recorded stays.
      for (size_t i = stack.size(); i-- > 0;) {
        const Frame& f = stack[i];
        if (f.kind == Frame::kOpen && startp[f.n] == nullptr) startp[f.n] = f.pos;
        if (f.kind == Frame::kClose && endp[f.n] == nullptr) endp[f.n] = f.pos;
      }
      endp[0] = input;
      stack.clear();
      return true;
    }
    if (over || !resume(scan)) {
      stack.clear();
      input = s;
      return false;
    }
  }
}

// Tries the alternatives of the RX_ALT chain from `alt` on at `pos`: the first
// one not known to fail becomes the path (its choice point pushed).
bool Matcher::take_alt(const char* alt, const char* pos, const char*& scan) {
  for (const char* a = alt; a != nullptr && op(a) == RX_ALT; a = regnext(a)) {
    if (!spend()) return false;
    const char* body = operand(a);
    if (!first_visit(body, pos, kEntry)) continue;
    stack.push_back(Frame{Frame::kAlt, 0, a, pos});
    input = pos;
    scan = body;
    return true;
  }
  return false;
}

// Takes the largest count from `no` down to the repeat's minimum after which
// the rest may match (the next literal's first character must follow), and
// pushes it as the choice point.
bool Matcher::take_count(const char* node, const char* save, int no) {
  const char* next = regnext(node);
  char nextch = next != nullptr && op(next) == RX_LITERAL ? *operand(next) : '\0';
  int min = op(node) == RX_REPEAT0 ? 0 : 1;
  for (; no >= min; --no) {
    if (!spend()) return false;
    const char* at = save + no;
    if (nextch != '\0' && *at != nextch) continue;
    if (next != nullptr && !first_visit(next, at, kEntry)) continue;
    stack.push_back(Frame{Frame::kRepeat, no, node, save});
    input = at;
    return true;
  }
  return false;
}

// Goes back to the latest choice point that has another way left; false when
// none is left (the attempt failed).
bool Matcher::resume(const char*& scan) {
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    switch (f.kind) {
      case Frame::kAlt:
        if (take_alt(regnext(f.node), f.pos, scan)) return true;
        break;
      case Frame::kRepeat:
        if (take_count(f.node, f.pos, f.n - 1)) {
          scan = regnext(f.node);
          return true;
        }
        break;
      default:
        break;  // a group mark of the abandoned path
    }
    if (over) return false;
  }
  return false;
}

// Follows the program from `scan` at the current input until it succeeds
// (true) or this path fails (false), pushing choice points on the way.
bool Matcher::advance(const char* scan) {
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
          next = operand(scan);  // a single alternative: no choice
          break;
        }
        if (!first_visit(scan, input, kBranch)) return false;
        if (!take_alt(scan, input, next)) return false;
        break;
      case RX_REPEAT0:
      case RX_REPEAT1: {
        if (!first_visit(scan, input, kBranch)) return false;
        const char* save = input;
        int no = regrepeat(operand(scan));
        if (!memo) {
          steps += no;  // the scan over the repeated characters is work too
          if (!spend()) return false;
        }
        if (!take_count(scan, save, no)) return false;
        break;
      }
      case RX_SUCCEED:
        return true;
      default:
        if (code > RX_GROUP_OPEN && code < RX_GROUP_OPEN + RX_NSUBEXP) {
          stack.push_back(Frame{Frame::kOpen, code - RX_GROUP_OPEN, scan, input});
          break;
        }
        if (code > RX_GROUP_CLOSE && code < RX_GROUP_CLOSE + RX_NSUBEXP) {
          stack.push_back(Frame{Frame::kClose, code - RX_GROUP_CLOSE, scan, input});
          break;
        }
        regerror("memory corruption");
        return false;
    }
    scan = next;
  }
  regerror("corrupted pointers");
  return false;
}

// The number of characters the single-character node matches from the
// current input on (the input does not move).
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
  m.budget = RX_PLAIN_STEPS_BASE + RX_PLAIN_STEPS_PER_CHAR * length;
  m.program = prog->program;
  m.bol = string;
  m.startp = prog->startp;
  m.endp = prog->endp;
  if (prog->reganch) return m.regtry(prog, string) ? 1 : 0;

  const char* s = string;
  if (prog->regstart != '\0') {
    while ((s = std::strchr(s, prog->regstart)) != nullptr) {
      if (m.regtry(prog, s)) return 1;
      ++s;
    }
    return 0;
  }
  StartSet start;
  if (filter) start.walk(prog->program + 1);
  if (!filter || start.all) {
    do {
      if (m.regtry(prog, s)) return 1;
    } while (*s++ != '\0');
    return 0;
  }
  for (;; ++s) {
    if ((s == string && start.bol) || start.chars[static_cast<unsigned char>(*s)]) {
      if (m.regtry(prog, s)) return 1;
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
