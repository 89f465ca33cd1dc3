// The grammar of database lines and the limits of the database formats: one
// home for the readers in the library and for the database tool that writes
// and checks the files.
#ifndef LEXORA_FORMAT_H_
#define LEXORA_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lexora {

namespace format {

// Line lengths count the newline.
inline constexpr std::size_t kIndexLineMax = 8191;  // a line of an index file or of sense.idx
inline constexpr std::size_t kDataLineMax = 15359;  // a synset line of a data file
inline constexpr std::size_t kKeyMax = 1023;        // the key of a line of a sorted file
inline constexpr std::size_t kExcLineMax = 255;     // a line of an exception list
inline constexpr std::size_t kNameLineMax =
    1023;  // a lexicographer file name line, newline excluded
inline constexpr std::size_t kCousinExcTailMax = 1023;  // a cousin.exc line after its key and blank
// Texts.
inline constexpr std::size_t kWordMax = 255;   // a word of a synset, marker included
inline constexpr std::size_t kGlossMax = 255;  // a gloss, without its parentheses
inline constexpr std::size_t kTextMax = 255;   // a search string, a path, a base form
// Counts and numbers.
inline constexpr int kLexIdMax = 15;   // lexical id of a word (one hex digit)
inline constexpr int kWordsMax = 255;  // words of one synset (two hex digits)
inline constexpr int kFrameMax = 35;   // verb frame numbers 1..35
inline constexpr int kNamesMax = 100;  // lexicographer file names in the noun data file
inline constexpr std::size_t kCousinTopsMax = 255;  // pairs in cousin.tps
inline constexpr int64_t kOffsetMax = 99999999;     // byte offsets are written as 8 digits
inline constexpr std::size_t kOffsetDigits = 8;
inline constexpr std::size_t kNoticeBytes = 1738;  // the notice heading the noun data file

// Bytes a word or lemma may not hold: they separate fields of the data and
// index lines, or parts of a sense key.
inline constexpr std::string_view kWordForbidden = " \n%:";

// True for a byte no database text may carry: the control characters
// (the tab included) and DEL.
inline constexpr bool is_control_byte(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The part of speech (1-4) of a synset type or part-of-speech letter as the
// files write it (n v a s r), 0 for any other byte.
inline constexpr int pos_of_letter(char c) {
  switch (c) {
    case 'n':
      return 1;
    case 'v':
      return 2;
    case 'a':
    case 's':
      return 3;
    case 'r':
      return 4;
    default:
      return 0;
  }
}

// The synset type (1-4 as pos_of_letter, 5 for the satellite letter s) of a
// synset type letter, 0 for any other byte.
inline constexpr int sstype_of_letter(char c) { return c == 's' ? 5 : pos_of_letter(c); }

}  // namespace format

// The most fields a text of `size` bytes holds (a character and a separator each).
inline constexpr std::size_t max_fields(std::size_t size) { return size / 2 + 1; }

// Splits `text` at runs of blanks and newlines into `field`, which has room
// for max_fields(text.size()); returns how many there are.
inline std::size_t split_fields(std::string_view text, std::string_view* field) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t count = 0;
  std::size_t start = 0;  // where the field left open by the last block began
  bool in_field = false;
#if defined(__SSE2__)
  // Sixty-four bytes at a time: a mask of the bytes that belong to fields,
  // and from it the places where fields start and end. Starts and ends
  // alternate, so the k-th end closes the field of the k-th start. Nothing
  // past the text is read: the last piece of a longer text is read as its
  // final sixteen bytes and shifted into place; bits past the text stay 0.
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i newline = _mm_set1_epi8('\n');
  auto field_bytes = [&](const char* at) -> std::uint64_t {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const unsigned sep = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, newline))));
    return ~sep & 0xFFFFu;
  };
  for (std::size_t i = 0; i < n; i += 64) {
    const char* block = p + i;
    const std::size_t left = n - i;
    std::uint64_t is_field = 0;
    if (left >= 64) {
      is_field = field_bytes(block) | field_bytes(block + 16) << 16 |
                 field_bytes(block + 32) << 32 | field_bytes(block + 48) << 48;
    } else if (n >= 16) {
      std::size_t j = 0;
      for (; j + 16 <= left; j += 16) is_field |= field_bytes(block + j) << j;
      if (j < left) is_field |= (field_bytes(p + n - 16) >> (16 - (left - j))) << j;
    } else {
      for (std::size_t j = 0; j < left; ++j)
        is_field |= static_cast<std::uint64_t>(block[j] != ' ' && block[j] != '\n') << j;
    }
    const std::uint64_t before = (is_field << 1) | (in_field ? 1u : 0u);
    std::uint64_t starts = is_field & ~before;
    std::uint64_t ends = ~is_field & before;
    if (in_field && ends != 0) {  // the field open before this block ends first
      const std::size_t end = i + static_cast<unsigned>(__builtin_ctzll(ends));
      field[count++] = std::string_view(p + start, end - start);
      ends &= ends - 1;
    }
    while (ends != 0) {
      const std::size_t s = i + static_cast<unsigned>(__builtin_ctzll(starts));
      const std::size_t e = i + static_cast<unsigned>(__builtin_ctzll(ends));
      field[count++] = std::string_view(p + s, e - s);
      starts &= starts - 1;
      ends &= ends - 1;
    }
    if (starts != 0) start = i + static_cast<unsigned>(__builtin_ctzll(starts));  // left open
    in_field = (is_field >> 63) != 0;
  }
