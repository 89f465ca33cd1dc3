// The line kinds of a database directory: encoding as the database tool
// writes them and the strict decoding that accepts exactly those lines.
#include "lexora/lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lexora/globals.h"
#include "lexora/types.h"

namespace lexora::format {
namespace {

// The percent sign and colon are the separators of the sense keys that SenseIndexLine::Key builds,
// and LemmaOf cuts a word at its first opening parenthesis, so none of these may occur inside a
// word.
constexpr std::string_view kWordTextForbidden = ",()[]:%";

// The width is a minimum: a value with more digits is written in full, never cut, so a number too
// large for its column widens the line. The buffer holds any 64-bit value, at most 20 characters
// with its sign, at the small widths used here.
void put_number(std::string* dst, int64_t value, int width, bool hex = false) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, hex ? "%0*llx" : "%0*lld", width,
                        static_cast<long long>(value));
  dst->append(buf, static_cast<std::size_t>(n));
}

void put_offset(std::string* dst, int64_t offset) {
  put_number(dst, offset, static_cast<int>(kOffsetDigits));
}

// A number as printf writes it with `width` leading zeros: digits only
// (lower-case hexadecimal), at least `width` of them, and no leading zero
// beyond those the width asks for.
bool canonical_number(std::string_view field, int width, bool hex, int64_t lo, int64_t hi,
                      int64_t* out) {
  // With width 2, "07" passes, "7" is too short and "007" has a zero that printf would not have
  // written; "100" has a valid shape and is left to the range check. With width 1, "0" passes and
  // "05" does not.
  if (field.size() < static_cast<std::size_t>(width) || field.empty()) return false;
  if (field.size() > static_cast<std::size_t>(width) && field[0] == '0') return false;
  // Twelve digits, even hexadecimal ones, stay below 2^48, so the sum below cannot overflow before
  // the range is checked.
  if (field.size() > 12) return false;
  int64_t v = 0;
  for (char c : field) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return false;
    v = v * (hex ? 16 : 10) + d;
  }
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Both bounds are ints, so a value that passes the range check survives the narrowing cast. On
// failure the target is left untouched.
bool canonical_int(std::string_view field, int width, bool hex, int lo, int hi, int* out) {
  int64_t v = 0;
  if (!canonical_number(field, width, hex, lo, hi, &v)) return false;
  *out = static_cast<int>(v);
  return true;
}

// The width given to canonical_number is only a minimum, so the exact length is tested here; a
// longer run of digits is no offset.
bool offset_field(std::string_view field, int64_t* out) {
  return field.size() == kOffsetDigits &&
         canonical_number(field, static_cast<int>(kOffsetDigits), false, 0, kOffsetMax, out);
}

// The fields of a line separated by single blanks, read in order.
class Fields {
 public:
  explicit Fields(std::string_view line) : rest_(line) {}
  // True once the field that runs to the end of the line has been handed out. After a trailing
  // blank it is still false: the following call to next() then yields an empty field and fails,
  // which is how such a blank is noticed.
  bool done() const { return at_end_; }
  // The next field; false at the end of the line or at an empty field (two
  // blanks, or a blank at either end).
  bool next(std::string_view* field) {
    if (at_end_) return false;
    std::size_t blank = rest_.find(' ');
    *field = rest_.substr(0, blank);
    // With no blank left, the substr above has already taken the whole remainder; rest_ is not
    // advanced, so at_end_ alone marks it as used up.
    if (blank == std::string_view::npos) {
      at_end_ = true;
    } else {
      rest_.remove_prefix(blank + 1);
    }
    // The field is assigned even when the result is false, so a caller may still quote it in an
    // error message.
    return !field->empty();
  }
  // What is left after the fields read so far.
  std::string_view rest() const { return at_end_ ? std::string_view() : rest_; }

 private:
  std::string_view rest_;
  bool at_end_ = false;
};

// The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would
// otherwise reach the test as negative numbers.
bool has_control_byte(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return is_control_byte(static_cast<unsigned char>(c)); });
}

std::string quoted(std::string_view field) { return "'" + std::string(field) + "'"; }

}  // namespace

