#include "lexora/search.h"

void printsynset(const char*, SynsetPtr, const char*, int, int, int) {}
void printantsynset(SynsetPtr, const char*, int, int) {}
char* deadjify(char* word) { return word; }
int getsearchsense(SynsetPtr, int) { return 0; }
