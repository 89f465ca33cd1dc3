// Pattern scan of an index file (pcgrep/lxgrep).
#ifndef LEXORA_LXGREP_H_
#define LEXORA_LXGREP_H_

#include <cstdint>
#include <cstdio>

#include "lexora/regexp.h"

// Writes the lemmas of index `pos` matching `word` to the file named tmpfile.
int16_t do_lxgrep(const char* word, int pos, const char* tmpfile);
int16_t do_grep(const char* string, FILE* infile, FILE* outfile);
char* getsf(char* txt, int lim, FILE* fp);
char* cut(char* s, int which, char FS);
int tr(char* s, char rmv, char rplc);
int searchline(const char* line, regexp* prog);

#endif  // LEXORA_LXGREP_H_
