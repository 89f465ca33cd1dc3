// Pointer-chain searches: single-level and recursive traces, coordinate terms,
// inherited parts, part trees, adjective antonym clusters, verb frames and
// see-also lines.
//
// Every synset read here is freed before the routine moves on; the synset
// passed in stays with the caller. A pointer whose target cannot be read is
// skipped and writes nothing.
//
// The walks follow the rules of search/walker.h: a trace kTraceDepthLimit
// levels deep is taken for a cycle, and one walk takes at most
// kWalkNodeBudget synsets; a walk that would take more has overflowed its
// report as surely as one that wrote too much. Once the report has overflowed
// (it will be replaced by the overflow message) or the search is stopped, the
// walks return at once. After an overflow a walk
// still finds the first target that would write the sense's header, so that
// the count of senses written stays what the whole walk would give.
#include <cstdio>
#include <string>

#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "lexora/walk.h"
#include "search/internal.h"

namespace lexora::detail {
namespace {

// Only the depth limit ends a cycle of a trace; the stop is polled at each
// level (depthcheck), as the classic traces always have.
using TraceWalker = Walker<>;
WalkRules trace_rules() { return {CycleRule::kDepthOnly, kTraceDepthLimit, kWalkNodeBudget, {}}; }

enum { TRACEP = 1, TRACEC = 2, TRACEI = 3 };  // printspaces kinds

// The three recursive traces share one walk; they differ in the pointers they
// follow, where the target is read, the indentation and what each step writes.
enum class Trace {
  kPointer,     // pointers of the given type, each target read from its own file
  kCoordinate,  // hypernyms, each followed by its pointers of the given type
  kInherit,     // hypernyms, each followed by three part kinds from the given base
};

// A pointer takes part in a trace of type `type` when it leaves from the whole
// synset or from the word that was looked up.
bool qualifies(SynsetPtr synptr, int i, int type) {
  return synptr->ptrtyp[i] == type &&
         (synptr->pfrm[i] == 0 || synptr->pfrm[i] == synptr->whichword);
}

const char* part_name(int pos) { return pos >= NOUN && pos <= ADV ? partnames[pos] : ""; }

std::string trace_prefix(int type, int dbase, int target_pos) {
  switch (type) {
    case PTR_MEMBER_OF:
      return "   MEMBER OF: ";
    case PTR_SUBSTANCE_OF:
      return "   SUBSTANCE OF: ";
    case PTR_PART_OF:
      return "   PART OF: ";
    case PTR_HAS_MEMBER:
      return "   HAS MEMBER: ";
    case PTR_HAS_SUBSTANCE:
      return "   HAS SUBSTANCE: ";
    case PTR_HAS_PART:
      return "   HAS PART: ";
    case PTR_PARTICIPLE:
      return "Participle of verb -> ";
    case PTR_PERTAINS:
      return std::string(dbase == ADV ? "Derived from " : "Pertains to ") + part_name(target_pos) +
             " -> ";
    default:
      return "=> ";
  }
}

void walk(Ctx& c, TraceWalker& w, Trace kind, SynsetPtr synptr, int ptrtyp, int dbase, int depth);

// Nothing more can be shown or counted for the current sense.
bool done(Ctx& c) { return c.aborted() || (c.overflag != 0 && c.prflag != 0); }

void write_pointer_step(Ctx& c, TraceWalker& w, SynsetPtr synptr, int i, SynsetPtr target,
                        int ptrtyp, int dbase, int indent) {
  printspaces(c, TRACEP, indent);
  std::string prefix = trace_prefix(ptrtyp, dbase, synptr->ppos[i]);
  if ((ptrtyp == PTR_PERTAINS || ptrtyp == PTR_PARTICIPLE) && synptr->pto[i] != 0) {
    char tail[20];
    std::snprintf(tail, sizeof tail, " (Sense %d)\n", getsearchsense(c, target, synptr->pto[i]));
    printsynset(c, prefix.c_str(), target, tail, 0, synptr->pto[i], 0);
  } else {
    printsynset(c, prefix.c_str(), target, "\n", 1, 0, 1);
  }
  if (ptrtyp == PTR_PARTICIPLE) {
    // the verb synset, then its hypernyms one level deep
    printsynset(c, "      =>", target, "\n", 1, 0, 1);
    walk(c, w, Trace::kPointer, target, PTR_HYPERNYM, pos_of_letter(target->pos), 0);
  }
}

void walk(Ctx& c, TraceWalker& w, Trace kind, SynsetPtr synptr, int ptrtyp, int dbase, int depth) {
  if (synptr == nullptr || done(c)) return;
  int extra = 0;
  if (kind == Trace::kPointer && ptrtyp < 0) {
    ptrtyp = -ptrtyp;
    extra = 2;
  }
  const int follow = kind == Trace::kPointer ? ptrtyp : PTR_HYPERNYM;
  for (int i = 0; i < synptr->ptrcount; ++i) {
    if (!qualifies(synptr, i, follow)) continue;
    c.src.prefetch_data(kind == Trace::kPointer ? synptr->ppos[i] : dbase, synptr->ptroff[i]);
  }
  for (int i = 0; i < synptr->ptrcount; ++i) {
    if (done(c)) return;
    if (!qualifies(synptr, i, follow)) continue;
    int pos = dbase;
    if (kind == Trace::kPointer) {
      if (synptr->ppos[i] < NOUN || synptr->ppos[i] > ADV) continue;
      pos = synptr->ppos[i];
    }
    SynsetOwner target(read_synset(c, pos, synptr->ptroff[i], ""));
    if (!target) continue;
    if (!w.Take()) {
      c.overflag = 1;  // replaced by the overflow message, as a report too long
      return;
    }
    write_sense_header(c, synptr);
    if (c.overflag) return;
    switch (kind) {
      case Trace::kPointer:
        write_pointer_step(c, w, synptr, i, target.get(), ptrtyp, dbase, depth + extra);
        break;
      case Trace::kCoordinate:
        printspaces(c, TRACEC, depth);
        printsynset(c, "-> ", target.get(), "\n", 1, 0, 0);
        walk(c, w, Trace::kPointer, target.get(), ptrtyp, NOUN, depth);
        break;
      case Trace::kInherit:
        printspaces(c, TRACEI, depth);
        printsynset(c, "=> ", target.get(), "\n", 1, 0, 0);
        for (int k = 0; k < 3; ++k)
          walk(c, w, Trace::kPointer, target.get(), ptrtyp + k, NOUN, depth);
        break;
    }
    if (depth != 0) {
      depth = depthcheck(c, depth, target.get());
      walk(c, w, kind, target.get(), ptrtyp, dbase, depth + 1);
    }
  }
}

}  // namespace

void traceptrs(Ctx& c, SynsetPtr synptr, int ptrtyp, int dbase, int depth) {
  TraceWalker w(trace_rules());
  walk(c, w, Trace::kPointer, synptr, ptrtyp, dbase, depth);
}

void tracecoords(Ctx& c, SynsetPtr synptr, int ptrtyp, int dbase, int depth) {
  TraceWalker w(trace_rules());
  walk(c, w, Trace::kCoordinate, synptr, ptrtyp, dbase, depth);
}

void traceinherit(Ctx& c, SynsetPtr synptr, int ptrbase, int dbase, int depth) {
  TraceWalker w(trace_rules());
  walk(c, w, Trace::kInherit, synptr, ptrbase, dbase, depth);
}

int depthcheck(Ctx& c, int depth, SynsetPtr synptr) {
  if (c.poll_stop()) return -1;
  if (depth >= kTraceDepthLimit) {
    const char* first = synptr != nullptr && synptr->wcount > 0 && synptr->words[0] != nullptr
                            ? synptr->words[0]
                            : "";
    c.error("Error Cycle detected\n   " + std::string(first) + "\n");
    return -1;
  }
  return depth;
}

void partsall(Ctx& c, SynsetPtr synptr, int ptrtyp) {
  if (synptr == nullptr) return;
  int ptrbase = ptrtyp == SEARCH_TREE_MERONYMS ? PTR_HAS_MEMBER : PTR_MEMBER_OF;
  int kinds = 0;
  for (int k = ptrbase; k < ptrbase + 3; ++k) {
    if (HasPtr(synptr, k)) {
      traceptrs(c, synptr, k, NOUN, 1);
      ++kinds;
    }
  }
  if (kinds > 0 && ptrtyp == SEARCH_TREE_MERONYMS) traceinherit(c, synptr, ptrbase, NOUN, 1);
}

void traceadjant(Ctx& c, SynsetPtr synptr) {
  if (synptr == nullptr || c.poll_stop()) return;
  bool satellite = synptr->sstype == ADJ_CLASS_SATELLITE;
  if (!satellite && synptr->sstype != ADJ_CLASS_HEAD) return;

  printsense(c, synptr, c.sense + 1);
  printsynset(c, "", synptr, "\n\n", 1, 0, 1);
  if (c.overflag) return;

  // A satellite takes its (indirect) antonyms from its head synset, the target
  // of its first similar pointer; without one it has none.
  SynsetOwner head;
  SynsetPtr source = synptr;
  if (satellite) {
    for (int i = 0; i < synptr->ptrcount; ++i) {
      if (synptr->ptrtyp[i] == PTR_SIMILAR) {
        head.reset(read_synset(c, ADJ, synptr->ptroff[i], ""));
        break;
      }
    }
    if (!head) return;
    source = head.get();
  }

  for (int i = 0; i < source->ptrcount; ++i) {
    if (c.poll_stop() || c.overflag) return;
    if (source->ptrtyp[i] != PTR_ANTONYM) continue;
    if (!satellite && source->pfrm[i] != synptr->whichword) continue;
    SynsetOwner ant(read_synset(c, ADJ, source->ptroff[i], ""));
    if (!ant) continue;
    if (satellite) {
      printantsynset(c, ant.get(), "\n", 2, 1);
      continue;
    }
    printsynset(c, "", ant.get(), "\n", 1, 0, 1);
    for (int j = 0; j < ant->ptrcount; ++j) {
      if (ant->ptrtyp[j] != PTR_SIMILAR) continue;
      SynsetOwner similar(read_synset(c, ADJ, ant->ptroff[j], ""));
      if (similar) printsynset(c, "        => ", similar.get(), "\n", 1, 0, 0);
    }
  }
}

void printframe(Ctx& c, SynsetPtr synptr, int prsynset) {
  if (synptr == nullptr) return;
  if (prsynset) {
    printsense(c, synptr, c.sense + 1);
    printsynset(c, "", synptr, "\n", 1, 0, 1);
  }
  constexpr int kFrames = static_cast<int>(sizeof frametext / sizeof frametext[0]);
  for (int i = 0; i < synptr->fcount; ++i) {
    int to = synptr->frmto[i];
    int id = synptr->frmid[i];
    if (to != synptr->whichword && to != 0) continue;  // another word's frame
    if (id < 0 || id >= kFrames) continue;             // no such frame text
    std::string line = to == synptr->whichword ? "          => " : "          *> ";
    line += frametext[id];
    line += '\n';
    printbuffer(c, line.c_str());
  }
}

void printseealso(Ctx& c, SynsetPtr synptr, int dbase) {
  if (synptr == nullptr) return;
  const char* prefix = "          Also See-> ";
  bool any = false;
  for (int i = 0; i < synptr->ptrcount; ++i) {
    if (done(c)) break;
    if (!qualifies(synptr, i, PTR_SEE_ALSO)) continue;
    SynsetOwner target(read_synset(c, dbase, synptr->ptroff[i], ""));
    if (!target) continue;
    // Run as a search of its own, the line belongs under its sense header.
    write_sense_header(c, synptr);
    printsynset(c, prefix, target.get(), "", 0, synptr->pto[i], 0);
    prefix = ", ";
    any = true;
  }
  if (any) printbuffer(c, "\n");
}

int HasHoloMero(Ctx& c, IndexPtr index, int ptrtyp) {
  if (index == nullptr) return 0;
  int ptrbase = ptrtyp == SEARCH_TREE_MERONYMS ? PTR_HAS_MEMBER : PTR_MEMBER_OF;
  int found = 0;
  for (int i = 0; i < index->off_cnt; ++i) {
    SynsetOwner s(read_synset(c, NOUN, index->offset[i], ""));
    if (!s) continue;
    for (int k = ptrbase; k < ptrbase + 3; ++k) found += HasPtr(s.get(), k);
  }
  return found;
}

}  // namespace lexora::detail

