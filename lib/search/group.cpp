#include "lexora/search.h"

void relatives(IndexPtr, int) {}