// Looks at the source side alone, which is enough for the symbol list of an index line, where no
// targets are given. An unlisted type is refused, so a new pointer type needs a case here before
// any line with it decodes.
bool PointerAllowedFrom(int type, int pos) {
  switch (type) {
    case PTR_ANTONYM:
      // The range test relies on the parts of speech from NOUN to ADV having consecutive values.
      return pos >= NOUN && pos <= ADV;
    case PTR_HYPERNYM:
    case PTR_HYPONYM:
      return pos == NOUN || pos == VERB;
    case PTR_ENTAILS:
    case PTR_CAUSES:
      return pos == VERB;
    case PTR_SIMILAR:
    case PTR_PARTICIPLE:
      return pos == ADJ;
    case PTR_MEMBER_OF:
    case PTR_SUBSTANCE_OF:
    case PTR_PART_OF:
    case PTR_HAS_MEMBER:
    case PTR_HAS_SUBSTANCE:
    case PTR_HAS_PART:
      return pos == NOUN;
    case PTR_ATTRIBUTE:
      return pos == NOUN || pos == ADJ;
    case PTR_PERTAINS:
      return pos == ADJ || pos == ADV;
    case PTR_SEE_ALSO:
      return pos == VERB || pos == ADJ;
    default:
      return false;
  }
}

bool PointerTargetAllowed(int type, int from, int to) {
  // Settling the source first lets the cases below assume a valid one: for PTR_PERTAINS, for
  // instance, a source that is not ADJ must be ADV.
  if (!PointerAllowedFrom(type, from)) return false;
  switch (type) {
    case PTR_ATTRIBUTE:
      return (from == NOUN && to == ADJ) || (from == ADJ && to == NOUN);
    case PTR_PARTICIPLE:
      return to == VERB;
    case PTR_PERTAINS:
      return from == ADJ ? (to == NOUN || to == ADJ) : to == ADJ;
    default:
      // All remaining relations stay within one part of speech, so a noun hypernym must point to a
      // noun.
      return from == to;
  }
}

// Type 0 serves as "no such symbol", which is why the search starts at 1.
int StoredPointerType(std::string_view symbol) {
  for (int t = 1; t <= PTR_ATTRIBUTE; ++t) {
    // These two types are passed over so that a symbol read from a file is never resolved to them.
    if (t == PTR_ALL_MERONYMS || t == PTR_ALL_HOLONYMS) continue;
    if (symbol == ptrtyp[t]) return t;
  }
  return 0;
}

int MarkerOf(std::string_view word) {
  for (int m = 1; m <= 3; ++m) {
    std::string_view marker = adjclass[m];
    // The word must be longer than the marker, so a field that is nothing but a marker counts as
    // unmarked rather than as an empty word with a marker.
    if (word.size() > marker.size() && word.substr(word.size() - marker.size()) == marker) return m;
  }
  return 0;
}

// Example: "New York(p)" becomes "new_york". Only ASCII letters are lowered; the bytes of other
// characters pass through unchanged.
std::string LemmaOf(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (char c : word) {
    // Everything from the first parenthesis on is dropped, whatever marker it holds.
    if (c == '(') break;
    // A blank separates fields in the index lines, so a lemma has to carry an underscore in its
    // place.
    if (c == ' ') c = '_';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.push_back(c);
  }
  return out;
}

