// Synonyms of a noun grouped by similarity of meaning (SEARCH_GROUPED).
//
// The senses of a noun are joined into groups by three tests, in this order:
// sisters (a shared direct hypernym), twins (at least three words in common)
// and cousins (one sense below the first and the other below the second synset
// of a pair listed in cousin.tps). A pair listed in cousin.exc is never joined
// directly; groups merge transitively. The report lists each group, then every
// sense that fell into no group.
//
// Table sizes: the per-sense tables (group flags, the sister test's hypernym
// slots, the printed-sense flags) are sized to the word's number of senses, so a
// noun with more than 50 senses is grouped whole instead of overrunning fixed
// 50-entry tables. A report that outgrows the result buffer ends with the
// driver's usual overflow message.
//
// Reading: each sense's synset is read once per search and kept until it ends,
// and the hypernym ancestry of each sense is walked once, reading every
// ancestor once; the cousin test asks about every sense once per top pair.
//
// Stopping: the search's stop rule (the program's stopsearch() for the classic
// interface, the stop flag of a session) is asked at every step of the three
// tests. Once it has said stop, this module stops asking and unwinds;
// relatives() then skips the remaining tests and the printing. Once the report
// has overflowed, the printing only counts the senses it would have written. The group list and
// every synset read are released on every path.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lexora/binsearch.h"
#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "search/internal.h"

namespace lexora::detail {
namespace {

constexpr int kSisterSlots = 4;  // hypernyms per sense taken by the sister test
constexpr int kMaxTraceDepth = 20;
constexpr const char* kSeparator = "--------------";

// Hypernym ancestry of one synset: offsets reached upwards, with the shortest
// number of hypernym steps that reaches each.
using Ancestry = std::unordered_map<uint32_t, int>;

// True when the search is to stop; asks stopsearch() until it has said so once.
bool poll_stop(Ctx& c) {
  GroupState& st = c.group;
  if (!st.stopped && c.poll_stop() != 0) st.stopped = true;
  return st.stopped;
}

relgrp& mkrellist(Ctx& c) {
  GroupState& st = c.group;
  st.rellist.push_back(relgrp{std::vector<int16_t>(static_cast<size_t>(st.nsenses), 0)});
  return st.rellist.back();
}

void free_rellist(Ctx& c) {
  GroupState& st = c.group;
  st.rellist.clear();
  st.rellist.shrink_to_fit();
}

// The synset of sense i, read on first use and kept until the search ends:
// the tests meet every sense many times (the cousin test once per top pair).
SynsetPtr sense_synset(Ctx& c, IndexPtr idx, int i) {
  GroupState& st = c.group;
  if (!st.sense_read[i]) {
    st.sense_read[i] = 1;
    st.sense_synsets[i].reset(read_synset(c, NOUN, idx->offset[i], ""));
  }
  return st.sense_synsets[i].get();
}

// Lower-cased copy of a word, cut at an adjective marker's '('.
std::string folded(const char* word) {
  std::string s(word != nullptr ? word : "");
  strtolower(s.data());
  s.resize(std::strlen(s.c_str()));
  return s;
}

std::string key8(uint32_t off) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%8.8lu", static_cast<unsigned long>(off));
  return buf;
}

// 1 when the pair of synset offsets is excepted in cousin.exc: the line keyed
// by the smaller offset lists the larger one.
int groupexc(Ctx& c, uint32_t off1, uint32_t off2) {
  if (!c.src.has_cousin_exceptions()) return 0;
  uint32_t lo = off1 < off2 ? off1 : off2;
  uint32_t hi = off1 < off2 ? off2 : off1;
  std::string& found = c.line_scratch;
  if (!c.src.cousin_exception_line(key8(lo), found)) return 0;
  const char* line = found.c_str();
  size_t len = std::strlen(line);
  if (len <= 9) return 0;  // nothing after the key and its blank
  std::string rest(line + 9, len - 9);
  if (!rest.empty() && rest.back() == '\n') rest.pop_back();
  std::string want = key8(hi);
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t end = rest.find(' ', pos);
    if (end == std::string::npos) end = rest.size();
    if (rest.compare(pos, end - pos, want) == 0 && end - pos == want.size()) return 1;
    pos = end + 1;
  }
  return 0;
}

