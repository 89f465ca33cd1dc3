#include "lexora/search.h"

SynsetPtr read_synset(int, long, const char*) { return nullptr; }
SynsetPtr parse_synset(FILE*, int, const char*) { return nullptr; }
void free_synset(SynsetPtr) {}
void free_syns(SynsetPtr) {}
