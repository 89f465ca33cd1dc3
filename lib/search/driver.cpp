#include "lexora/search.h"
#include "search/search_state.h"

namespace lexora {
SearchState& search_state() {
  static SearchState state;
  return state;
}
void write_sense_header(SynsetPtr) {}
}  // namespace lexora

static char empty_report[1] = "";
char* findtheinfo(const char*, int, int, int) { return empty_report; }
uint32_t is_defined(const char*, int) { return 0; }
uint16_t in_lx(const char*, int) { return 0; }
void printbuffer(const char*) {}
void printstr(const char*) {}
void printsense(SynsetPtr, int) {}
void printspaces(int, int) {}
