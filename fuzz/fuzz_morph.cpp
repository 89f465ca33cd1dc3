// Base forms of any string in every part of speech of the sample database.
#include <string>

#include "fuzz_support.h"
#include "lexora/lexora.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::open_sample_database();
  std::string word(reinterpret_cast<const char*>(data), size);
  for (int pos = 1; pos <= 5; ++pos) {
    int forms = 0;
    for (char* base = morphstr(word.c_str(), pos); base != nullptr; base = morphstr(nullptr, pos))
      if (++forms > 1000) __builtin_trap();  // an iteration must end
  }
  if (morphword(word.c_str(), NOUN) != nullptr) {
  }
  return 0;
}