// Records that senses rel1 and rel2 belong together.
void add_relatives(Ctx& c, IndexPtr idx, int rel1, int rel2) {
  if (groupexc(c, static_cast<uint32_t>(idx->offset[rel1]),
               static_cast<uint32_t>(idx->offset[rel2])))
    return;
  GroupState& st = c.group;
  auto holds = [rel1, rel2](const relgrp& g) { return g.senses[rel1] || g.senses[rel2]; };
  relgrp* found = nullptr;
  for (relgrp& g : st.rellist) {
    if (!holds(g)) continue;
    if (found == nullptr) {
      found = &g;
      g.senses[rel1] = 1;
      g.senses[rel2] = 1;
    } else {
      // Later groups that share a sense are merged in; they stay in the list and
      // print nothing, since their senses are printed with the first group.
      for (size_t k = 0; k < g.senses.size(); ++k) found->senses[k] |= g.senses[k];
    }
  }
  if (found != nullptr) return;
  relgrp& g = mkrellist(c);
  g.senses[rel1] = 1;
  g.senses[rel2] = 1;
}

void findsisters(Ctx& c, IndexPtr idx, int) {
  GroupState& st = c.group;
  const int n = st.nsenses;
  std::vector<std::array<uint32_t, kSisterSlots>> hypers(static_cast<size_t>(n));
  for (auto& h : hypers) h.fill(0);

  for (int i = 0; i < n; ++i) {
    SynsetPtr syn = sense_synset(c, idx, i);
    if (syn == nullptr) continue;
    int slot = 0;
    for (int k = 0; k < syn->ptrcount; ++k) {
      if (poll_stop(c)) return;
      if (syn->ptrtyp[k] == PTR_HYPERNYM && slot < kSisterSlots)
        hypers[i][slot++] = static_cast<uint32_t>(syn->ptroff[k]);
    }
  }

  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (int a = 0; a < kSisterSlots && hypers[i][a] != 0; ++a)
        for (int b = 0; b < kSisterSlots && hypers[j][b] != 0; ++b) {
          if (poll_stop(c)) return;
          if (hypers[i][a] == hypers[j][b]) add_relatives(c, idx, i, j);
        }
}

// Words of a synset, lowered and cut at an adjective marker.
std::vector<std::string> folded_words(SynsetPtr syn) {
  std::vector<std::string> w;
  w.reserve(static_cast<size_t>(syn->wcount));
  for (int k = 0; k < syn->wcount; ++k) w.push_back(folded(syn->words[k]));
  return w;
}

void findtwins(Ctx& c, IndexPtr idx, int) {
  const int n = c.group.nsenses;
  for (int i = 0; i + 1 < n; ++i) {
    if (poll_stop(c)) return;
    SynsetPtr si = sense_synset(c, idx, i);
    if (si == nullptr || si->wcount < 3) continue;
    const std::vector<std::string> wi = folded_words(si);
    for (int j = i + 1; j < n; ++j) {
      if (poll_stop(c)) return;
      SynsetPtr sj = sense_synset(c, idx, j);
      if (sj == nullptr || sj->wcount < 3) continue;
      const std::vector<std::string> wj = folded_words(sj);
      const bool i_shorter = wi.size() <= wj.size();
      const std::vector<std::string>& shorter = i_shorter ? wi : wj;
      const std::vector<std::string>& longer = i_shorter ? wj : wi;
      int common = 0;
      for (const std::string& w : shorter) {
        if (common >= 3) break;
        if (poll_stop(c)) return;
        for (const std::string& v : longer)
          if (w == v) {
            ++common;
            break;
          }
      }
      if (common >= 3) add_relatives(c, idx, i, j);
    }
  }
}

// Hypernym ancestry of `synptr`, up to the trace depth limit. Computed once per
// synset and search: a walk that reads each ancestor once, where a plain
// depth-first walk would read shared ancestors again for every path. Empty when
// the walk was stopped.
const Ancestry* ancestry_of(Ctx& c, SynsetPtr synptr) {
  GroupState& st = c.group;
  const uint32_t key = static_cast<uint32_t>(synptr->hereiam);
  if (auto it = st.ancestry.find(key); it != st.ancestry.end()) return &it->second;

  Ancestry found;
  struct Node {
    int pos;
    uint32_t off;
  };
  std::vector<Node> level;
  std::unordered_set<uint64_t> seen;
  auto visit = [&](SynsetPtr s, int dist, std::vector<Node>& next) {
    for (int k = 0; k < s->ptrcount; ++k) {
      if (s->ptrtyp[k] != PTR_HYPERNYM) continue;
      const uint32_t off = static_cast<uint32_t>(s->ptroff[k]);
      found.emplace(off, dist);  // the first time seen is the shortest
      const uint64_t id = (static_cast<uint64_t>(s->ppos[k]) << 32) | off;
      if (seen.insert(id).second) next.push_back(Node{s->ppos[k], off});
    }
  };
  visit(synptr, 1, level);
  // A synset at distance d is examined for hypernyms at distance d + 1; the
  // limit allows distances up to kMaxTraceDepth - 1.
  for (int dist = 2; dist < kMaxTraceDepth && !level.empty(); ++dist) {
    std::vector<Node> next;
    for (const Node& node : level) {
      if (poll_stop(c)) return nullptr;
      SynsetOwner s(read_synset(c, node.pos, static_cast<long>(node.off), ""));
      if (s) visit(s.get(), dist, next);
    }
    level = std::move(next);
  }
  return &st.ancestry.emplace(key, std::move(found)).first->second;
}

