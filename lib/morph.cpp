#include "lexora/morph.h"

int16_t morphinit() { return 0; }
int16_t re_morphinit() { return 0; }
char* morphstr(const char*, int) { return nullptr; }
char* morphword(const char*, int) { return nullptr; }
