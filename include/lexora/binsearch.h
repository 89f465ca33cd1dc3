// Bisection search and editing of sorted text files (module binsearch).
// A line's key is the text before its first blank; keys ascend byte-wise.
// Results point into one module buffer, valid until the next call of any
// routine here.
#ifndef LEXORA_BINSEARCH_H_
#define LEXORA_BINSEARCH_H_

#include <cstdio>

// The whole line (newline included) whose key equals `word`, or null.
char* bin_search(const char* word, FILE* fp);
// 1 when `word` is present, else 0; sets the insertion offset either way.
int bin_search_key(const char* word, FILE* fp);
// The offset set by the last bin_search_key: the matching line's start, or the
// start of the first greater line, or the file's length.
long bin_search_offset();
// Copies from fromfp's position to its end onto tofp's position.
void copyfile(FILE* fromfp, FILE* tofp);
// Replaces the line keyed `word`; returns the old line, or null when absent.
char* replace_line(const char* newline, const char* word, FILE* fp);
// Inserts `newline` at its sorted place; returns it, or null when `word` exists.
char* insert_line(const char* newline, const char* word, FILE* fp);

#endif  // LEXORA_BINSEARCH_H_
