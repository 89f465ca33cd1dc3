// Pointer-chain searches: single-level and recursive traces, coordinate terms,
// inherited parts, part trees, adjective antonym clusters, verb frames and
// see-also lines.
//
// Every synset read here is freed before the routine moves on; the synset
// passed in stays with the caller. A pointer whose target cannot be read is
// skipped and writes nothing.
#include <cstdio>
#include <string>

#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "search/search_state.h"

namespace {

using lexora::search_state;
using lexora::write_sense_header;

constexpr int kMaxDepth = 20;  // a trace this deep is taken for a cycle

enum { TRACEP = 1, TRACEC = 2, TRACEI = 3 };  // printspaces kinds

// Owns one synset read during a trace.
struct SynsetHolder {
  SynsetPtr p;
  explicit SynsetHolder(SynsetPtr s) : p(s) {}
  ~SynsetHolder() {
    if (p != nullptr) free_synset(p);
  }
  SynsetHolder(const SynsetHolder&) = delete;
  SynsetHolder& operator=(const SynsetHolder&) = delete;
  explicit operator bool() const { return p != nullptr; }
};

// A pointer takes part in a trace of type `type` when it leaves from the whole
// synset or from the word that was looked up.
bool qualifies(SynsetPtr synptr, int i, int type) {
  return synptr->ptrtyp[i] == type && (synptr->pfrm[i] == 0 || synptr->pfrm[i] == synptr->whichword);
}

const char* part_name(int pos) { return pos >= NOUN && pos <= ADV ? partnames[pos] : ""; }

std::string trace_prefix(int type, int dbase, int target_pos) {
  switch (type) {
    case PTR_MEMBER_OF: return "   MEMBER OF: ";
    case PTR_SUBSTANCE_OF: return "   SUBSTANCE OF: ";
    case PTR_PART_OF: return "   PART OF: ";
    case PTR_HAS_MEMBER: return "   HAS MEMBER: ";
    case PTR_HAS_SUBSTANCE: return "   HAS SUBSTANCE: ";
    case PTR_HAS_PART: return "   HAS PART: ";
    case PTR_PARTICIPLE: return "Participle of verb -> ";
    case PTR_PERTAINS:
      return std::string(dbase == ADV ? "Derived from " : "Pertains to ") + part_name(target_pos) +
             " -> ";
    default: return "=> ";
  }
}

}  // namespace

void traceptrs(SynsetPtr synptr, int ptrtyp, int dbase, int depth) {
  if (synptr == nullptr || abortsearch) return;
  int extra = 0;
  if (ptrtyp < 0) {
    ptrtyp = -ptrtyp;
    extra = 2;
  }
  for (int i = 0; i < synptr->ptrcount; ++i) {
    if (abortsearch) return;
    if (!qualifies(synptr, i, ptrtyp)) continue;
    if (synptr->ppos[i] < NOUN || synptr->ppos[i] > ADV) continue;
    SynsetHolder target(read_synset(synptr->ppos[i], synptr->ptroff[i], ""));
    if (!target) continue;

    write_sense_header(synptr);
    printspaces(TRACEP, depth + extra);
    std::string prefix = trace_prefix(ptrtyp, dbase, synptr->ppos[i]);
    if ((ptrtyp == PTR_PERTAINS || ptrtyp == PTR_PARTICIPLE) && synptr->pto[i] != 0) {
      char tail[20];
      std::snprintf(tail, sizeof tail, " (Sense %d)\n", getsearchsense(target.p, synptr->pto[i]));
      printsynset(prefix.c_str(), target.p, tail, 0, synptr->pto[i], 0);
    } else {
      printsynset(prefix.c_str(), target.p, "\n", 1, 0, 1);
    }
    if (ptrtyp == PTR_PARTICIPLE) {
      // the verb synset, then its hypernyms one level deep
      printsynset("      =>", target.p, "\n", 1, 0, 1);
      traceptrs(target.p, PTR_HYPERNYM, getpos(target.p->pos), 0);
    }
    if (depth != 0) {
      depth = depthcheck(depth, target.p);
      traceptrs(target.p, ptrtyp, dbase, depth + 1);
    }
  }
}

int depthcheck(int depth, SynsetPtr synptr) {
  if (stopsearch()) return -1;
  if (depth >= kMaxDepth) {
    std::fputs("Error Cycle detected\n", stderr);
    const char* first = synptr != nullptr && synptr->wcount > 0 && synptr->words[0] != nullptr
                            ? synptr->words[0]
                            : "";
    std::fprintf(stderr, "   %s\n", first);
    return -1;
  }
  return depth;
}

void tracecoords(SynsetPtr synptr, int ptrtyp, int dbase, int depth) {
  if (synptr == nullptr || abortsearch) return;
  for (int i = 0; i < synptr->ptrcount; ++i) {
    if (abortsearch) return;
    if (!qualifies(synptr, i, PTR_HYPERNYM)) continue;
    SynsetHolder hyper(read_synset(dbase, synptr->ptroff[i], ""));
    if (!hyper) continue;
    write_sense_header(synptr);
    printspaces(TRACEC, depth);
    printsynset("-> ", hyper.p, "\n", 1, 0, 0);
    traceptrs(hyper.p, ptrtyp, NOUN, depth);
    if (depth != 0) {
      depth = depthcheck(depth, hyper.p);
      tracecoords(hyper.p, ptrtyp, dbase, depth + 1);
    }
  }
}

