// Decoding what the window shows: UTF-8 where it is valid, Latin-1 elsewhere.
#include "text.h"

#include "lexora/render.h"

namespace lxwin {

size_t utf8_sequence(std::string_view s, size_t i) { return lexora::render::Utf8SequenceAt(s, i); }

std::vector<ShownChar> shown_chars(std::string_view bytes) {
  std::vector<ShownChar> out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t n = utf8_sequence(bytes, i);
    auto b = static_cast<unsigned char>(bytes[i]);
    // An ASCII byte (1) and a byte that starts no valid sequence (0) both stand for themselves: a
    // stray E9 shows as U+00E9.
    if (n <= 1) {
      out.push_back({b, i});
      i += 1;
      continue;
    }
    // The lead byte gives the top bits, each later byte six more: C3 A9 gives 3, then 3 << 6 |
    // 0x29 = 0xE9.
    char32_t code = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < n; ++k)
      code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    out.push_back({code, i});
    i += n;
  }
  return out;
}

std::optional<std::string> latin1_form(std::string_view text) {
  std::string out;
  bool wide = false;
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8_sequence(text, i);
    if (n == 0) return std::nullopt;  // not UTF-8: there is no other form to try
    if (n > 2) return std::nullopt;
    if (n == 1) {
      out += text[i];
    } else {
      char32_t code = ((static_cast<unsigned char>(text[i]) & 0x1F) << 6) |
                      (static_cast<unsigned char>(text[i + 1]) & 0x3F);
      // Two bytes reach U+07FF, so C3 BF (U+00FF) passes but C4 80 (U+0100) has no Latin-1 byte.
      if (code > 0xFF) return std::nullopt;
      out += static_cast<char>(code);
      wide = true;
    }
    i += n;
  }
  // Pure ASCII, or empty text, would give the same bytes again.
  if (!wide) return std::nullopt;
  return out;
}

std::string cut_text(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8_sequence(text, i);
    // Counting an invalid byte as one character keeps the loop advancing.
    if (n == 0) n = 1;
    // Stops before a sequence that would cross the limit: 61 C3 A9 cut to 2 leaves 61.
    if (i + n > max) break;
    i += n;
    end = i;
  }
  return std::string(text.substr(0, end));
}

}  // namespace lxwin
