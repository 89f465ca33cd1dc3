#include "lexora/search.h"

SynsetPtr findtheinfo_ds(const char*, int, int, int) { return nullptr; }
SynsetPtr traceptrs_ds(SynsetPtr, int, int, int) { return nullptr; }
char* do_trace(SynsetPtr, int, int, int) { return nullptr; }
