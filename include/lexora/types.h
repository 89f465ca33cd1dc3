// Records, codes and limits shared by the whole library and its front ends.
#ifndef LEXORA_TYPES_H_
#define LEXORA_TYPES_H_

#include <cstdint>

#include "lexora/entry.h"
#include "lexora/format.h"

// Parts of speech; SATELLITE is a synset type that lives in the adjective files.
enum : int16_t {
  NOUN = lexora::kNoun,
  VERB = lexora::kVerb,
  ADJ = lexora::kAdj,
  ADV = lexora::kAdv,
  SATELLITE = 5
};
inline constexpr int NUMPARTS = 4;

// Adjective classes (Synset::sstype).
enum : int16_t { ADJ_CLASS_HEAD = 1, ADJ_CLASS_SATELLITE = 2, ADJ_CLASS_PERTAINYM = 3 };

// Visible limits of the formats and buffers (the format limits themselves are
// in lexora/format.h).
inline constexpr int LX_MAXSTR =
    static_cast<int>(lexora::format::kTextMax);  // search string, path, line, base form
inline constexpr int LX_INDEX_LINE =
    static_cast<int>(lexora::format::kIndexLineMax) + 1;  // line + terminator
inline constexpr int LX_DATA_LINE =
    static_cast<int>(lexora::format::kDataLineMax) + 1;  // line + terminator
inline constexpr int LX_NOTICE_BYTES = static_cast<int>(lexora::format::kNoticeBytes);
inline constexpr int LX_SEARCHBUF_INIT = 8192;
inline constexpr int LX_SEARCHBUF_MAX = 32768;

// One line of an index file. Owns every text and array it points to (free_index).
struct Index {
  char* wd;            // lemma: lower case, blanks as underscores
  char* pos;           // part-of-speech letter of the line
  int16_t sense_cnt;   // polysemy count
  int16_t off_cnt;     // number of entries of offset
  int32_t* offset;     // synset offsets; entry 0 is sense 1
  int16_t ptruse_cnt;  // number of entries of ptruse
  int16_t* ptruse;     // pointer type numbers listed; null when ptruse_cnt is 0
};
using IndexPtr = Index*;

// One line of a data file, plus the links of the structured results.
// Owns its texts, arrays and ptrlist chain (free_synset / free_syns).
struct Synset {
  int32_t hereiam;  // byte offset of the line in its data file
  int16_t sstype;   // adjective class or 0
  int16_t fnum;     // lexicographer file number
  char* pos;        // synset type letter: n v a s r
  int16_t wcount;
  char** words;       // as written: case kept, underscores, marker attached
  int16_t* lxsense;   // lexical id of each word
  int16_t whichword;  // 1-based position of the looked-up word, 0 when none
  int16_t ptrcount;
  int16_t* ptrtyp;  // the five pointer arrays are null when ptrcount is 0
  int32_t* ptroff;
  int16_t* ppos;
  int16_t* pto;   // target word number, 0 for the whole synset
  int16_t* pfrm;  // source word number, 0 for the whole synset
  int16_t fcount;
  int16_t* frmid;  // frame arrays are null when fcount is 0
  int16_t* frmto;
  char* defn;          // gloss in parentheses, or null
  Synset* nextss;      // next record of a result list
  int16_t searchtype;  // -1 when read directly
  Synset* ptrlist;     // first record reached from this one
  char* headword;      // satellites: first word of the head synset
  int16_t headsense;   // lexical id of headword
};
using SynsetPtr = Synset*;

#endif  // LEXORA_TYPES_H_
