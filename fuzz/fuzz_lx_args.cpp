// lx end to end: the input split at NUL or newline is the argument list.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "lexora/lexora.h"
#include "lxcommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process, before the first lx_main call, which looks up its database directory
  // through this variable.
  static bool quiet = [] {
    setenv("LXSEARCHDIR", LEXORA_SAMPLE_DICT, 1);
    return std::freopen("/dev/null", "w", stdout) != nullptr;
  }();
  (void)quiet;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args{"lx"};
  size_t start = 0;
  // With <= an empty input still gives one empty argument, and "a\n" gives "a" and "". The program
  // name counts towards the 16, so at most 15 pieces are used.
  while (start <= text.size() && args.size() < 16) {
    size_t cut = text.find_first_of(std::string("\0\n", 2), start);
    if (cut == std::string::npos) cut = text.size();
    args.push_back(text.substr(start, cut - start));
    start = cut + 1;
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The pointers refer into args, which must not change from here on; argc leaves out this closing
  // null.
  argv.push_back(nullptr);
  lx_main(static_cast<int>(args.size()), argv.data());
  std::fflush(stdout);
  return 0;
}
