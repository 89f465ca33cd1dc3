// A program written to the classic interface: one search, printed.
#include <cstdio>

#include <lexora/lexora.h>

int main(int argc, char** argv) {
  const char* word = argc > 1 ? argv[1] : "dog";
  if (lxinit() != 0) return 1;
  std::fputs(findtheinfo(word, NOUN, PTR_HYPERNYM, 0), stdout);
  return 0;
}
