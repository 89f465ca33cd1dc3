#include "lexora/search.h"

void traceptrs(SynsetPtr, int, int, int) {}
void tracecoords(SynsetPtr, int, int, int) {}
void traceinherit(SynsetPtr, int, int, int) {}
void traceadjant(SynsetPtr) {}
void partsall(SynsetPtr, int) {}
void printframe(SynsetPtr, int) {}
void printseealso(SynsetPtr, int) {}
int HasPtr(SynsetPtr, int) { return 0; }
int HasHoloMero(IndexPtr, int) { return 0; }
int depthcheck(int depth, SynsetPtr) { return depth; }
