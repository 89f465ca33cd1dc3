// String helpers, database start-up and sense keys (module lxutil).
#ifndef LEXORA_LXUTIL_H_
#define LEXORA_LXUTIL_H_

#include <cstdint>

#include "lexora/types.h"

// --- string helpers ---------------------------------------------------------
int16_t cntwords(const char* s, char separator);  // runs of separator/blank/_ plus 1
char* strtolower(char* word);                     // A-Z lowered; cut at the first '('
char* ToLowerCase(char* str);                     // A-Z lowered; nothing cut
char* strsubst(char* str, char from, char to);    // every `from` becomes `to`
int16_t getptrtype(const char* ptrstr);           // pointer symbol -> type number
int16_t getpos(const char* s);                    // n v a s r -> 1 2 3 3 4; else fatal
int16_t getsstype(const char* s);                 // n v a s r -> 1 2 3 5 4; else fatal
int16_t StrToPos(const char* str);                // "noun".."adv" -> 1..4, else -1

// --- start-up ---------------------------------------------------------------
int16_t lxinit();     // open the database once; 0 or -1
int16_t re_lxinit();  // close and reopen everything; 0 or -1
void closefps();      // close the data, index, sense-index and cousin streams

// The database directory: LXSEARCHDIR when set (even empty), else the built-in
// default. Returns a pointer to a static text of at most 255 characters.
const char* lx_searchdir();
// Full path of `name` inside the database directory (platform separator).
// Returns false when the path would exceed 255 characters.
bool lx_dbpath(const char* name, char* out, int outsize);
// Name of lexicographer file `fnum` read at start-up; "" when out of range.
const char* lx_filename(int fnum);

// --- sense keys and the sense index ------------------------------------------
char* GetLXStr(char* searchstr, int dbase);
SynsetPtr GetSynsetForSense(const char* sense);
int32_t GetDataOffset(const char* sense);
int GetPolyCount(const char* sense);
char* GetWORD(const char* sense);
int GetPOS(const char* sense);
char* FmtSynset(SynsetPtr synptr, int defn);
char* LXSnsToStr(IndexPtr idx, int sense);  // caller frees with free()
IndexPtr GetValidIndexPointer(const char* word, int pos);
int GetLXSense(const char* word, const char* lexsn);

#endif  // LEXORA_LXUTIL_H_
