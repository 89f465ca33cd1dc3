// The bytes the window shows and the characters the desktop deals in.
// Database text is UTF-8 where its sources were, Latin-1 elsewhere: a valid
// UTF-8 sequence shows as its character, any other byte as its Latin-1 one.
#ifndef LEXORA_WIN_TEXT_H_
#define LEXORA_WIN_TEXT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lxwin {

// One shown character and the offset of its first byte in the text.
struct ShownChar {
  char32_t code = 0;
  size_t offset = 0;
};

// The characters `bytes` shows as, each with the offset of its first byte.
std::vector<ShownChar> shown_chars(std::string_view bytes);

// Length of the valid UTF-8 sequence at s[i], or 0 when none starts there.
size_t utf8_sequence(std::string_view s, size_t i);

// The Latin-1 bytes of UTF-8 `text`, when every character has one and at least
// one of them is not ASCII; nothing otherwise (then the UTF-8 form is the only one).
std::optional<std::string> latin1_form(std::string_view text);

// `text` cut to at most `max` bytes without splitting a UTF-8 sequence.
std::string cut_text(std::string_view text, size_t max);

}  // namespace lxwin

#endif  // LEXORA_WIN_TEXT_H_
