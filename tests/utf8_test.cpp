// The one UTF-8 rule front ends read database text by.
#include <gtest/gtest.h>

#include <string>

#include "lexora/render.h"

namespace {

using lexora::render::AsUtf8;
using lexora::render::Utf8SequenceAt;

TEST(Utf8, SequenceLengths) {
  struct Case {
    std::string bytes;
    std::size_t length;  // of the sequence at 0
  };
  // Length 0 means that no well-formed sequence starts there. F4 8F BF BF is U+10FFFF, the highest
  // code point, so F4 90 is already refused. The last rows are a lone continuation byte, sequences
  // cut short, and a lead byte followed by a letter.
  for (const Case& c :
       {Case{"a", 1}, Case{"\xC3\xA9", 2}, Case{"\xE2\x82\xAC", 3}, Case{"\xF0\x9F\x98\x80", 4},
        Case{"\xF4\x8F\xBF\xBF", 4}, Case{"\xC0\x80", 0},  // overlong
        Case{"\xC1\xBF", 0},                               // overlong
        Case{"\xE0\x80\x80", 0},                           // overlong
        Case{"\xF0\x80\x80\x80", 0},                       // overlong
        Case{"\xED\xA0\x80", 0},                           // surrogate
        Case{"\xF4\x90\x80\x80", 0},                       // past U+10FFFF
        Case{"\xF5\x80\x80\x80", 0}, Case{"\x80", 0}, Case{"\xC3", 0}, Case{"\xE2\x82", 0},
        Case{"\xC3\x41", 0}}) {
    EXPECT_EQ(Utf8SequenceAt(c.bytes, 0), c.length) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, OtherBytesReadAsLatin1) {
  // A byte outside a well-formed sequence is converted by itself, E9 to C3 A9. Text that is UTF-8
  // already must not be encoded twice.
  EXPECT_EQ(AsUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(AsUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(AsUtf8("\xC3"), "\xC3\x83");
  EXPECT_EQ(AsUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(AsUtf8(""), "");
}

}  // namespace
