// Index lines of any content: the lookup of the line's own key and of its
// variants never reads past the line or leaves anything allocated.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "lexora/lexora.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string key = text.substr(0, text.find_first_of(" \n"));
  key = std::string(key.c_str()).substr(0, 300);  // up to an embedded NUL, past the limit
  fuzz::open_database_with("noun.idx", text);
  if (IndexPtr idx = index_lookup(key.c_str(), NOUN)) {
    for (int i = 0; i < idx->off_cnt; ++i) (void)idx->offset[i];
    for (int i = 0; i < idx->ptruse_cnt; ++i) (void)idx->ptruse[i];
    free_index(idx);
  }
  if (IndexPtr idx = getindex(key.c_str(), NOUN)) free_index(idx);
  return 0;
}