#else
  for (std::size_t i = 0; i < n; ++i) {
    const bool f = p[i] != ' ' && p[i] != '\n';
    if (f && !in_field)
      start = i;
    else if (!f && in_field)
      field[count++] = std::string_view(p + start, i - start);
    in_field = f;
  }
#endif
  if (in_field) field[count++] = std::string_view(p + start, n - start);
  return count;
}

// Splits `text` at runs of blanks and newlines into `out`.
inline void split_fields(std::string_view text, std::vector<std::string_view>& out) {
  out.resize(max_fields(text.size()));
  out.resize(split_fields(text, out.data()));
}

// Reads a whole field as a number in `base` (10 or 16), optionally signed in
// base 10.  Null when the field is not entirely such a number or the value
// lies outside [lo, hi].
inline std::optional<int64_t> parse_number(std::string_view field, int base, int64_t lo,
                                           int64_t hi) {
  // Most fields are a few decimal digits, read here at once: nine of them
  // stay far below the bound checked below, in either base.
  if (!field.empty() && field.size() <= 9) {
    int64_t value = 0;
    std::size_t k = 0;
    for (; k < field.size(); ++k) {
      const unsigned digit = static_cast<unsigned char>(field[k]) - static_cast<unsigned>('0');
      if (digit > 9) break;
      value = value * base + static_cast<int64_t>(digit);
    }
    if (k == field.size()) {
      if (value < lo || value > hi) return std::nullopt;
      return value;
    }
  }
  std::size_t i = 0;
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
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * base + digit;
    if (value > (int64_t{1} << 40)) return std::nullopt;  // far beyond any field
  }
  if (neg) value = -value;
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

// An unsigned field of digits only (no sign), at most `width` of them when
// width is not 0, within [lo, hi].  The writer's fixed-width fields
// (offsets, counts) are read back with this.
inline std::optional<int64_t> parse_unsigned(std::string_view field, int base, int64_t lo,
                                             int64_t hi, std::size_t width = 0) {
  if (field.empty() || field[0] == '-' || field[0] == '+') return std::nullopt;
  if (width != 0 && field.size() > width) return std::nullopt;
  return parse_number(field, base, lo, hi);
}

}  // namespace lexora

#endif  // LEXORA_FORMAT_H_
