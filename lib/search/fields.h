// Splitting database lines into fields and reading numbers from them, for the
// index and synset parsers.  Nothing here reads past the text it is given.
#ifndef LEXORA_LIB_SEARCH_FIELDS_H_
#define LEXORA_LIB_SEARCH_FIELDS_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace lexora {

// Splits `text` at runs of blanks and newlines.
inline void split_fields(std::string_view text, std::vector<std::string_view>& out) {
  out.clear();
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == '\n')) ++i;
    size_t start = i;
    while (i < n && text[i] != ' ' && text[i] != '\n') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
}

// The same, on a text the caller owns: each field is ended in place by a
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

// Reads a whole field as a number in `base` (10 or 16), optionally signed in
// base 10.  Null when the field is not entirely such a number or the value
// lies outside [lo, hi].
inline std::optional<int64_t> parse_number(std::string_view field, int base, int64_t lo,
                                           int64_t hi) {
  size_t i = 0;
  bool neg = false;
  if (base == 10 && i < field.size() && (field[i] == '-' || field[i] == '+')) {
    neg = field[i] == '-';
    ++i;
  }
  if (i == field.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < field.size(); ++i) {
    char c = field[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * base + digit;
    if (value > (int64_t{1} << 40)) return std::nullopt;  // far beyond any field
  }
  if (neg) value = -value;
  if (value < lo || value > hi) return std::nullopt;
  return value;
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