// Non-zero when `top` is reached by following hypernym pointers upwards from
// `synptr`, starting at trace depth `depth`; the synset itself does not count.
int trace_cousin(Ctx& c, SynsetPtr synptr, uint32_t top, int depth) {
  if (poll_stop(c)) return 0;
  if (depth >= kMaxTraceDepth) return 0;
  const Ancestry* anc = ancestry_of(c, synptr);
  if (anc == nullptr) return 0;
  auto it = anc->find(top);
  return it != anc->end() && it->second <= kMaxTraceDepth - depth ? 1 : 0;
}

void findcousins(Ctx& c, IndexPtr idx, int) {
  GroupState& st = c.group;
  const int n = st.nsenses;
  for (const auto& [first, second] : c.src.cousin_tops()) {
    if (first == 0) break;  // a zero pair ends the table
    if (poll_stop(c)) return;
    for (int i = 0; i + 1 < n; ++i) {
      if (poll_stop(c)) return;
      SynsetPtr si = sense_synset(c, idx, i);
      if (si == nullptr) continue;
      uint32_t need;
      if (trace_cousin(c, si, first, 1))
        need = second;
      else if (trace_cousin(c, si, second, 1))
        need = first;
      else
        continue;
      for (int j = i + 1; j < n; ++j) {
        if (poll_stop(c)) return;
        SynsetPtr sj = sense_synset(c, idx, j);
        if (sj != nullptr && trace_cousin(c, sj, need, 1)) add_relatives(c, idx, i, j);
      }
    }
  }
}

void print_one(Ctx& c, IndexPtr idx, int dbase, int i) {
  SynsetPtr syn = sense_synset(c, idx, i);
  if (syn == nullptr) return;
  printsense(c, syn, i + 1);
  if (c.overflag) return;  // counted; nothing more is shown
  printsynset(c, "", syn, "\n", 1, 0, 0);
  traceptrs(c, syn, PTR_HYPERNYM, dbase, 0);
}

void printrelatives(Ctx& c, IndexPtr idx, int dbase) {
  GroupState& st = c.group;
  std::vector<char> outsenses(static_cast<size_t>(st.nsenses), 0);
  c.prflag = 1;
  for (const relgrp& g : st.rellist) {
    bool printed = false;
    for (int i = 0; i < st.nsenses; ++i) {
      if (!g.senses[i] || outsenses[i]) continue;
      print_one(c, idx, dbase, i);
      outsenses[i] = 1;
      printed = true;
    }
    if (printed) printstr(c, kSeparator);
  }
  for (int i = 0; i < st.nsenses; ++i) {
    if (outsenses[i]) continue;
    print_one(c, idx, dbase, i);
    printstr(c, kSeparator);
  }
}

// Clears the per-search state when the search ends, on every path.
struct SearchScope {
  SearchScope(Ctx& c, int nsenses) : c_(c) {
    GroupState& st = c.group;
    free_rellist(c);
    st.ancestry.clear();
    st.stopped = false;
    st.nsenses = nsenses;
    st.sense_synsets.clear();
    st.sense_synsets.resize(static_cast<size_t>(nsenses));
    st.sense_read.assign(static_cast<size_t>(nsenses), 0);
  }
  ~SearchScope() {
    GroupState& st = c_.group;
    free_rellist(c_);
    st.ancestry.clear();
    st.nsenses = 0;
    st.sense_synsets.clear();
    st.sense_synsets.shrink_to_fit();
    st.sense_read.clear();
  }
  SearchScope(const SearchScope&) = delete;
  SearchScope& operator=(const SearchScope&) = delete;

 private:
  Ctx& c_;
};

}  // namespace

void relatives(Ctx& c, IndexPtr idx, int dbase) {
  if (idx == nullptr || dbase != NOUN || idx->offset == nullptr || idx->off_cnt <= 0) {
    free_rellist(c);
    return;
  }
  SearchScope scope(c, idx->off_cnt);
  auto halted = [&c] { return c.aborted() || c.group.stopped; };
  findsisters(c, idx, dbase);
  if (halted()) return;
  findtwins(c, idx, dbase);
  if (halted()) return;
  findcousins(c, idx, dbase);
  if (halted()) return;
  printrelatives(c, idx, dbase);
}

}  // namespace lexora::detail

void relatives(IndexPtr idx, int dbase) {
  lexora::detail::ClassicCall call;
  lexora::detail::relatives(call.ctx(), idx, dbase);
}
