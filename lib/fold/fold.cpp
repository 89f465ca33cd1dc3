// Folding through utf8proc. ASCII, the common case of the index files, is
// folded here byte by byte; every other valid run of UTF-8 goes through
// utf8proc_map, and a byte that starts no valid sequence is copied unchanged,
// so that folding never loses or invents input.
#include "lexora/fold.h"

#include <cstdlib>
#include <memory>

#include <utf8proc.h>

namespace lexora {
namespace {

constexpr utf8proc_option_t kFoldOptions =
    static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK | UTF8PROC_CASEFOLD);

struct FreeDeleter {
  void operator()(utf8proc_uint8_t* p) const { std::free(p); }
};

// The length of the valid UTF-8 sequence at `p`, or 0 when there is none.
size_t ValidSequence(const unsigned char* p, size_t left) {
  utf8proc_int32_t cp = 0;
  utf8proc_ssize_t n = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(left), &cp);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void FoldValidRun(std::string_view run, std::string& out) {
  utf8proc_uint8_t* mapped = nullptr;
  utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(run.data()),
                   static_cast<utf8proc_ssize_t>(run.size()), &mapped, kFoldOptions);
  std::unique_ptr<utf8proc_uint8_t, FreeDeleter> owner(mapped);
  if (n < 0) {  // cannot happen on a validated run but for lack of memory: keep the bytes
    out.append(run);
    return;
  }
  out.append(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n));
}

}  // namespace

void FoldAppend(std::string_view text, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    if (p[i] < 0x80) {
      unsigned char c = p[i++];
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
      continue;
    }
    size_t start = i;
    size_t n = 0;
    while (i < size && p[i] >= 0x80 && (n = ValidSequence(p + i, size - i)) > 0) i += n;
    if (i > start) {
      FoldValidRun(text.substr(start, i - start), out);
    } else {
      out.push_back(static_cast<char>(p[i++]));  // not UTF-8: kept as it is
    }
  }
}

std::string Fold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  FoldAppend(text, out);
  return out;
}

}  // namespace lexora
