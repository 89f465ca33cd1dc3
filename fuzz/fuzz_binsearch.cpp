// Bisection over arbitrary file contents: the first line of the input is the
// key, the rest the file. A found line must carry the key; the search over
// the bytes in memory (which answers for the start-up's streams) must find
// what the stream's bisection finds; and the table of the file's keys, when
// one can be made, must give the bisection's answer.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../lib/binsearch_view.h"
#include "fuzz_support.h"
#include "lexora/lexora.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t nl = text.find('\n');
  if (nl == std::string::npos) return 0;
  std::string key = text.substr(0, nl);
  if (key.find('\0') != std::string::npos) return 0;
  fuzz::ByteFile file(text.substr(nl + 1));
  std::string_view bytes = std::string_view(text).substr(nl + 1);
  std::string_view in_memory = lexora::detail::find_sorted_line(bytes, key);
  char* line = bin_search(key.c_str(), file.get());
  if (line != nullptr) {
    if (std::strncmp(line, key.c_str(), key.size()) != 0) std::abort();
    // Both cut the line to 8191 characters; the stream's copy ends at a NUL.
    std::string cut(in_memory.substr(0, LX_INDEX_LINE - 1));
    if (in_memory.empty() || std::strcmp(line, cut.c_str()) != 0) std::abort();
  } else if (!in_memory.empty()) {
    std::abort();
  }
  int found = bin_search_key(key.c_str(), file.get());
  long offset = bin_search_offset();
  if (offset < 0 || offset > static_cast<long>(size)) std::abort();
  (void)found;
  using lexora::detail::SortedHash;
  if (std::unique_ptr<SortedHash> hash = SortedHash::make(bytes)) {
    if (lexora::detail::find_sorted_line(bytes, key, nullptr, hash.get()) !=
        lexora::detail::find_sorted_line(bytes, key))
      std::abort();
  }
  return 0;
}
