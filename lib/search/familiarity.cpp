#include "lexora/search.h"

void freq_word(IndexPtr) {}
void lxgrep(const char*, int) {}
