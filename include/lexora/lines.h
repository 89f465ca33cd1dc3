// The line kinds of a database directory, one small type each, with the one
// grammar they are written and read in (the limits are in lexora/format.h).
//
// EncodeTo appends the line, newline included, exactly as the database tool
// writes it. DecodeFrom takes one line without its newline and accepts it
// only when EncodeTo could have written it: fixed-width numbers, single
// blanks, values in range. So DecodeFrom(EncodeTo(x)) gives x back and, for
// every line DecodeFrom accepts, EncodeTo gives the line back byte for byte.
// Texts of a decoded line are views into that line.
//
// The library's own reader is more forgiving on purpose (it reads what it can
// of a damaged line): ReadDataFields and ReadIndexFields at the end are its
// reading of the same grammar.
#ifndef LEXORA_LINES_H_
#define LEXORA_LINES_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexora/format.h"

namespace lexora::format {

// Widths of the numbers the files write with leading zeros.
inline constexpr int kFnumDigits = 2;       // lexicographer file number of a data line or sense key
inline constexpr int kWordCountDigits = 2;  // word count of a data line (hexadecimal)
inline constexpr int kLexIdDigits = 1;      // lexical id of a data line word (hexadecimal)
inline constexpr int kKeyLexIdDigits = 2;   // lexical id in a sense key (decimal)
inline constexpr int kPointerCountDigits = 3;  // pointer count of a data line
inline constexpr int kFrameCountDigits = 2;    // frame count of a verb data line
inline constexpr int kFrameDigits = 2;         // frame and word number of a verb frame
inline constexpr int kWordNumberDigits =
    2;  // each half of a pointer's source/target field (hexadecimal)
inline constexpr int kLexfilesMax = 44;       // highest lexicographer file number the tool writes
inline constexpr int kPointerCountMax = 999;  // pointers of one data line
inline constexpr int kFrameCountMax =
    9999;  // frames of one verb data line (the line bounds them first)
inline constexpr int kIndexCountMax = 99999;   // sense and synset counts of an index line
inline constexpr int kSenseNumberMax = 99999;  // sense number of a sense index line
inline constexpr std::string_view kGlossSeparator = "|";

// What went wrong with a line: empty when it decoded.
class Status {
 public:
  Status() = default;
  static Status Error(std::string why) { return Status(std::move(why)); }
  bool ok() const { return why_.empty(); }
  const std::string& message() const { return why_; }

 private:
  explicit Status(std::string why) : why_(why.empty() ? "malformed line" : std::move(why)) {}
  std::string why_;
};

// The part of speech (1-4) a pointer of `type` may leave from, and whether it
// may reach `to` from `from`: the relations the lexicon source can write.
bool PointerAllowedFrom(int type, int pos);
bool PointerTargetAllowed(int type, int from, int to);

// The pointer type a data line's symbol stands for (1..18, the two
// search-only types excluded), 0 for any other text.
int StoredPointerType(std::string_view symbol);

// The adjective marker at the end of `word` (1..3, an index of adjclass), or 0.
int MarkerOf(std::string_view word);

// Lower case (A-Z only) and cut at an adjective marker's "(": the lemma a
// word is indexed under.
std::string LemmaOf(std::string_view word);

// A word the lexicon source can write (no blank, control byte or any of
// ",()[]:%", not ending in "#" and digits), marker excluded.
bool IsWordText(std::string_view text);

// A lemma as an index file writes it: a word text in lower case.
bool IsLemma(std::string_view lemma);

// One synset line of a data file.
struct DataLine {
  struct Word {
    std::string_view text;  // case kept, underscores for blanks, no marker
    int marker = 0;         // adjective marker, an index of adjclass
    int lexid = 0;          // 0..kLexIdMax
    bool operator==(const Word&) const = default;
  };
  struct Pointer {
    int type = 0;        // pointer type (StoredPointerType)
    int64_t offset = 0;  // the target line's offset in its data file
    char letter = 'n';   // the target's synset type letter: n v a s r
    int from = 0;        // source word number, 0 for the whole synset
    int to = 0;          // target word number, 0 for the whole synset
    bool operator==(const Pointer&) const = default;
  };
  struct Frame {
    int frame = 0;  // 1..kFrameMax
    int word = 0;   // word number, 0 for every word
    bool operator==(const Frame&) const = default;
  };
  int64_t offset = 0;  // the line's own byte offset
  int lexfile = 0;     // lexicographer file number
  char letter = 'n';   // synset type: n v a s r
  std::vector<Word> words;
  std::vector<Pointer> pointers;
  std::vector<Frame> frames;  // verb lines only
  std::string_view gloss;     // empty: the line has none

