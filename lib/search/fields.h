// Splitting database lines into fields in place and owning what is read from
// them, for the index and synset parsers; the field and number grammar itself
// is in lexora/format.h.  Nothing here reads past the text it is given.
#ifndef LEXORA_LIB_SEARCH_FIELDS_H_
#define LEXORA_LIB_SEARCH_FIELDS_H_

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "lexora/format.h"
#include "lexora/globals.h"
#include "lexora/types.h"

namespace lexora {

// split_fields (lexora/format.h) on a text the caller owns: each field is ended in place by a
// terminator written over the blank or newline after it, so that the field's
// data() is also a C string.  text[len] must be writable (or the terminator).
inline void split_fields_in_place(char* text, size_t len, std::vector<std::string_view>& out) {
  out.clear();
  size_t i = 0;
  while (i < len) {
    while (i < len && (text[i] == ' ' || text[i] == '\n')) ++i;
    size_t start = i;
    while (i < len && text[i] != ' ' && text[i] != '\n') ++i;
    if (i > start) out.emplace_back(text + start, i - start);
    if (i < len || text[i] != '\0') text[i] = '\0';
    ++i;
  }
}

// The type number of pointer symbol `sym` as getptrtype gives it for the
// symbol's text up to any NUL in it, without making that text a C string.
inline int16_t pointer_type(std::string_view sym) {
  struct Symbols {
    std::string_view text[MAXSEARCH + 1];
    int16_t count = 1;
    Symbols() {
      for (; ptrtyp[count] != nullptr; ++count) text[count] = ptrtyp[count];
    }
  };
  static const Symbols symbols;
  sym = sym.substr(0, std::min(sym.size(), sym.find('\0')));
  int16_t i = 1;
  for (; i < symbols.count; ++i)
    if (symbols.text[i] == sym) return i;
  return i;  // no symbol matched
}

// Gives a malloc'd array the length of what was read into it: shorter, or
// none (null) when nothing was.
template <typename T>
void fit_array(T*& array, size_t used, size_t allocated) {
  if (used == allocated) return;
  if (used == 0) {
    std::free(array);
    array = nullptr;
    return;
  }
  if (void* smaller = std::realloc(array, used * sizeof(T))) array = static_cast<T*>(smaller);
}

// A newly allocated, terminated copy of `text` (freed with free), or null when
// the allocation fails; the caller's assertion names what it was for.
inline char* copy_text(std::string_view text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out != nullptr) {
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
  }
  return out;
}

}  // namespace lexora

#endif  // LEXORA_LIB_SEARCH_FIELDS_H_
