// The line kinds of the database files: what they accept, what they refuse,
// and that encoding and decoding give each other back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexora/lines.h"
#include "lexora/types.h"

namespace fmt = lexora::format;

namespace {

// Returns the line as it stands in a file, with the newline `EncodeTo` writes at its end; callers
// that compare with bare text add "\n", and callers that decode the result cut it off. `EncodeTo`
// appends, so the string has to start empty.
template <typename Line>
std::string encoded(const Line& line) {
  std::string s;
  line.EncodeTo(&s);
  return s;
}

// Decodes `text` (a line without its newline) as `Line`; the status.
template <typename Line>
fmt::Status decode(const std::string& text, Line* out) {
  // The decoded line points into `text` instead of owning its words, so the string must outlive
  // `out`. Both helpers below keep to this: `text` is their own parameter and lives until they
  // return.
  return out->DecodeFrom(text);
}

// A line that decodes encodes back to itself.
template <typename Line>
void expect_accepted(const std::string& text) {
  SCOPED_TRACE(text);
  Line line;
  fmt::Status st = decode(text, &line);
  // A failed decode ends the helper here, so a half-filled line is not encoded and reported as a
  // second failure.
  ASSERT_TRUE(st.ok()) << st.message();
  // Comparing the whole text also catches quiet normalising, such as a dropped leading zero or two
  // blanks squeezed into one.
  EXPECT_EQ(encoded(line), text + "\n");
}

// `why` needs to be only a part of the message. It makes sure the line is refused for the defect
// under test and not for some other one that happens to be found first.
template <typename Line>
void expect_refused(const std::string& text, const std::string& why) {
  SCOPED_TRACE(text);
  Line line;
  fmt::Status st = decode(text, &line);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.message().find(why), std::string::npos) << st.message();
}

TEST(DataLine, EncodesEveryFieldAndDecodesItBack) {
  fmt::DataLine verb;
  verb.offset = 1234;
  verb.lexfile = 38;
  verb.letter = 'v';
  // Lexical ids are written as one hex digit, so 11 becomes `b` in the expected line.
  verb.words = {{"trot", 0, 0}, {"jog_along", 0, 11}};
  // The last two numbers are the source and target word, two digits apiece: 2 and 1 give `0201`,
  // while 0 and 0 give `0000`, a pointer between whole synsets.
  verb.pointers = {{PTR_HYPERNYM, 99, 'v', 0, 0}, {PTR_ANTONYM, 4567, 'v', 2, 1}};
  verb.frames = {{2, 0}, {22, 1}};
  // The double blank is deliberate: blanks inside a gloss must survive both directions.
  verb.gloss = "run at an  easy pace";
  const std::string line = encoded(verb);
  EXPECT_EQ(line,
            "00001234 38 v 02 trot 0 jog_along b 002 @ 00000099 v 0000 ! 00004567 v 0201 02 + 02 "
            "00 + 22 01 | run at "
            "an  easy pace\n");
  fmt::DataLine back;
  // The view is cut from `line`, which is still alive at the comparison below. `line.substr` would
  // make a temporary string that dies with this statement and leaves `back` pointing at freed
  // text.
  ASSERT_TRUE(back.DecodeFrom(std::string_view(line).substr(0, line.size() - 1)).ok());
  EXPECT_EQ(back, verb);

  fmt::DataLine sat;
  sat.offset = 77;
  sat.letter = 's';
  // Marker 2 is written as `(a)` directly after the word, and lexical id 15 as `f`, the highest
  // one digit can hold.
  sat.words = {{"fleet", 2, 15}};
  sat.pointers = {{PTR_SIMILAR, 55, 'a', 0, 0}};
  EXPECT_EQ(encoded(sat), "00000077 00 s 01 fleet(a) f 001 & 00000055 a 0000\n");
  expect_accepted<fmt::DataLine>("00000077 00 s 01 fleet(a) f 001 & 00000055 a 0000");
}

