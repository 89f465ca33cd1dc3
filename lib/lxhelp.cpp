#include "lexora/lxhelp.h"

const char* const nounhelps[] = {""};
const char* const verbhelps[] = {""};
const char* const adjhelps[] = {""};
const char* const advhelps[] = {""};
const int lxhelp_counts[5] = {0, 1, 1, 1, 1};
const char* const* const helptext[5] = {nullptr, nounhelps, verbhelps, adjhelps, advhelps};