  bool operator==(const DataLine&) const = default;
  // The part of speech (1-4) of the data file the line belongs in.
  int pos() const { return pos_of_letter(letter); }
  void EncodeTo(std::string* dst) const;
  Status DecodeFrom(std::string_view line);
};

// One line of an index file.
struct IndexLine {
  std::string_view lemma;
  char pos = 'n';                  // n v a r
  int sense_count = 0;             // the polysemy count
  std::vector<int> pointer_types;  // ascending; pointer types and SEARCH_FRAMES
  std::vector<int64_t> offsets;    // sense 1 first

  bool operator==(const IndexLine&) const = default;
  void EncodeTo(std::string* dst) const;
  Status DecodeFrom(std::string_view line);
};

// One line of the sense index: a sense key, its synset's offset and its
// sense number.
struct SenseIndexLine {
  std::string_view lemma;
  int sstype = 1;  // 1-4, or 5 for an adjective satellite
  int lexfile = 0;
  int lexid = 0;
  std::string_view head_word;  // satellites: the head synset's first word, marker kept
  int head_id = 0;             // satellites: that word's lexical id
  int64_t offset = 0;
  int sense = 1;

  bool operator==(const SenseIndexLine&) const = default;
  // The sense key: lemma%sstype:lexfile:lexid:head_word:head_id.
  std::string Key() const;
  void EncodeTo(std::string* dst) const;
  Status DecodeFrom(std::string_view line);
};

// One line of an exception list: an inflected form and its base forms.
struct ExceptionLine {
  std::string_view inflected;
  std::vector<std::string_view> bases;  // at least one

  bool operator==(const ExceptionLine&) const = default;
  void EncodeTo(std::string* dst) const;
  Status DecodeFrom(std::string_view line);
};

// One line of cousin.tps: a pair of noun synsets.
struct CousinTopsLine {
  int64_t first = 0;
  int64_t second = 0;

  bool operator==(const CousinTopsLine&) const = default;
  void EncodeTo(std::string* dst) const;
  Status DecodeFrom(std::string_view line);
};

// One line of cousin.exc: a noun synset and the larger ones never grouped
// with it directly.
struct CousinExcLine {
  int64_t key = 0;
  std::vector<int64_t> others;  // ascending, each larger than key

