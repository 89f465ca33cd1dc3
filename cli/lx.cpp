#include "lexora/lexora.h"

int16_t stopsearch() { return 0; }

int main() { return 0; }
