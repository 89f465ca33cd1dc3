#include "lexora/regexp.h"

// Errors of the engine are silent: the null or 0 result tells the caller.
void regerror(const char*) {}
