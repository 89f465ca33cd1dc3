// The line kinds of the database files, both ways round. The first byte picks
// the kind and the mode:
// - a line given as text: when it decodes, encoding the result gives the
//   line back byte for byte, and decoding that gives the same value;
// - a value made from the input: encoding it and decoding the text gives
//   the value back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "lexora/globals.h"
#include "lexora/lines.h"
#include "lexora/types.h"

namespace fmt = lexora::format;

namespace {

// Aborting makes libFuzzer keep the input as a crash; the brackets let blanks at either end of the
// text show.
[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: [%s]\n", what, text.c_str());
  std::abort();
}

// A text the decoder refuses ends the test without failure, since arbitrary input is mostly not a
// line. Once it decodes, nothing may be lost or normalised on the way back.
template <typename Line>
void text_round_trip(std::string_view text) {
  Line line;
  if (!line.DecodeFrom(text).ok()) return;
  std::string again;
  line.EncodeTo(&again);
  // EncodeTo ends the line with a newline, which the given text lacks: 40 bytes in must give 41
  // out, the first 40 unchanged.
  if (again.size() != text.size() + 1 || again.compare(0, text.size(), text) != 0 ||
      again.back() != '\n')
    fail("Encode(Decode(line)) differs from the line", std::string(text));
  Line back;
  if (!back.DecodeFrom(std::string_view(again).substr(0, text.size())).ok() || !(back == line))
    fail("Decode(Encode(Decode(line))) differs", std::string(text));
}

// Here a refusal by the decoder is itself a failure, so the makers below may only build values the
// format accepts. Loosening one of them shows up as a false alarm, not as a skipped input.
template <typename Line>
void value_round_trip(const Line& value) {
  std::string text;
  value.EncodeTo(&text);
  Line back;
  // The last byte is the newline EncodeTo wrote; DecodeFrom takes the line without it.
  fmt::Status st = back.DecodeFrom(std::string_view(text).substr(0, text.size() - 1));
  if (!st.ok()) fail(st.message().c_str(), text);
  if (!(back == value)) fail("Decode(Encode(x)) differs from x", text);
}

// Texts the values point into; they live as long as one input.
struct Texts {
  // A vector would move its strings when it grows, and the characters of a short string live
  // inside the string object, so views handed out earlier would dangle.
  std::deque<std::string> keep;  // never moves what it holds
  std::string_view add(std::string s) {
    keep.push_back(std::move(s));
    return keep.back();
  }
};

// Gives 1 to 12 characters, never an empty word. With `lower` the draw stops after the first 26
// letters of the table, a to z. The last two bytes of the table are drawn singly, so a word may
// hold half of a UTF-8 character.
std::string word_text(FuzzedDataProvider& in, bool lower) {
  static const char kUpper[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_'.-/&\xc3\xa9";
  const std::size_t alphabet = lower ? 26 + 0 : sizeof kUpper - 1;
  std::string s;
  const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(1, 12);
  for (std::size_t i = 0; i < n; ++i)
    s.push_back(kUpper[in.ConsumeIntegralInRange<std::size_t>(0, alphabet - 1)]);
  return s;
}

// Control bytes become dots and spaces at both ends go, so the result can be empty. A text of
// spaces alone is emptied by the first trimming loop, and the second then stops at once.
std::string gloss_text(FuzzedDataProvider& in) {
  std::string s = in.ConsumeRandomLengthString(fmt::kGlossMax);
  for (char& c : s)
    if (fmt::is_control_byte(static_cast<unsigned char>(c))) c = '.';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

int64_t offset(FuzzedDataProvider& in) {
  return in.ConsumeIntegralInRange<int64_t>(0, fmt::kOffsetMax);
}

// Draws in order of dependence: the letter settles the part of speech, which limits markers and
// pointers, and the word count bounds the word numbers in pointers and frames.
fmt::DataLine data_line(FuzzedDataProvider& in, Texts& texts) {
  static const char kLetters[] = "nvasr";
  fmt::DataLine d;
  d.offset = offset(in);
  d.lexfile = in.ConsumeIntegralInRange<int>(0, fmt::kLexfilesMax);
  d.letter = kLetters[in.ConsumeIntegralInRange<int>(0, 4)];
  const int pos = d.pos();
  const int wcount = in.ConsumeIntegralInRange<int>(1, 5);
  for (int i = 0; i < wcount; ++i) {
    fmt::DataLine::Word w;
    w.text = texts.add(word_text(in, false));
    w.marker = pos == ADJ ? in.ConsumeIntegralInRange<int>(0, 3) : 0;
    w.lexid = in.ConsumeIntegralInRange<int>(0, fmt::kLexIdMax);
    d.words.push_back(w);
  }
  // A satellite gets its similar-to pointer first, and the loop below adds no other. The sum steps
  // 1 to kOffsetMax places on and wraps, so it cannot land on the line's own offset: with a
  // maximum of 9 and offset 7 it reaches 8, 9, 0 and so on up to 6.
  if (d.letter == 's')
    d.pointers.push_back(
        {PTR_SIMILAR,
         (d.offset + 1 + in.ConsumeIntegralInRange<int64_t>(0, fmt::kOffsetMax - 1)) %
             (fmt::kOffsetMax + 1),
         'a', 0, 0});
  const int pcount = in.ConsumeIntegralInRange<int>(0, 8);
  for (int i = 0; i < pcount; ++i) {
    fmt::DataLine::Pointer p;
    p.type = in.ConsumeIntegralInRange<int>(1, PTR_ATTRIBUTE);
    p.letter = kLetters[in.ConsumeIntegralInRange<int>(0, 4)];
    p.offset = offset(in);
    p.from = in.ConsumeIntegralInRange<int>(0, wcount);
    // Source word 0 goes with target word 0. Otherwise the target number may reach 255 whatever
    // the word count here, as it counts words of another line.
    p.to = p.from == 0 ? 0 : in.ConsumeIntegralInRange<int>(0, 255);
    // A draw that breaks a rule is dropped, not drawn again, so a line may end with fewer than
    // `pcount` pointers.
    if (fmt::StoredPointerType(ptrtyp[p.type]) != p.type || p.type == PTR_SIMILAR) continue;
    if (!fmt::PointerTargetAllowed(p.type, pos, fmt::pos_of_letter(p.letter))) continue;
    // Drops a pointer from a thing to itself; one from word 1 to word 2 of the same synset stays.
    if (p.offset == d.offset && fmt::pos_of_letter(p.letter) == pos && p.from == p.to) continue;
    bool twice = false;
    // The letter is not compared: two pointers that differ in it alone count as the same.
    for (const auto& q : d.pointers)
      twice |= q.type == p.type && q.offset == p.offset && q.from == p.from && q.to == p.to;
    if (!twice) d.pointers.push_back(p);
  }
  if (d.letter == 'v') {
    const int fcount = in.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < fcount; ++i)
      d.frames.push_back({in.ConsumeIntegralInRange<int>(1, fmt::kFrameMax),
                          in.ConsumeIntegralInRange<int>(0, wcount)});
  }
  d.gloss = texts.add(gloss_text(in));
  return d;
}

// Pointer types come out in rising order without repeats, because the loop visits each number
// once. The sense count is drawn apart from the number of offsets, so the two need not agree.
fmt::IndexLine index_line(FuzzedDataProvider& in, Texts& texts) {
  static const char kLetters[] = "nvar";
  fmt::IndexLine l;
  l.lemma = texts.add(word_text(in, true));
  l.pos = kLetters[in.ConsumeIntegralInRange<int>(0, 3)];
  const int pos = fmt::pos_of_letter(l.pos);
  l.sense_count = in.ConsumeIntegralInRange<int>(0, fmt::kIndexCountMax);
  for (int t = 1; t < MAXSEARCH; ++t) {
    const bool stored = fmt::StoredPointerType(ptrtyp[t]) == t && fmt::PointerAllowedFrom(t, pos);
    // SEARCH_FRAMES gets its own test, for verbs only, so it does not depend on the stored-pointer
    // check.
    if ((stored || (t == SEARCH_FRAMES && pos == VERB)) && in.ConsumeBool())
      l.pointer_types.push_back(t);
  }
  const int n = in.ConsumeIntegralInRange<int>(1, 6);
  for (int i = 0; i < n; ++i) {
    const int64_t off = offset(in);
    bool twice = false;
    for (int64_t o : l.offsets) twice |= o == off;
    // The first offset drawn is always kept, so the list is never empty even when every later draw
    // repeats it.
    if (!twice) l.offsets.push_back(off);
  }
  return l;
}

fmt::SenseIndexLine sense_line(FuzzedDataProvider& in, Texts& texts) {
  fmt::SenseIndexLine l;
  l.lemma = texts.add(word_text(in, true));
  l.sstype = in.ConsumeIntegralInRange<int>(NOUN, SATELLITE);
  l.lexfile = in.ConsumeIntegralInRange<int>(0, fmt::kLexfilesMax);
  l.lexid = in.ConsumeIntegralInRange<int>(0, fmt::kLexIdMax);
  // Only satellites carry a head word, with one of the four `adjclass` endings attached; other
  // types leave both head fields at their defaults.
  if (l.sstype == SATELLITE) {
    l.head_word = texts.add(word_text(in, false) + adjclass[in.ConsumeIntegralInRange<int>(0, 3)]);
    l.head_id = in.ConsumeIntegralInRange<int>(0, fmt::kLexIdMax);
  }
  l.offset = offset(in);
  l.sense = in.ConsumeIntegralInRange<int>(1, fmt::kSenseNumberMax);
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The remainder picks the kind and the quotient's parity the mode: byte 2 gives kind 2 as text,
  // byte 8 gives kind 2 as a value.
  const int kind = data[0] % 6;
  const bool as_text = (data[0] / 6) % 2 == 0;
  if (as_text) {
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.substr(0, text.find('\n'));
    switch (kind) {
      case 0:
        text_round_trip<fmt::DataLine>(text);
        break;
      case 1:
        text_round_trip<fmt::IndexLine>(text);
        break;
      case 2:
        text_round_trip<fmt::SenseIndexLine>(text);
        break;
      case 3:
        text_round_trip<fmt::ExceptionLine>(text);
        break;
      case 4:
        text_round_trip<fmt::CousinTopsLine>(text);
        break;
      default:
        text_round_trip<fmt::CousinExcLine>(text);
        break;
    }
    return 0;
  }
  FuzzedDataProvider in(data + 1, size - 1);
  // Declared outside the switch so that the views in a value stay valid until its round trip is
  // over.
  Texts texts;
  switch (kind) {
    case 0:
      value_round_trip(data_line(in, texts));
      break;
    case 1:
      value_round_trip(index_line(in, texts));
      break;
    case 2:
      value_round_trip(sense_line(in, texts));
      break;
    case 3: {
      fmt::ExceptionLine l;
      l.inflected = texts.add(word_text(in, true));
      const int n = in.ConsumeIntegralInRange<int>(1, 4);
      for (int i = 0; i < n; ++i) l.bases.push_back(texts.add(word_text(in, true)));
      value_round_trip(l);
      break;
    }
    case 4: {
      fmt::CousinTopsLine l{offset(in), offset(in)};
      // A pair of equal offsets is skipped, not tested.
      if (l.first != l.second) value_round_trip(l);
      break;
    }
    default: {
      fmt::CousinExcLine l;
      // Staying 100 below the maximum leaves room for at least one larger number, so `others` is
      // never empty.
      l.key = in.ConsumeIntegralInRange<int64_t>(0, fmt::kOffsetMax - 100);
      int64_t at = l.key;
      const int n = in.ConsumeIntegralInRange<int>(1, 5);
      // Each number is above the one before. The loop must stop at kOffsetMax, where the range
      // from `at + 1` would be empty.
      for (int i = 0; i < n && at < fmt::kOffsetMax; ++i) {
        at = in.ConsumeIntegralInRange<int64_t>(at + 1, fmt::kOffsetMax);
        l.others.push_back(at);
      }
      value_round_trip(l);
      break;
    }
  }
  return 0;
}
