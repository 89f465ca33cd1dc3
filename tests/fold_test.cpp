// Folding: accents and case set aside through Unicode, bytes that are not
// UTF-8 kept as they are.
#include "lexora/fold.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct FoldCase {
  const char* name;
  // Held as std::string, not a C string, so that a case can carry a NUL inside: "nul kept" passes
  // the length 3 explicitly, and a plain literal would end after the "a".
  std::string in;
  std::string out;
};

TEST(Fold, Table) {
  // Some literals are split in two because a hex escape takes in every hex digit after it: "\xff"
  // followed directly by "b" would read as one escape, \xffb, too large for a char.
  const FoldCase cases[] = {
      {"empty", "", ""},
      {"ascii case", "Dog Days-OFF_x", "dog days-off_x"},
      {"precomposed accent", "CAF\xc3\x89", "cafe"},
      {"decomposed accent", "cafe\xcc\x81", "cafe"},
      {"several marks", "\xe1\xba\xa0\xcc\x82n", "an"},  // A with dot below, circumflex
      {"sharp s expands",
       "Stra\xc3\x9f"
       "e",
       "strasse"},
      {"angstrom sign", "\xe2\x84\xab", "a"},
      {"greek final sigma", "\xce\xa3\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3",
       "\xcf\x83\xce\xb9\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x83"},
      {"cyrillic", "\xd0\x81\xd0\xb6", "\xd0\xb5\xd0\xb6"},  // Yo (diaeresis dropped), zhe
      {"lone byte kept",
       "a\xff"
       "b",
       "a\xff"
       "b"},
      {"truncated sequence kept", "\xc3\x89t\xc3", "et\xc3"},
      {"overlong kept",
       "\xc0\xaf"
       "A",
       "\xc0\xaf"
       "a"},
      {"surrogate kept",
       "\xed\xa0\x80"
       "E",
       "\xed\xa0\x80"
       "e"},
      {"invalid between valid", "\xc3\x89\xfe\xc3\x89",
       "e\xfe"
       "e"},
      {"nul kept", std::string("a\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lexora::Fold(c.in), c.out) << c.name;
    // Folded text must be a fixed point: "strasse" and a kept byte such as \xff come out of a
    // second pass unchanged.
    EXPECT_EQ(lexora::Fold(lexora::Fold(c.in)), c.out) << c.name << " (folded twice)";
  }
}

TEST(Fold, AppendKeepsWhatIsThere) {
  // Starts non-empty, so a call that cleared or overwrote the string would lose the "x:".
  std::string out = "x:";
  lexora::FoldAppend("\xc3\x89T\xc3\x89", out);
  EXPECT_EQ(out, "x:ete");
}

}  // namespace
