// The library's constant tables, its option flags and counters, and the open
// database streams. Defined once, in lib/lxglobals.cpp.
#ifndef LEXORA_GLOBALS_H_
#define LEXORA_GLOBALS_H_

#include <cstdint>
#include <cstdio>

#include "lexora/types.h"

// Tables (constant for the life of the process).
extern const char* const partnames[6];   // "", "noun", "verb", "adj", "adv", null
extern const char partchars[7];          // " nvara"
extern const char* const ptrtyp[28];     // pointer symbols by type; [27] is null
extern const char* const adjclass[4];    // "", "(p)", "(a)", "(ip)"
extern const char* const lexfiles[45];   // built-in lexicographer file names 0..44
extern const char* const frametext[37];  // verb frames 1..35; [0] and [36] empty
extern const char* const lxrelease;      // "1.5"
extern const char* const lxnotice;       // licence and copyright notice, 29 lines

// Flags and counters shared with the front ends.
extern int16_t SenseCount;     // off_cnt of the word last found
extern int16_t OutSenseCount;  // sense headers written by the last search
extern int16_t fnflag;         // name the lexicographer file in sense headers
extern int16_t dflag;          // show glosses
extern int16_t saflag;         // synonym searches add also-see pointers
extern int16_t frflag;         // synonym searches add verb frames
extern int16_t abortsearch;    // set by a front end's stopsearch to abandon a search
extern int16_t OpenDB;         // 1 once the database files are open

// Open database streams, indexed by part of speech 1..4; null when not open.
// Start-up opens them from the directory its database opened; the searches
// read that database, and take a file whose stream is null for not open.
extern FILE* datafps[5];
extern FILE* indexfps[5];
extern FILE* sensefp;
extern FILE* cousinfp;
extern FILE* cousinexcfp;

// Lexicographer file names read from the head of the noun data file.
extern char** lx_filenames;
extern int16_t lx_filename_count;  // entries of lx_filenames
extern int16_t datastart;          // offset of the first synset line of noun.dat

#endif  // LEXORA_GLOBALS_H_
