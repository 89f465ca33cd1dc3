// lx: the command-line browser. A word and options in, report text out, an
// exit status that carries a count.
#include "lexora/lexora.h"
#include "lxcommand.h"

// A search run by lx is never abandoned.
int16_t stopsearch() { return 0; }

int main(int argc, char** argv) { return lx_main(argc, argv, LxSession::kKeepToExit); }
