#include "lexora/regexp.h"

regexp* regcomp(const char*) { return nullptr; }
int16_t regexec(regexp*, const char*) { return 0; }