  bool operator==(const CousinExcLine&) const = default;
  void EncodeTo(std::string* dst) const;
  Status DecodeFrom(std::string_view line);
};

// The fields of a data line after its head (offset, file number, type
// letter: f[0..2]), as the library's reader takes them: forgiving on purpose,
// where DataLine::DecodeFrom is strict. Fields are read in the order of the
// grammar above until the first one that is missing or malformed, and
// nothing after it is read. Numbers are read with parse_number (a sign and
// any width allowed); a pointer's part of speech is a letter of
// pos_of_letter or a NUL (no part of speech, 0). Verb frames are read when
// `verb` is set. `Out` takes, as the fields are read:
//   word(text, lexid)                      text as written, marker kept
//   pointer(symbol, offset, pos, from, to)
//   frame(number, word)
//   gloss(first)                           the gloss is fields [first, f.size())
template <typename Out>
void ReadDataFields(std::span<const std::string_view> f, bool verb, Out& out) {
  constexpr std::size_t kWordFields = 2, kPointerFields = 4, kFrameFields = 3;
  std::size_t at = 3;
  auto left = [&] { return f.size() - at; };
  // A count, and how many of its items the line can hold: fewer ends the
  // reading after them.
  auto count = [&](int base, std::size_t per, std::size_t* want) {
    *want = 0;
    if (at >= f.size()) return false;
    auto n = parse_number(f[at], base, 0, INT16_MAX);
    if (!n) return false;
    ++at;
    *want = static_cast<std::size_t>(*n);
    if (*want <= left() / per) return true;
    *want = left() / per;
    return false;
  };
  std::size_t want = 0;
  bool whole = count(16, kWordFields, &want);
  for (std::size_t i = 0; i < want; ++i, at += kWordFields) {
    auto lexid = parse_number(f[at + 1], 16, 0, INT16_MAX);
    if (!lexid) return;
    out.word(f[at], static_cast<int16_t>(*lexid));
  }
  if (!whole) return;
  whole = count(10, kPointerFields, &want);
  for (std::size_t i = 0; i < want; ++i, at += kPointerFields) {
    const std::string_view pos = f[at + 2], srcdst = f[at + 3];
    auto off = parse_number(f[at + 1], 10, 0, INT32_MAX);
    if (!off || pos.size() != 1 || (pos[0] != '\0' && pos_of_letter(pos[0]) == 0) ||
        srcdst.size() != 4)
      return;
    auto from = parse_number(srcdst.substr(0, 2), 16, 0, 255);
    auto to = parse_number(srcdst.substr(2, 2), 16, 0, 255);
    if (!from || !to) return;
    out.pointer(f[at], static_cast<int32_t>(*off), static_cast<int16_t>(pos_of_letter(pos[0])),
                static_cast<int16_t>(*from), static_cast<int16_t>(*to));
  }
  if (!whole) return;
  if (verb) {
    whole = count(10, kFrameFields, &want);
    for (std::size_t i = 0; i < want; ++i, at += kFrameFields) {
      // f[at] is the "+" marker, not checked.
      auto id = parse_number(f[at + 1], 10, 0, INT16_MAX);
      auto word = parse_number(f[at + 2], 10, 0, INT16_MAX);
      if (!id || !word) return;
      out.frame(static_cast<int16_t>(*id), static_cast<int16_t>(*word));
    }
    if (!whole) return;
  }
  if (at >= f.size()) return;
  out.gloss(at + 1);  // after the separator, not checked
}

// The fields of an index line as the library's reader takes them: forgiving
// on purpose, where IndexLine::DecodeFrom is strict. `f` gives the fields in
// order (remaining() and next()); they are read until the first that is
// missing or not a number in range, and the rest stays unread. A pointer
// count the line cannot hold leaves the pointers and offsets unread; an
// offset count larger than the line reads the offsets there are. `Out`
// takes start(lemma, pos), sense_count(n), reserve(pointers, offsets),
// pointer(symbol) and offset(value). False when the line holds no lemma and
// part of speech.
template <typename Cursor, typename Out>
bool ReadIndexFields(Cursor& f, Out& out) {
  if (f.remaining() < 2) return false;  // without its part of speech it is no entry
  std::string_view lemma = f.next();
  std::string_view pos = f.next();
  out.start(lemma, pos);
  if (f.remaining() == 0) return true;
  auto sense_count = parse_number(f.next(), 10, 0, INT16_MAX);
  if (!sense_count) return true;
  out.sense_count(static_cast<int16_t>(*sense_count));
  if (f.remaining() == 0) return true;
  auto pointers = parse_number(f.next(), 10, 0, INT16_MAX);
  if (!pointers) return true;
  const std::size_t want = static_cast<std::size_t>(*pointers);
  if (want > f.remaining()) return true;  // a count the line cannot hold: the rest is not trusted
  const std::size_t after = f.remaining() - want;
  out.reserve(want, after > 0 ? after - 1 : 0);
  for (std::size_t i = 0; i < want; ++i) out.pointer(f.next());
  if (f.remaining() == 0) return true;
  auto offsets = parse_number(f.next(), 10, 0, INT16_MAX);
  if (!offsets) return true;
  std::size_t n = static_cast<std::size_t>(*offsets);
  if (n > f.remaining()) n = f.remaining();
  for (std::size_t i = 0; i < n; ++i) {
    auto off = parse_number(f.next(), 10, 0, INT32_MAX);
    if (!off) break;
    out.offset(static_cast<int32_t>(*off));
  }
  return true;
}

}  // namespace lexora::format

#endif  // LEXORA_LINES_H_