TEST(DataLine, RefusesWhatTheWriterNeverWrites) {
  // `why` names the check a line has to trip, so a new row should break one rule only; with two
  // defects the result would depend on the order of the checks.
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"00000100 03 n 01 cat 10 000 | a pet", "bad lexical id '10'"},  // two hex digits
      {"00000100 03 n 01 cat A 000 | a pet", "bad lexical id 'A'"},    // upper-case hex
      {"100 03 n 01 cat 0 000 | a pet", "bad offset field '100'"},     // offsets have 8 digits
      {"00000100 3 n 01 cat 0 000 | a pet", "bad lexicographer file number '3'"},
      {"00000100 03 n 1 cat 0 000 | a pet", "bad word count '1'"},
      {"00000100 03 n 01 cat 0 0 | a pet", "bad pointer count '0'"},
      {"00000100 03 n 01 cat 0 000  | a pet", "expected '|' before the gloss"},  // two blanks
      {"00000100 03 n 01 cat 0 000 | a pet ", "no blank at either end"},
      {"00000100 03 n 01 cat 0 000 # a pet", "expected '|' before the gloss"},
      {"00000100 03 n 01 cat 0 000 |", "a gloss after '|'"},
      {"00000100 03 n 01 cat(p) 0 000", "adjective marker"},  // a noun
      {"00000100 03 n 01 c,at 0 000", "cannot be written in the lexicon source"},
      {"00000100 03 n 01 cat 0 001 * 00000200 n 0000",
       "not a relation between these parts of speech"},
      {"00000100 03 n 01 cat 0 001 @ 00000200 n 0001", "needs a source word"},
      {"00000100 03 n 01 cat 0 001 @ 00000200 n 0200", "beyond the word count"},
      {"00000100 03 n 01 cat 0 001 @ 00000100 n 0000", "a pointer to itself"},
      {"00000100 03 n 01 cat 0 002 @ 00000200 n 0000 @ 00000200 n 0000", "given twice"},
      {"00000100 00 s 01 fleet 0 000", "exactly one similar pointer"},
      {"00000100 00 a 01 swift 0 001 & 00000200 a 0000",
       "similar pointers join a head and its satellites"},
      {"00000100 38 v 01 trot 0 000", "ends early"},  // a verb line has frames
      {"00000100 38 v 01 trot 0 000 01 + 36 00", "bad frame"},
      {"00000100 38 v 01 trot 0 000 01 + 02 02", "bad frame"},  // word 2 of one
      {"00000100 03 x 01 cat 0 000", "bad synset type"},
  };
  for (const auto& c : cases) expect_refused<fmt::DataLine>(c.line, c.why);
}

TEST(IndexLine, KeepsThePolysemyCountAndRefusesUnorderedSymbols) {
  // The first number, 4, is a count of its own and need not equal the 2 offsets at the end; it has
  // to come back unchanged.
  expect_accepted<fmt::IndexLine>("hound n 4 3 ! @ %p 2 00001800 00002000");
  expect_accepted<fmt::IndexLine>("trot v 1 2 @ + 1 00000300");
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"hound n 1 2 @ ! 1 00001800", "out of order"},
      {"hound n 1 1 + 1 00001800", "unknown pointer symbol '+'"},  // frames are a verb's
      {"hound n 1 0 2 00001800", "does not match the offsets"},
      {"hound n 1 0 2 00001800 00001800", "listed twice"},
      {"Hound n 1 0 1 00001800", "cannot be written"},
      {"hound n 01 0 1 00001800", "bad sense count"},
      {"hound s 1 0 1 00001800", "bad part of speech"},
  };
  for (const auto& c : cases) expect_refused<fmt::IndexLine>(c.line, c.why);
}

TEST(SenseIndexLine, WritesTheKeyOfPlainAndSatelliteSenses) {
  // After `%` the key holds the synset type, file number and lexical id, then the head word and
  // its id, which stay empty for a plain sense. These numbers are decimal: the id 15 in the next
  // line is the one a data line writes as `f`.
  expect_accepted<fmt::SenseIndexLine>("hound%1:05:00:: 00001800 1");
  expect_accepted<fmt::SenseIndexLine>("fleet%5:00:15:swift(a):03 00000077 2");
  expect_refused<fmt::SenseIndexLine>("cat%1:03:16:: 00000100 1",
                                      "malformed sense key");  // lexical id 16
  expect_refused<fmt::SenseIndexLine>("cat%1:3:00:: 00000100 1", "malformed sense key");
  expect_refused<fmt::SenseIndexLine>("cat%1:03:00:x:01 00000100 1", "no satellite");
  expect_refused<fmt::SenseIndexLine>("cat%1:03:00:: 100 1", "bad offset or sense number");
}

TEST(OtherLines, ExceptionsAndCousinPairs) {
  expect_accepted<fmt::ExceptionLine>("axes axe axis");
  expect_refused<fmt::ExceptionLine>("axes  axe", "one blank apart");
  expect_refused<fmt::ExceptionLine>("Axes axe", "lower case");
  expect_refused<fmt::ExceptionLine>("axes", "a base form");
  expect_accepted<fmt::CousinTopsLine>("00001800 00002000");
  expect_refused<fmt::CousinTopsLine>("00001800 2000", "two 8-digit offsets");
  expect_accepted<fmt::CousinExcLine>("00001800 00002000 00003000");
  // The offsets after the key must ascend, and the next case adds that they must be larger than
  // the key: 1000 after 1800 is refused.
  expect_refused<fmt::CousinExcLine>("00001800 00003000 00002000", "out of order");
  expect_refused<fmt::CousinExcLine>("00001800 00001000", "not larger than the key");
}

}  // namespace
