// Reads necessary conditions off a compiled program: a walk over each chain
// of nodes that follows alternatives structurally (the alternatives of an
// RX_ALT chain all end at the node after the chain's last RX_ALT) and gives
// up, safely, on anything it does not recognise.
#include "pcgrep/prefilter.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "pcgrep/regexp.h"

namespace lexora::rx {
namespace {

using Bytes = std::bitset<256>;

// What is known of the matches of a chain of nodes walked so far.
struct Info {
  bool impossible = false;        // no path through the chain matches
  long min_width = 0;             // every path consumes at least this many characters
  bool anchored = false;          // every path passed ^ before consuming anything
  std::string lead;               // every path begins with this text
  bool lead_open = true;          // and may still extend it: nothing else consumed yet
  std::vector<std::string> lits;  // every path holds one of these (empty: none known)
  Bytes first;                    // bytes a path can begin with ...
  bool first_open = true;         // ... while some path has consumed nothing yet
  bool first_all = false;         // any byte can come first

  // Nothing known: the chain may do anything.
  static Info unknown() {
    Info i;
    i.lead_open = false;
    i.first_all = true;
    return i;
  }
};

// The shortest literal of a set; a set whose shortest literal is longer is
// the better filter (ties go to the smaller set).
size_t shortest(const std::vector<std::string>& s) {
  size_t m = SIZE_MAX;
  for (const std::string& x : s) m = std::min(m, x.size());
  return m;
}

void offer(Info& s, const std::vector<std::string>& cand) {
  if (cand.empty()) return;
  if (s.lits.empty() || shortest(cand) > shortest(s.lits) ||
      (shortest(cand) == shortest(s.lits) && cand.size() < s.lits.size()))
    s.lits = cand;
}

Bytes single_bytes(const char* node) {
  Bytes b;
  const char* opnd = operand(node);
  switch (op(node)) {
    case RX_ANY_CHAR:
      b.set();
      b.reset(0);
      break;
    case RX_LITERAL:
      b.set(static_cast<unsigned char>(*opnd));
      break;
    case RX_ONE_OF:
      for (const char* c = opnd; *c != '\0'; ++c) b.set(static_cast<unsigned char>(*c));
      break;
    case RX_NONE_OF:
      b.set();
      b.reset(0);
      for (const char* c = opnd; *c != '\0'; ++c) b.reset(static_cast<unsigned char>(*c));
      break;
    default:
      b.set();
      break;
  }
  return b;
}

// One character consumed that may (`optional`) or must be there.
void consume_one(Info& s, const Bytes& b, bool optional) {
  if (s.first_open && !s.first_all) s.first |= b;
  if (!optional) {
    s.first_open = false;
    ++s.min_width;
  }
}

// The chain `s` followed by the alternation `t`.
void append(Info& s, const Info& t) {
  if (t.impossible || (t.anchored && s.min_width > 0)) s.impossible = true;
  if (t.anchored && s.min_width == 0) s.anchored = true;
  if (s.first_open) {
    if (t.first_all)
      s.first_all = true;
    else
      s.first |= t.first;
    s.first_open = t.first_open;
  }
  if (s.lead_open) {
    s.lead += t.lead;
    s.lead_open = t.lead_open;
  }
  s.min_width += t.min_width;
  offer(s, t.lits);
}

// The alternatives of one RX_ALT chain, together.
Info combine(const std::vector<Info>& alts) {
  Info r;
  bool any = false;
  bool all_lits = true;
  std::vector<std::string> lits;
  for (const Info& a : alts) {
    if (a.impossible) continue;
    if (!any) {
      r = a;
      any = true;
      lits = a.lits;
      all_lits = !a.lits.empty();
      continue;
    }
    r.min_width = std::min(r.min_width, a.min_width);
    r.anchored = r.anchored && a.anchored;
    size_t common = 0;
    while (common < r.lead.size() && common < a.lead.size() && r.lead[common] == a.lead[common])
      ++common;
    r.lead_open = r.lead_open && a.lead_open && r.lead == a.lead;
    r.lead.resize(common);
    r.first |= a.first;
    r.first_open = r.first_open || a.first_open;
    r.first_all = r.first_all || a.first_all;
    if (a.lits.empty()) all_lits = false;
    for (const std::string& l : a.lits)
      if (std::find(lits.begin(), lits.end(), l) == lits.end()) lits.push_back(l);
  }
  if (!any) {
    Info none;
    none.impossible = true;
    return none;
  }
  r.lits = all_lits && lits.size() <= RX_MAX_PREFILTER_LITERALS ? lits : std::vector<std::string>{};
  return r;
}

class Walker {
 public:
  // The chain from `n` up to (not including) `stop`, or to RX_SUCCEED.
  Info walk(const char* n, const char* stop) {
    Info s;
    for (;;) {
      if (n == nullptr || --budget_ < 0) return Info::unknown();
      if (n == stop) break;
      const char* next = regnext(n);
      unsigned char code = op(n);
      if (code == RX_SUCCEED) break;
      switch (code) {
        case RX_AT_START:
          if (s.min_width > 0) {
            s.impossible = true;
          } else {
            // Only the paths that consumed nothing get past: begin afresh.
            bool imp = s.impossible;
            std::vector<std::string> lits = s.lits;
            s = Info();
            s.impossible = imp;
            s.lits = lits;
            s.anchored = true;
          }
          break;
        case RX_AT_END:
          s.lead_open = false;
          break;
        case RX_ANY_CHAR:
        case RX_ONE_OF:
        case RX_NONE_OF:
          consume_one(s, single_bytes(n), false);
          s.lead_open = false;
          break;
        case RX_LITERAL: {
          const char* text = operand(n);
          size_t len = std::strlen(text);
          consume_one(s, single_bytes(n), false);
          s.min_width += static_cast<long>(len) - 1;
          if (s.lead_open) s.lead += text;
          offer(s, {std::string(text, len)});
          break;
        }
        case RX_REPEAT0:
          consume_one(s, single_bytes(operand(n)), true);
          s.lead_open = false;
          break;
        case RX_REPEAT1: {
          const char* o = operand(n);
          consume_one(s, single_bytes(o), false);
          if (op(o) == RX_LITERAL) {
            if (s.lead_open) s.lead += *operand(o);
            offer(s, {std::string(1, *operand(o))});
          }
          s.lead_open = false;
          break;
        }
        case RX_EMPTY:
        case RX_WORD_START:
        case RX_WORD_END:
          break;
        case RX_LOOP:
          return Info::unknown();  // the body of a repetition: any number of times
        case RX_ALT: {
          if (next == nullptr || op(next) != RX_ALT) {
            next = operand(n);  // a single alternative
            break;
          }
          const char* last = n;
          for (const char* a = next; a != nullptr && op(a) == RX_ALT; a = regnext(a)) last = a;
          const char* join = regnext(last);
          std::vector<Info> alts;
          for (const char* a = n; a != join; a = regnext(a)) alts.push_back(walk(operand(a), join));
          append(s, combine(alts));
          next = join;
          break;
        }
        default:
          if ((code > RX_GROUP_OPEN && code < RX_GROUP_OPEN + RX_NSUBEXP) ||
              (code > RX_GROUP_CLOSE && code < RX_GROUP_CLOSE + RX_NSUBEXP))
            break;
          return Info::unknown();
      }
      n = next;
    }
    if (!s.lead.empty()) offer(s, {s.lead});
    return s;
  }

 private:
  long budget_ = 20000;  // nodes looked at, over the whole walk
};

}  // namespace

Prefilter derive_prefilter(const regexp* prog) {
  Prefilter p;
  if (prog == nullptr || static_cast<unsigned char>(prog->program[0]) != RX_SIGNATURE) return p;
  Walker w;
  Info i = w.walk(prog->program + 1, nullptr);
  p.never = i.impossible;
  p.anchored = i.anchored;
  p.lead = i.lead;
  p.literals = i.lits;
  p.first_known = !i.first_all && !i.first_open;
  if (p.first_known)
    for (int c = 0; c < 256; ++c) p.first[c] = i.first.test(static_cast<size_t>(c));
  return p;
}

}  // namespace lexora::rx