bool IsWordText(std::string_view text) {
  if (text.empty() || text.size() > kWordMax) return false;
  for (char c : text)
    if (c == ' ' || c == '\n' || is_control_byte(static_cast<unsigned char>(c)) ||
        kWordTextForbidden.find(c) != std::string_view::npos)
      return false;
  // The source reads a final "#" and digits as a lexical id.
  std::size_t hash = text.rfind('#');
  // "word#2" and "#1" are refused, while "c#" passes because nothing follows the sign, and "a#b"
  // because what follows is not all digits.
  if (hash != std::string_view::npos && hash + 1 < text.size() &&
      std::all_of(text.begin() + static_cast<std::ptrdiff_t>(hash) + 1, text.end(),
                  [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return true;
}

// Stricter than IsWordText only in refusing ASCII capitals; other characters are not checked for
// case.
bool IsLemma(std::string_view lemma) {
  return IsWordText(lemma) &&
         std::none_of(lemma.begin(), lemma.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// --- data lines --------------------------------------------------------------------

void DataLine::EncodeTo(std::string* dst) const {
  // Nothing is validated while writing. The fields must follow the order in which DecodeFrom reads
  // them, and both counts come from the vectors, so they agree with the entries written.
  put_offset(dst, offset);
  dst->push_back(' ');
  put_number(dst, lexfile, kFnumDigits);
  dst->push_back(' ');
  dst->push_back(letter);
  dst->push_back(' ');
  // This count is hexadecimal, so twelve words give a count ending in "c"; the pointer count
  // further down is decimal.
  put_number(dst, static_cast<int64_t>(words.size()), kWordCountDigits, true);
  for (const Word& w : words) {
    dst->push_back(' ');
    dst->append(w.text);
    // A marker outside 0 to 3 is written as entry 0, which keeps the array access within bounds.
    dst->append(adjclass[w.marker >= 0 && w.marker <= 3 ? w.marker : 0]);
    dst->push_back(' ');
    put_number(dst, w.lexid, kLexIdDigits, true);
  }
  dst->push_back(' ');
  put_number(dst, static_cast<int64_t>(pointers.size()), kPointerCountDigits);
  for (const Pointer& p : pointers) {
    dst->push_back(' ');
    dst->append(ptrtyp[p.type >= 1 && p.type <= PTR_ATTRIBUTE ? p.type : 0]);
    dst->push_back(' ');
    put_offset(dst, p.offset);
    dst->push_back(' ');
    dst->push_back(p.letter);
    dst->push_back(' ');
    // Source and target word numbers form one field with no blank between them: source 1 and
    // target 10 give "010a".
    put_number(dst, p.from, kWordNumberDigits, true);
    put_number(dst, p.to, kWordNumberDigits, true);
  }
  // A verb line carries its frame count even when it is zero; other lines have no such field at
  // all, and DecodeFrom decides by the same letter.
  if (letter == 'v') {
    dst->push_back(' ');
    put_number(dst, static_cast<int64_t>(frames.size()), kFrameCountDigits);
    for (const Frame& f : frames) {
      dst->append(" + ");
      put_number(dst, f.frame, kFrameDigits);
      dst->push_back(' ');
      put_number(dst, f.word, kFrameDigits);
    }
  }
  // An empty gloss drops the separator too, since DecodeFrom refuses a separator with nothing
  // after it.
  if (!gloss.empty()) {
    dst->push_back(' ');
    dst->append(kGlossSeparator);
    dst->push_back(' ');
    dst->append(gloss);
  }
  dst->push_back('\n');
}

// Clearing the lists first lets one object be reused for line after line. After an error the
// fields read so far stay filled in, so the contents mean something only when the status is good.
Status DataLine::DecodeFrom(std::string_view line) {
  words.clear();
  pointers.clear();
  frames.clear();
  gloss = {};
  // The line is passed without its newline, while the limit counts it; hence the added one, here
  // and in the other decoders.
  if (line.size() + 1 > kDataLineMax)
    return Status::Error("data line of " + std::to_string(line.size() + 1) +
                         " bytes, longer than " + std::to_string(kDataLineMax));
  Fields f(line);
  std::string_view t;
  auto early = [] { return Status::Error("data line ends early or has an empty field"); };
  if (!f.next(&t)) return early();
  if (!offset_field(t, &offset)) return Status::Error("bad offset field " + quoted(t));
  if (!f.next(&t)) return early();
  if (!canonical_int(t, kFnumDigits, false, 0, kLexfilesMax, &lexfile))
    return Status::Error("bad lexicographer file number " + quoted(t));
  if (!f.next(&t)) return early();
  // The length is tested first, so that t[0] is the entire field and not merely its first letter.
  if (t.size() != 1 || pos_of_letter(t[0]) == 0)
    return Status::Error("bad synset type " + quoted(t));
  letter = t[0];
  const int line_pos = pos();
  int wcount = 0;
  if (!f.next(&t)) return early();
  if (!canonical_int(t, kWordCountDigits, true, 1, kWordsMax, &wcount))
    return Status::Error("bad word count " + quoted(t));
  words.reserve(static_cast<std::size_t>(wcount));
  for (int i = 0; i < wcount; ++i) {
    Word w;
    if (!f.next(&t)) return early();
    w.marker = MarkerOf(t);
    // The marker is stripped before IsWordText sees the word, because that check refuses
    // parentheses. The length limit below applies to the whole field, marker included.
    w.text = t.substr(0, t.size() - std::strlen(adjclass[w.marker]));
    if (t.size() > kWordMax)
      return Status::Error("word longer than " + std::to_string(kWordMax) + " characters");
    if (!IsWordText(w.text))
      return Status::Error("word " + quoted(t) + " cannot be written in the lexicon source");
    if (w.marker != 0 && line_pos != ADJ)
      return Status::Error("adjective marker on " + quoted(t) + " outside adj.dat");
    if (!f.next(&t)) return early();
    if (!canonical_int(t, kLexIdDigits, true, 0, kLexIdMax, &w.lexid))
      return Status::Error("bad lexical id " + quoted(t) + " (one hexadecimal digit, 0..f)");
    words.push_back(w);
  }
  int pcount = 0;
  if (!f.next(&t)) return early();
  if (!canonical_int(t, kPointerCountDigits, false, 0, kPointerCountMax, &pcount))
    return Status::Error("bad pointer count " + quoted(t));
  pointers.reserve(static_cast<std::size_t>(pcount));
  int similar = 0;
  for (int i = 0; i < pcount; ++i) {
    Pointer p;
    if (!f.next(&t)) return early();
    p.type = StoredPointerType(t);
    if (p.type == 0) return Status::Error("unknown pointer symbol " + quoted(t));
    // The symbol and, below, the offset are kept aside because t is overwritten by each later
    // field and the error messages still need them.
    const std::string_view sym = t;
    if (!f.next(&t)) return early();
    if (!offset_field(t, &p.offset)) return Status::Error("bad pointer offset " + quoted(t));
    const std::string_view target = t;
    if (!f.next(&t)) return early();
    if (t.size() != 1 || pos_of_letter(t[0]) == 0)
      return Status::Error("bad pointer part of speech " + quoted(t));
    p.letter = t[0];
    if (!f.next(&t)) return early();
    // The length of 4 is checked before splitting, so each half has exactly two digits: "010a"
    // gives source 1 and target 10.
    if (t.size() != 4 || !canonical_int(t.substr(0, 2), kWordNumberDigits, true, 0, 255, &p.from) ||
        !canonical_int(t.substr(2), kWordNumberDigits, true, 0, 255, &p.to))
      return Status::Error("bad source/target field " + quoted(t));
    const std::string what =
        "pointer " + quoted(sym) + " to " + std::string(target) + " " + p.letter;
    // The source is a word of this line and can be checked against its count. The target's word
    // count is not on this line, so its number is only held to the range of two hexadecimal
    // digits.
    if (p.from > wcount)
      return Status::Error("pointer source word " + std::to_string(p.from) +
                           " beyond the word count");
    // Word number 0 stands for the whole synset: "0001" is refused, while "0100", from one word to
    // a whole synset, passes.
    if (p.from == 0 && p.to != 0)
      return Status::Error(what + ": a lexical pointer needs a source word");
    if (!PointerTargetAllowed(p.type, line_pos, pos_of_letter(p.letter)))
      return Status::Error(what + ": not a relation between these parts of speech");
    if (p.type == PTR_SIMILAR) {
      ++similar;
      // The equality is true when both ends are satellites or neither is, so exactly one end must
      // have the letter s.
      if (p.from != 0 || p.to != 0 || (letter == 's') == (p.letter == 's'))
        return Status::Error(
            what +
            ": similar pointers join a head and its satellites, whole synset to whole synset");
    }
    // An offset identifies a synset only together with its part of speech, so both are compared. A
    // pointer from word 1 to word 2 of the same synset is allowed, since the word numbers differ.
    if (p.offset == offset && pos_of_letter(p.letter) == line_pos && p.from == p.to)
      return Status::Error(what + ": a pointer to itself");
    // Pointers with the same target synset may stand side by side if their type or either word
    // number differs. The scan covers all earlier pointers, so its cost grows with the square of
    // their count.
    for (const Pointer& q : pointers)
      if (q.type == p.type && q.offset == p.offset && q.from == p.from && q.to == p.to)
        return Status::Error(what + ": given twice");
    pointers.push_back(p);
  }
  // This can be decided only after the loop, when all similar pointers have been counted.
  if (letter == 's' && similar != 1)
    return Status::Error("a satellite needs exactly one similar pointer, to its head");
  if (letter == 'v') {
    int fcount = 0;
    if (!f.next(&t)) return early();
    if (!canonical_int(t, kFrameCountDigits, false, 0, kFrameCountMax, &fcount))
      return Status::Error("bad frame count " + quoted(t));
    for (int i = 0; i < fcount; ++i) {
      std::string_view plus, num, word;
      // Each frame takes three fields, the plus sign being one of its own. The word number may run
      // from 0 to this line's word count.
      if (!f.next(&plus) || !f.next(&num) || !f.next(&word)) return early();
      Frame fr;
      if (plus != "+" || !canonical_int(num, kFrameDigits, false, 1, kFrameMax, &fr.frame) ||
          !canonical_int(word, kFrameDigits, false, 0, wcount, &fr.word))
        return Status::Error("bad frame '" + std::string(plus) + " " + std::string(num) + " " +
                             std::string(word) + "'");
      frames.push_back(fr);
    }
  }
  // A line may end here, without separator or gloss; EncodeTo writes an empty gloss that way.
  if (f.done()) return Status();
  if (!f.next(&t) || t != kGlossSeparator)
    return Status::Error("expected '|' before the gloss, found " + quoted(t));
  // The gloss is taken as raw remaining text, not field by field, so double blanks inside it are
  // kept. If the separator ends the line, rest() is empty and the next check refuses it.
  gloss = f.rest();
  if (gloss.empty() || gloss.front() == ' ' || gloss.back() == ' ')
    return Status::Error("a gloss after '|' is one blank away and has no blank at either end");
  if (has_control_byte(gloss)) return Status::Error("control character in the gloss");
  if (gloss.size() > kGlossMax)
    return Status::Error("gloss of " + std::to_string(gloss.size()) + " characters, longer than " +
                         std::to_string(kGlossMax));
  return Status();
}

// --- index lines -------------------------------------------------------------------

void IndexLine::EncodeTo(std::string* dst) const {
  // The pointer and synset counts are taken from the vectors, but sense_count is a value of its
  // own that the caller must set.
  dst->append(lemma);
  dst->push_back(' ');
  dst->push_back(pos);
  dst->push_back(' ');
  dst->append(std::to_string(sense_count));
  dst->push_back(' ');
  dst->append(std::to_string(pointer_types.size()));
  for (int t : pointer_types) {
    dst->push_back(' ');
    // The bound is wider than in a data line because an index line may also list SEARCH_FRAMES.
    dst->append(ptrtyp[t >= 1 && t < MAXSEARCH ? t : 0]);
  }
  dst->push_back(' ');
  dst->append(std::to_string(offsets.size()));
  for (int64_t off : offsets) {
    dst->push_back(' ');
    put_offset(dst, off);
  }
  dst->push_back('\n');
}

Status IndexLine::DecodeFrom(std::string_view line) {
  pointer_types.clear();
  offsets.clear();
  if (line.size() + 1 > kIndexLineMax)
    return Status::Error("index line of " + std::to_string(line.size() + 1) +
                         " bytes, longer than " + std::to_string(kIndexLineMax));
  Fields f(line);
  std::string_view t;
  auto early = [] { return Status::Error("index line ends early or has an empty field"); };
  // The lemma is a view into the line, not a copy, so the line's buffer must outlive any use of
  // it.
  if (!f.next(&lemma)) return early();
  if (!IsLemma(lemma))
    return Status::Error("lemma " + quoted(lemma) + " cannot be written in the lexicon source");
  if (!f.next(&t)) return early();
  // The satellite letter s, valid in a data line, is not accepted in an index line.
  if (t.size() != 1 || std::strchr("nvar", t[0]) == nullptr)
    return Status::Error("bad part of speech " + quoted(t));
  pos = t[0];
  const int line_pos = pos_of_letter(pos);
  int pcount = 0, ocount = 0;
  if (!f.next(&t)) return early();
  if (!canonical_int(t, 1, false, 0, kIndexCountMax, &sense_count))
    return Status::Error("bad sense count " + quoted(t));
  if (!f.next(&t)) return early();
  if (!canonical_int(t, 1, false, 0, MAXSEARCH, &pcount))
    return Status::Error("bad pointer count " + quoted(t));
  for (int i = 0; i < pcount; ++i) {
    if (!f.next(&t)) return early();
    int type = StoredPointerType(t);
    // StoredPointerType does not know the frames symbol, so it is matched separately, and for
    // verbs only.
    if (type == 0 && line_pos == VERB && t == ptrtyp[SEARCH_FRAMES]) type = SEARCH_FRAMES;
    if (type == 0 || (type != SEARCH_FRAMES && !PointerAllowedFrom(type, line_pos)))
      return Status::Error("unknown pointer symbol " + quoted(t));
    // Requiring strictly rising types catches both repeats and disorder with a single comparison
    // against the last one accepted.
    if (!pointer_types.empty() && type <= pointer_types.back())
      return Status::Error("pointer symbol " + quoted(t) + " listed twice or out of order");
    pointer_types.push_back(type);
  }
  if (!f.next(&t)) return early();
  if (!canonical_int(t, 1, false, 1, kIndexCountMax, &ocount))
    return Status::Error("bad synset count " + quoted(t));
  for (int i = 0; i < ocount; ++i) {
    int64_t off = 0;
    if (!f.next(&t))
      return Status::Error("synset count " + std::to_string(ocount) +
                           " does not match the offsets given");
    if (!offset_field(t, &off)) return Status::Error("bad offset " + quoted(t));
    // Offsets need not be sorted, so a repeat has to be searched for among all earlier ones; their
    // order in the line is kept.
    if (std::find(offsets.begin(), offsets.end(), off) != offsets.end())
      return Status::Error("offset " + std::string(t) + " listed twice");
    offsets.push_back(off);
  }
  if (!f.done())
    return Status::Error("synset count " + std::to_string(ocount) +
                         " does not match the offsets given");
  return Status();
}

// --- sense index lines -------------------------------------------------------------

std::string SenseIndexLine::Key() const {
  // With two-digit widths, lemma "dog", type 1, file 5 and id 0 give "dog%1:05:00::". The id is
  // decimal here but hexadecimal in a data line: 10 is written "10" in the key and "a" there.
  std::string key(lemma);
  key.push_back('%');
  key.append(std::to_string(sstype));
  key.push_back(':');
  put_number(&key, lexfile, kFnumDigits);
  key.push_back(':');
  put_number(&key, lexid, kKeyLexIdDigits);
  key.push_back(':');
  if (sstype == SATELLITE) {
    key.append(head_word);
    key.push_back(':');
    put_number(&key, head_id, kKeyLexIdDigits);
  } else {
    // A synset that is no satellite leaves the head word and head id empty but keeps their colon,
    // so a key has four colons in either case.
    key.push_back(':');
  }
  return key;
}

void SenseIndexLine::EncodeTo(std::string* dst) const {
  dst->append(Key());
  dst->push_back(' ');
  put_offset(dst, offset);
  dst->push_back(' ');
  dst->append(std::to_string(sense));
  dst->push_back('\n');
}

Status SenseIndexLine::DecodeFrom(std::string_view line) {
  // Only a satellite's key sets these two, so values left from an earlier line must be reset.
  head_word = {};
  head_id = 0;
  if (line.size() + 1 > kIndexLineMax)
    return Status::Error("line longer than " + std::to_string(kIndexLineMax) + " bytes");
  Fields f(line);
  std::string_view key, t;
  if (!f.next(&key) || !f.next(&t))
    return Status::Error("a sense index line needs a key, an offset and a sense number");
  // The first percent sign ends the lemma, which cannot contain one itself.
  const std::size_t pct = key.find('%');
  auto bad_key = [&] { return Status::Error("malformed sense key " + quoted(key)); };
  if (pct == std::string_view::npos) return bad_key();
  lemma = key.substr(0, pct);
  std::string_view parts[5];
  std::string_view rest = key.substr(pct + 1);
  for (int i = 0; i < 5; ++i) {
    std::size_t colon = rest.find(':');
    // The first four parts must each end at a colon and the fifth must not. "1:05:00::" splits
    // into "1", "05", "00" and two empty parts; one colon more or less fails here.
    if ((colon == std::string_view::npos) != (i == 4)) return bad_key();
    parts[i] = rest.substr(0, colon);
    if (colon != std::string_view::npos) rest.remove_prefix(colon + 1);
  }
  if (!IsLemma(lemma) || !canonical_int(parts[0], 1, false, NOUN, SATELLITE, &sstype) ||
      !canonical_int(parts[1], kFnumDigits, false, 0, kLexfilesMax, &lexfile) ||
      !canonical_int(parts[2], kKeyLexIdDigits, false, 0, kLexIdMax, &lexid))
    return bad_key();
  if (sstype == SATELLITE) {
    head_word = parts[3];
    // The marker is removed for the check only; head_word keeps it, so that Key() rebuilds the
    // same key.
    const int marker = MarkerOf(head_word);
    if (!IsWordText(head_word.substr(0, head_word.size() - std::strlen(adjclass[marker]))) ||
        !canonical_int(parts[4], kKeyLexIdDigits, false, 0, kLexIdMax, &head_id))
      return bad_key();
  } else if (!parts[3].empty() || !parts[4].empty()) {
    return Status::Error("head word in the key of a synset that is no satellite");
  }
  // The order matters: t still holds the offset field read at the top and must be decoded before
  // next() replaces it with the sense number.
  if (!offset_field(t, &offset) || !f.next(&t) ||
      !canonical_int(t, 1, false, 1, kSenseNumberMax, &sense) || !f.done())
    return Status::Error("bad offset or sense number");
  return Status();
}

// --- exception lists -----------------------------------------------------------------

void ExceptionLine::EncodeTo(std::string* dst) const {
  dst->append(inflected);
  for (std::string_view b : bases) {
    dst->push_back(' ');
    dst->append(b);
  }
  dst->push_back('\n');
}

// The form and its bases are not held to IsLemma; beyond the field layout, only control bytes and
// ASCII capitals are refused.
Status ExceptionLine::DecodeFrom(std::string_view line) {
  bases.clear();
  if (line.size() + 1 > kExcLineMax)
    return Status::Error("line longer than " + std::to_string(kExcLineMax) + " bytes");
  if (has_control_byte(line)) return Status::Error("control character in the line");
  if (std::any_of(line.begin(), line.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
    return Status::Error("exception forms are lower case");
  Fields f(line);
  std::string_view t;
  if (!f.next(&inflected))
    return Status::Error("an exception line needs a form and a base form, one blank apart");
  // A trailing blank leaves done() false, so next() meets an empty field and the line is refused.
  while (!f.done()) {
    if (!f.next(&t))
      return Status::Error("an exception line needs a form and a base form, one blank apart");
    bases.push_back(t);
  }
  if (bases.empty()) return Status::Error("an exception line needs a form and a base form");
  return Status();
}

// --- cousin files --------------------------------------------------------------------

void CousinTopsLine::EncodeTo(std::string* dst) const {
  put_offset(dst, first);
  dst->push_back(' ');
  put_offset(dst, second);
  dst->push_back('\n');
}

Status CousinTopsLine::DecodeFrom(std::string_view line) {
  Fields f(line);
  std::string_view a, b;
  // Both fields are read and the end of the line confirmed before either offset is decoded, so a
  // line with a third field leaves first and second unchanged.
  if (!f.next(&a) || !f.next(&b) || !f.done() || !offset_field(a, &first) ||
      !offset_field(b, &second))
    return Status::Error("a tops line needs two 8-digit offsets");
  if (first == second) return Status::Error("a tops line needs two different synsets");
  return Status();
}

void CousinExcLine::EncodeTo(std::string* dst) const {
  put_offset(dst, key);
  for (int64_t o : others) {
    dst->push_back(' ');
    put_offset(dst, o);
  }
  dst->push_back('\n');
}

Status CousinExcLine::DecodeFrom(std::string_view line) {
  others.clear();
  Fields f(line);
  std::string_view t;
  // The test of done() after the key refuses a line that holds a key alone.
  if (!f.next(&t) || !offset_field(t, &key) || f.done())
    return Status::Error("an exception line needs an 8-digit key and at least one offset");
  // The tail is what follows the key and its blank, newline included: with one further offset the
  // line has 17 bytes, and 17 + 1 - 9 gives 9. The subtraction cannot wrap, because the key and
  // its blank have already been read.
  if (line.size() + 1 - (kOffsetDigits + 1) > kCousinExcTailMax)
    return Status::Error("text after the key longer than " + std::to_string(kCousinExcTailMax) +
                         " characters");
  while (!f.done()) {
    int64_t o = 0;
    if (!f.next(&t) || !offset_field(t, &o)) return Status::Error("bad offset " + quoted(t));
    if (o <= key) return Status::Error("offset " + std::string(t) + " is not larger than the key");
    // The offsets must rise strictly, so comparing with the last one is enough to find a repeat.
    if (!others.empty() && o <= others.back())
      return Status::Error("offset " + std::string(t) + " listed twice or out of order");
    others.push_back(o);
  }
  return Status();
}

}  // namespace lexora::format
