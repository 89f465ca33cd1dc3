// Structured search results: the senses of a word as linked Synset records,
// each carrying the list of synsets a pointer type leads to.
//
// The records form a tree: `nextss` links records of one level (the senses of
// the word, or the targets of one parent), `ptrlist` leads from a record to its
// own targets. The caller frees the whole tree with one free_syns on the first
// sense record. A synset that cannot be read is left out of the tree.
//
// The walk follows the rules of search/walker.h, as the text traces do: a
// chain kTraceDepthLimit levels deep is taken for a cycle (depthcheck), and the
// tree of one call holds at most kWalkNodeBudget records: a damaged database
// whose synsets point back at themselves with fan-out gives a cut tree, not
// one that grows without end.
#include <cstdlib>
#include <cstring>

#include "lexora/globals.h"
#include "lexora/lxassert.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "lexora/walk.h"
#include "search/internal.h"

namespace {

// Appends records to the end of a nextss chain.
struct ChainBuilder {
  SynsetPtr first = nullptr;
  SynsetPtr last = nullptr;
  void append(SynsetPtr s) {
    if (last == nullptr)
      first = s;
    else
      last->nextss = s;
    last = s;
  }
};

// A satellite takes the first word and lexical id of its head synset, reached
// through its first similar-to pointer.
void fill_head(SynsetPtr synptr) {
  if (synptr->headword != nullptr || synptr->pos == nullptr) return;
  if (lexora::detail::sstype_of_letter(synptr->pos) != SATELLITE) return;
  for (int i = 0; i < synptr->ptrcount; ++i) {
    if (synptr->ptrtyp[i] != PTR_SIMILAR) continue;
    lexora::detail::SynsetOwner head(read_synset(synptr->ppos[i], synptr->ptroff[i], ""));
    if (head && head->wcount > 0) {
      synptr->headword = strdup(head->words[0]);
      LX_ASSERT(synptr->headword, "search");
      synptr->headsense = head->lxsense[0];
    }
    return;
  }
}

using StructuredWalker = lexora::Walker<>;

lexora::WalkRules structured_rules() {
  return {lexora::CycleRule::kDepthOnly, lexora::kTraceDepthLimit, lexora::kWalkNodeBudget, {}};
}

SynsetPtr trace_ds(StructuredWalker& w, SynsetPtr synptr, int ptrtyp, int dbase, int depth) {
  if (synptr == nullptr) return nullptr;
  fill_head(synptr);
  ChainBuilder targets;
  for (int i = 0; i < synptr->ptrcount; ++i) {
    if (synptr->ptrtyp[i] != ptrtyp) continue;
    if (synptr->pfrm[i] != 0 && synptr->pfrm[i] != synptr->whichword) continue;
    if (!w.Take()) break;  // the tree is cut here
    SynsetPtr target = read_synset(synptr->ppos[i], synptr->ptroff[i], "");
    if (target == nullptr) continue;
    target->searchtype = static_cast<int16_t>(ptrtyp);
    targets.append(target);
    if (depth != 0) {
      depth = depthcheck(depth, target);
      target->ptrlist = trace_ds(w, target, ptrtyp, dbase, depth + 1);
    }
  }
  return targets.first;
}

}  // namespace

SynsetPtr traceptrs_ds(SynsetPtr synptr, int ptrtyp, int dbase, int depth) {
  StructuredWalker w(structured_rules());
  return trace_ds(w, synptr, ptrtyp, dbase, depth);
}

SynsetPtr findtheinfo_ds(const char* searchstr, int dbase, int ptrtyp, int whichsense) {
  if (searchstr == nullptr || dbase < NOUN || dbase > ADV) return nullptr;
  IndexPtr idx = getindex(searchstr, dbase);
  if (idx == nullptr) return nullptr;
  int depth = 0;
  if (ptrtyp < 0) {
    ptrtyp = -ptrtyp;
    depth = 1;
  }
  lexora::detail::ClassicCall call;
  call.ctx().sense_count = idx->off_cnt;
  StructuredWalker w(structured_rules());
  ChainBuilder senses;
  for (int s = 0; s < idx->off_cnt; ++s) {
    call.ctx().sense = static_cast<int16_t>(s);
    if (whichsense != 0 && whichsense != s + 1) continue;
    SynsetPtr cursyn = read_synset(dbase, idx->offset[s], idx->wd);
    if (cursyn != nullptr) {
      senses.append(cursyn);
      cursyn->searchtype = static_cast<int16_t>(ptrtyp);
      cursyn->ptrlist = trace_ds(w, cursyn, ptrtyp, dbase, depth);
    }
    if (whichsense == s + 1) break;
  }
  free_index(idx);
  return senses.first;
}

char* do_trace(SynsetPtr synptr, int ptrtyp, int dbase, int depth) {
  lexora::detail::ClassicCall call;
  if (synptr != nullptr) lexora::detail::traceptrs(call.ctx(), synptr, ptrtyp, dbase, depth);
  return call.ctx().report.data();
}