// --- the classic interface -------------------------------------------------------

using lexora::detail::ClassicCall;

void traceptrs(SynsetPtr synptr, int ptrtyp, int dbase, int depth) {
  ClassicCall call;
  lexora::detail::traceptrs(call.ctx(), synptr, ptrtyp, dbase, depth);
}

void tracecoords(SynsetPtr synptr, int ptrtyp, int dbase, int depth) {
  ClassicCall call;
  lexora::detail::tracecoords(call.ctx(), synptr, ptrtyp, dbase, depth);
}

void traceinherit(SynsetPtr synptr, int ptrbase, int dbase, int depth) {
  ClassicCall call;
  lexora::detail::traceinherit(call.ctx(), synptr, ptrbase, dbase, depth);
}

void traceadjant(SynsetPtr synptr) {
  ClassicCall call;
  lexora::detail::traceadjant(call.ctx(), synptr);
}

void partsall(SynsetPtr synptr, int ptrtyp) {
  ClassicCall call;
  lexora::detail::partsall(call.ctx(), synptr, ptrtyp);
}

void printframe(SynsetPtr synptr, int prsynset) {
  ClassicCall call;
  lexora::detail::printframe(call.ctx(), synptr, prsynset);
}

void printseealso(SynsetPtr synptr, int dbase) {
  ClassicCall call;
  lexora::detail::printseealso(call.ctx(), synptr, dbase);
}

int depthcheck(int depth, SynsetPtr synptr) {
  ClassicCall call;
  return lexora::detail::depthcheck(call.ctx(), depth, synptr);
}

int HasPtr(SynsetPtr synptr, int ptrtyp) {
  if (synptr == nullptr) return 0;
  for (int i = 0; i < synptr->ptrcount; ++i)
    if (synptr->ptrtyp[i] == ptrtyp) return 1;
  return 0;
}

int HasHoloMero(IndexPtr index, int ptrtyp) {
  ClassicCall call;
  return lexora::detail::HasHoloMero(call.ctx(), index, ptrtyp);
}
