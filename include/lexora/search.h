// Index entries, synset records, the search driver and every search
// (module search).
#ifndef LEXORA_SEARCH_H_
#define LEXORA_SEARCH_H_

#include <cstdint>
#include <cstdio>

#include "lexora/types.h"

// --- index entries ------------------------------------------------------------
IndexPtr index_lookup(const char* word, int dbase);   // exact lemma, or null
IndexPtr getindex(const char* searchstr, int dbase);  // first of five written variants
void free_index(IndexPtr idx);

// --- synset records ------------------------------------------------------------
SynsetPtr read_synset(int dbase, long boffset, const char* word);
SynsetPtr parse_synset(FILE* fp, int dbase, const char* word);
void free_synset(SynsetPtr synptr);
void free_syns(SynsetPtr synptr);  // along nextss; null does nothing

// --- search driver and result buffer ---------------------------------------------
// The report of one search; the library's buffer, valid until the next search.
char* findtheinfo(const char* searchstr, int dbase, int ptrtyp, int whichsense);
uint32_t is_defined(const char* searchstr, int dbase);  // availability mask
uint16_t in_lx(const char* word, int pos);              // bit n: index n holds word
void printbuffer(const char* string);
void printstr(const char* str);
void printsense(SynsetPtr synptr, int sense);
void printspaces(int trace, int depth);

// Defined by each program: a long search calls it, non-zero stops it.
int16_t stopsearch();

// --- synset and word printing ------------------------------------------------------
void printsynset(const char* head, SynsetPtr synptr, const char* tail, int definition, int wdnum,
                 int antflag);
void printantsynset(SynsetPtr synptr, const char* tail, int anttype, int definition);
char* deadjify(char* word);
int getsearchsense(SynsetPtr synptr, int whichword);

// --- pointer-chain searches ---------------------------------------------------------
void traceptrs(SynsetPtr synptr, int ptrtyp, int dbase, int depth);
void tracecoords(SynsetPtr synptr, int ptrtyp, int dbase, int depth);
void traceinherit(SynsetPtr synptr, int ptrbase, int dbase, int depth);
void traceadjant(SynsetPtr synptr);
void partsall(SynsetPtr synptr, int ptrtyp);
void printframe(SynsetPtr synptr, int prsynset);
void printseealso(SynsetPtr synptr, int dbase);
int HasPtr(SynsetPtr synptr, int ptrtyp);
int HasHoloMero(IndexPtr index, int ptrtyp);
int depthcheck(int depth, SynsetPtr synptr);

// --- familiarity and grep ------------------------------------------------------------
void freq_word(IndexPtr index);
void lxgrep(const char* string, int dbase);

// --- grouping by similarity ----------------------------------------------------------
void relatives(IndexPtr idx, int dbase);

// --- structured results --------------------------------------------------------------
SynsetPtr findtheinfo_ds(const char* searchstr, int dbase, int ptrtyp, int whichsense);
SynsetPtr traceptrs_ds(SynsetPtr synptr, int ptrtyp, int dbase, int depth);
char* do_trace(SynsetPtr synptr, int ptrtyp, int dbase, int depth);

#endif  // LEXORA_SEARCH_H_
