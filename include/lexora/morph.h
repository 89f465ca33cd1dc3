// Reduction of inflected words and collocations to base forms (module morph).
#ifndef LEXORA_MORPH_H_
#define LEXORA_MORPH_H_

#include <cstdint>

int16_t morphinit();     // open the exception lists; 0 or -1
int16_t re_morphinit();  // close and reopen them; 0 or -1
// First call with a string, then null until it returns null: the base forms.
// The text lives in a module buffer until the next call into this module.
char* morphstr(const char* origstr, int pos);
// Base form of one word, or null.
char* morphword(const char* word, int pos);

#endif  // LEXORA_MORPH_H_