void traceinherit(SynsetPtr synptr, int ptrbase, int dbase, int depth) {
  if (synptr == nullptr || abortsearch) return;
  for (int i = 0; i < synptr->ptrcount; ++i) {
    if (abortsearch) return;
    if (!qualifies(synptr, i, PTR_HYPERNYM)) continue;
    SynsetHolder hyper(read_synset(dbase, synptr->ptroff[i], ""));
    if (!hyper) continue;
    write_sense_header(synptr);
    printspaces(TRACEI, depth);
    printsynset("=> ", hyper.p, "\n", 1, 0, 0);
    traceptrs(hyper.p, ptrbase, NOUN, depth);
    traceptrs(hyper.p, ptrbase + 1, NOUN, depth);
    traceptrs(hyper.p, ptrbase + 2, NOUN, depth);
    if (depth != 0) {
      depth = depthcheck(depth, hyper.p);
      traceinherit(hyper.p, ptrbase, dbase, depth + 1);
    }
  }
}

void partsall(SynsetPtr synptr, int ptrtyp) {
  if (synptr == nullptr) return;
  int ptrbase = ptrtyp == SEARCH_TREE_MERONYMS ? PTR_HAS_MEMBER : PTR_MEMBER_OF;
  int kinds = 0;
  for (int k = ptrbase; k < ptrbase + 3; ++k) {
    if (HasPtr(synptr, k)) {
      traceptrs(synptr, k, NOUN, 1);
      ++kinds;
    }
  }
  if (kinds > 0 && ptrtyp == SEARCH_TREE_MERONYMS) traceinherit(synptr, ptrbase, NOUN, 1);
}

void traceadjant(SynsetPtr synptr) {
  if (synptr == nullptr || stopsearch()) return;
  bool satellite = synptr->sstype == ADJ_CLASS_SATELLITE;
  if (!satellite && synptr->sstype != ADJ_CLASS_HEAD) return;

  printsense(synptr, search_state().sense + 1);
  printsynset("", synptr, "\n\n", 1, 0, 1);

  // A satellite takes its (indirect) antonyms from its head synset, the target
  // of its first similar pointer; without one it has none.
  SynsetHolder head(nullptr);
  SynsetPtr source = synptr;
  if (satellite) {
    for (int i = 0; i < synptr->ptrcount; ++i) {
      if (synptr->ptrtyp[i] == PTR_SIMILAR) {
        head.p = read_synset(ADJ, synptr->ptroff[i], "");
        break;
      }
    }
    if (!head) return;
    source = head.p;
  }

  for (int i = 0; i < source->ptrcount; ++i) {
    if (stopsearch()) return;
    if (source->ptrtyp[i] != PTR_ANTONYM) continue;
    if (!satellite && source->pfrm[i] != synptr->whichword) continue;
    SynsetHolder ant(read_synset(ADJ, source->ptroff[i], ""));
    if (!ant) continue;
    if (satellite) {
      printantsynset(ant.p, "\n", 2, 1);
      continue;
    }
    printsynset("", ant.p, "\n", 1, 0, 1);
    for (int j = 0; j < ant.p->ptrcount; ++j) {
      if (ant.p->ptrtyp[j] != PTR_SIMILAR) continue;
      SynsetHolder similar(read_synset(ADJ, ant.p->ptroff[j], ""));
      if (similar) printsynset("        => ", similar.p, "\n", 1, 0, 0);
    }
  }
}

void printframe(SynsetPtr synptr, int prsynset) {
  if (synptr == nullptr) return;
  if (prsynset) {
    printsense(synptr, search_state().sense + 1);
    printsynset("", synptr, "\n", 1, 0, 1);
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
    printbuffer(line.c_str());
  }
}

void printseealso(SynsetPtr synptr, int dbase) {
  if (synptr == nullptr) return;
  const char* prefix = "          Also See-> ";
  bool any = false;
  for (int i = 0; i < synptr->ptrcount; ++i) {
    if (!qualifies(synptr, i, PTR_SEE_ALSO)) continue;
    SynsetHolder target(read_synset(dbase, synptr->ptroff[i], ""));
    if (!target) continue;
    // Run as a search of its own, the line belongs under its sense header.
    write_sense_header(synptr);
    printsynset(prefix, target.p, "", 0, synptr->pto[i], 0);
    prefix = ", ";
    any = true;
  }
  if (any) printbuffer("\n");
}

int HasPtr(SynsetPtr synptr, int ptrtyp) {
  if (synptr == nullptr) return 0;
  for (int i = 0; i < synptr->ptrcount; ++i)
    if (synptr->ptrtyp[i] == ptrtyp) return 1;
  return 0;
}

int HasHoloMero(IndexPtr index, int ptrtyp) {
  if (index == nullptr) return 0;
  int ptrbase = ptrtyp == SEARCH_TREE_MERONYMS ? PTR_HAS_MEMBER : PTR_MEMBER_OF;
  int found = 0;
  for (int i = 0; i < index->off_cnt; ++i) {
    SynsetHolder s(read_synset(NOUN, index->offset[i], ""));
    if (!s) continue;
    for (int k = ptrbase; k < ptrbase + 3; ++k) found += HasPtr(s.p, k);
  }
  return found;
}
