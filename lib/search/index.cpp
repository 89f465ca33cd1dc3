#include "lexora/search.h"

IndexPtr index_lookup(const char*, int) { return nullptr; }
IndexPtr getindex(const char*, int) { return nullptr; }
void free_index(IndexPtr) {}
