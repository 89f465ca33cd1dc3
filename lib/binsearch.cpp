#include "lexora/binsearch.h"

char* bin_search(const char*, FILE*) { return nullptr; }
int bin_search_key(const char*, FILE*) { return 0; }
long bin_search_offset() { return 0; }
void copyfile(FILE*, FILE*) {}
char* replace_line(const char*, const char*, FILE*) { return nullptr; }
char* insert_line(const char*, const char*, FILE*) { return nullptr; }
