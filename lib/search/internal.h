// The search code as the library calls it internally: every routine takes the
// context of the search it serves. The classic functions of search.h are
// wrappers over these on the classic interface's context.
#ifndef LEXORA_LIB_SEARCH_INTERNAL_H_
#define LEXORA_LIB_SEARCH_INTERNAL_H_

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lexora/database.h"
#include "lexora/types.h"
#include "search/context.h"

namespace lexora::detail {

// The option flags of `options` into `c`, the one way there.
inline void apply_options(Ctx& c, const SearchOptions& options) {
  c.glosses = options.glosses;
  c.file_names = options.file_names;
  c.lexical_ids = options.lexical_ids;
  c.also_see = options.also_see;
  c.frames = options.frames;
  c.stop = options.stop;
}

// --- driver and result buffer (driver.cpp) ---
char* findtheinfo(Ctx& c, const char* searchstr, int dbase, int ptrtyp, int whichsense);
uint32_t is_defined(Ctx& c, const char* searchstr, int dbase);
void printbuffer(Ctx& c, const char* string);
void printstr(Ctx& c, const char* str);
void printsense(Ctx& c, SynsetPtr synptr, int sense);
void printspaces(Ctx& c, int trace, int depth);
// Writes the sense header (sense line and synset) once per sense.
void write_sense_header(Ctx& c, SynsetPtr synptr);

// The one block an Index or Synset record of the library is allocated as,
// its parts inside it: a part a program replaced with an allocation of its
// own lies outside, and is freed on its own.
class RecordBlock {
 public:
  explicit RecordBlock(void* record)
      : base_(static_cast<const char*>(record)), end_(base_ + malloc_usable_size(record)) {}
  // Frees `part` unless it is null or lies in the block.
  void release(void* part) const {
    const char* p = static_cast<const char*>(part);
    if (p != nullptr && (p < base_ || p >= end_)) std::free(part);
  }

 private:
  const char* base_;
  const char* end_;
};

// --- index entries (index.cpp) ---
// Finds and reads the index line of `word` into c.index_entry; false when absent.
bool read_index_line(Ctx& c, const char* word, int dbase);
IndexPtr index_lookup(Ctx& c, const char* word, int dbase);
IndexPtr getindex(Ctx& c, const char* searchstr, int dbase);

// --- synset records (synset.cpp) ---
SynsetPtr read_synset(Ctx& c, int dbase, long boffset, const char* word);
// The data line at the start of `rest` as the parser takes it: without its
// newline, at most 15358 characters less a field the limit cut in two. False
// when `rest` is empty. read_data_line does the same from a stream's position.
bool cut_data_line(std::string_view rest, std::string& out);
bool read_data_line(FILE* fp, std::string& out);
// Parses one data line (without its newline); null when it holds no synset.
SynsetPtr parse_synset_line(Ctx& c, std::string_view line, int dbase, const char* word);
// The part of speech (1-4) or synset type (1-5) of a letter; 0 when unknown.
int pos_of_letter(const char* s);
int sstype_of_letter(const char* s);

// --- printing (print.cpp) ---
void printsynset(Ctx& c, const char* head, SynsetPtr synptr, const char* tail, int definition,
                 int wdnum, int antflag);
void printantsynset(Ctx& c, SynsetPtr synptr, const char* tail, int anttype, int definition);
char* deadjify(Ctx& c, char* word);
int getsearchsense(Ctx& c, SynsetPtr synptr, int whichword);
void printword(Ctx& c, std::string& buf, SynsetPtr synptr, int wdnum, int adjmarker, int antflag);
std::string printant(Ctx& c, int dbase, SynsetPtr synptr, int wdnum, const char* templ,
                     const char* tail);

// --- pointer-chain searches (trace.cpp) ---
void traceptrs(Ctx& c, SynsetPtr synptr, int ptrtyp, int dbase, int depth);
void tracecoords(Ctx& c, SynsetPtr synptr, int ptrtyp, int dbase, int depth);
void traceinherit(Ctx& c, SynsetPtr synptr, int ptrbase, int dbase, int depth);
void traceadjant(Ctx& c, SynsetPtr synptr);
void partsall(Ctx& c, SynsetPtr synptr, int ptrtyp);
void printframe(Ctx& c, SynsetPtr synptr, int prsynset);
void printseealso(Ctx& c, SynsetPtr synptr, int dbase);
int HasHoloMero(Ctx& c, IndexPtr index, int ptrtyp);
int depthcheck(Ctx& c, int depth, SynsetPtr synptr);

// --- familiarity, grep, grouping ---
void freq_word(Ctx& c, IndexPtr index);
void lxgrep(Ctx& c, const char* string, int dbase);
void relatives(Ctx& c, IndexPtr idx, int dbase);

// --- morphology (morph.cpp) ---
char* morphstr(Ctx& c, const char* origstr, int pos);
char* morphword(Ctx& c, const char* word, int pos);

}  // namespace lexora::detail

#endif  // LEXORA_LIB_SEARCH_INTERNAL_H_
