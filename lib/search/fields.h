// Reading database lines field by field, for the index and synset parsers;
// the field and number grammar itself is in lexora/format.h.  Nothing here
// reads past the text it is given.
#ifndef LEXORA_LIB_SEARCH_FIELDS_H_
#define LEXORA_LIB_SEARCH_FIELDS_H_

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/format.h"
#include "lexora/globals.h"
#include "lexora/lines.h"
#include "lexora/types.h"

namespace lexora {

// Fields a parser holds without the heap: those of a line of up to 254 bytes,
// more than most lines have.
inline constexpr std::size_t kInlineFields = 128;

// The type number of pointer symbol `sym` as getptrtype gives it for the
// symbol's text up to any NUL in it, without making that text a C string.
namespace fields_detail {
constexpr unsigned kPairSlots = 64;  // more than twice the two-character pointer symbols
inline unsigned pair_slot(unsigned char a, unsigned char b) {
  return ((a * 31u) ^ (b * 7u)) & (kPairSlots - 1);
}
}  // namespace fields_detail

inline int16_t pointer_type(std::string_view sym) {
  using fields_detail::kPairSlots;
  using fields_detail::pair_slot;
  // Every symbol is at most two characters: the answer for each text of one
  // character, and the two-character symbols, are found once.
  struct Symbols {
    int16_t none = 1;       // what a text no symbol matches gives
    int16_t empty = 0;      // the answer for the empty text
    int16_t one[256] = {};  // for each one-character text
    // The two-character symbols, open-addressed by their two bytes; a
    // type of 0 marks an empty slot.
    struct Pair {
      unsigned char a = 0, b = 0;
      int16_t type = 0;
    } two[kPairSlots];
    unsigned pairs = 0;
    bool longer = false;  // some symbol is longer: searched one by one
    Symbols() {
      for (; ptrtyp[none] != nullptr; ++none) {
      }
      empty = none;
      for (int16_t& t : one) t = none;
      for (int16_t i = none - 1; i >= 1; --i) {  // the first symbol wins
        std::string_view t = ptrtyp[i];
        if (t.empty())
          empty = i;
        else if (t.size() == 1)
          one[static_cast<unsigned char>(t[0])] = i;
      }
      for (int16_t i = 1; i < none; ++i) {
        std::string_view t = ptrtyp[i];
        if (t.size() == 2 && ++pairs >= kPairSlots) longer = true;  // no room left: one by one
        if (t.size() == 2 && !longer) {
          const unsigned char a = static_cast<unsigned char>(t[0]),
                              b = static_cast<unsigned char>(t[1]);
          unsigned k = pair_slot(a, b);
          while (two[k].type != 0 && !(two[k].a == a && two[k].b == b))
            k = (k + 1) & (kPairSlots - 1);
          if (two[k].type == 0) two[k] = Pair{a, b, i};  // the first symbol wins
        }
        if (t.size() > 2) longer = true;
      }
    }
  };
  static const Symbols symbols;
  // Up to any NUL; a symbol is a character or two, too short for a call.
  std::size_t length = 0;
  while (length < sym.size() && sym[length] != '\0') ++length;
  sym = sym.substr(0, length);
  if (symbols.longer) {
    for (int16_t i = 1; i < symbols.none; ++i)
      if (sym == ptrtyp[i]) return i;
    return symbols.none;
  }
  switch (sym.size()) {
    case 0:
      return symbols.empty;
    case 1:
      return symbols.one[static_cast<unsigned char>(sym[0])];
    case 2: {
      const unsigned char a = static_cast<unsigned char>(sym[0]),
                          b = static_cast<unsigned char>(sym[1]);
      for (unsigned k = pair_slot(a, b);; k = (k + 1) & (kPairSlots - 1)) {
        const Symbols::Pair& p = symbols.two[k];
        if (p.type == 0) return symbols.none;
        if (p.a == a && p.b == b) return p.type;
      }
    }
    default:
      return symbols.none;  // no symbol is longer
  }
}

// The fields of one line, blank- and newline-separated, read in order; how
// many are left is known from the start. A line of usual length is split at
// once (split_fields); a longer one is counted, then read field by field.
class FieldCursor {
 public:
  explicit FieldCursor(std::string_view text) : text_(text) {
    if (max_fields(text.size()) <= kInlineFields) {
      split_ = true;
      left_ = split_fields(text, fields_);
      return;
    }
    // A field starts wherever a separator (or the start) is followed by
    // anything else; counted without a branch per character.
    auto sep = [](char ch) { return static_cast<size_t>(ch == ' ' || ch == '\n'); };
    size_t before = 1;
    for (char ch : text) {
      const size_t here = sep(ch);
      left_ += before & (here ^ 1);
      before = here;
    }
  }
  size_t remaining() const { return left_; }
  // The next field; call only while remaining() is not 0.
  std::string_view next() {
    --left_;
    if (split_) return fields_[next_++];
    const size_t n = text_.size();
    while (at_ < n && (text_[at_] == ' ' || text_[at_] == '\n')) ++at_;
    const size_t start = at_;
    while (at_ < n && text_[at_] != ' ' && text_[at_] != '\n') ++at_;
    return text_.substr(start, at_ - start);
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
  size_t left_ = 0;
  bool split_ = false;
  size_t next_ = 0;
  // Written by split_fields before it is read, and only as far as it is
  // read: left without an initial value, which would cost a clearing of
  // 2 KiB for every line.
  union {
    std::string_view fields_[kInlineFields];
  };
};

// Reads the fields of one index line (as the sorted-file search gives it)
// into `out`; false when it holds no lemma and part of speech. `Out` takes
// start(wd, pos), sense_count(n), reserve(pointers, offsets), pointer(type)
// and offset(value).
template <typename Out>
bool parse_index_text(std::string_view line, Out& out) {
  line = line.substr(0, line.find('\0'));  // a NUL in the line ends it there
  // A line longer than 8191 characters comes back cut; its last field may
  // be cut in two, so drop it rather than read a wrong number.
  if (line.size() == LX_INDEX_LINE - 1 && line.back() != '\n') {
    size_t blank = line.rfind(' ');
    line = line.substr(0, blank == std::string_view::npos ? 0 : blank);
  }
  FieldCursor f(line);
  // The grammar is the format module's; the symbols the table knows are kept.
  struct Symbols {
    Out& out;
    void start(std::string_view wd, std::string_view pos) { out.start(wd, pos); }
    void sense_count(int16_t n) { out.sense_count(n); }
    void reserve(size_t pointers, size_t offsets) { out.reserve(pointers, offsets); }
    void pointer(std::string_view symbol) {
      int16_t type = pointer_type(symbol);
      if (type >= 1 && type < MAXSEARCH) out.pointer(type);
    }
    void offset(int32_t off) { out.offset(off); }
  } symbols{out};
  return format::ReadIndexFields(f, symbols);
}

}  // namespace lexora

#endif  // LEXORA_LIB_SEARCH_FIELDS_H_
