#include "lexora/lxgrep.h"

int16_t do_lxgrep(const char*, int, const char*) { return 1; }
int16_t do_grep(const char*, FILE*, FILE*) { return 0; }
char* getsf(char*, int, FILE*) { return nullptr; }
char* cut(char* s, int, char) { return s; }
int tr(char*, char, char) { return 0; }
int searchline(const char*, regexp*) { return 0; }
