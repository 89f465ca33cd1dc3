// What the grep's prefilter reads off a compiled pattern: the facts of a few
// shapes, and, on random patterns and subjects, that every match found has
// every fact the prefilter claims (a wrong fact would drop lemmas).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../lib/pcgrep/prefilter.h"
#include "lexora/regexp.h"

namespace {

using lexora::rx::derive_prefilter;
using lexora::rx::Prefilter;

// A pattern from regcomp is handed back with one std::free, so unique_ptr can release it even when
// a failed ASSERT leaves the test early.
struct FreeRegexp {
  void operator()(regexp* r) const { std::free(r); }
};
using Regexp = std::unique_ptr<regexp, FreeRegexp>;

// The text is pasted in without a group of its own, so a bar inside it splits each alternative:
// wrap("kour|tun") starts "(^kour|tun)|", where the caret binds to "kour" alone. A match can then
// begin with k, t, a space or a hyphen.
std::string wrap(const std::string& p) {
  return "(^" + p + ")|(" + p + "[ ]*$)|([- ]+" + p + "[- ]+)";
}

TEST(Prefilter, FactsOfCommonShapes) {
  struct Case {
    std::string pattern;
    bool never;
    bool anchored;
    // Bytes every match starts with; empty when no such prefix is claimed.
    std::string lead;
    // A match must contain at least one of these, not all of them; an empty list claims nothing.
    std::vector<std::string> literals;
    std::string first;  // the bytes a match can begin with; "*" when not known
  };
  // A caret after something that consumes a byte cannot match, which decides several rows. In
  // "(a|b^)c" the second branch is dead, so the lead is "ac", while "(a^|b^)c" has no live branch
  // left and is expected to be never.
  const Case cases[] = {
      {wrap("kou"), false, false, "", {"kou"}, "k -"},
      {wrap("^bra"), false, true, "bra", {"bra"}, "b"},  // the third alternative cannot match
      {wrap("kour|tun"), false, false, "", {"kour", "tun"}, "kt -"},
      {wrap("th.*ch.*lba"), false, false, "", {"lba"}, "t -"},
      {wrap(""), false, false, "", {}, "*"},
      {"^(ab|ac)d", false, true, "a", {"ab", "ac"}, "a"},
      {"(ab)*c", false, false, "", {"c"}, "*"},  // the repeated group is not looked into
      {"a?bc", false, false, "", {"bc"}, "ab"},
      {"x+y+", false, false, "x", {"x"}, "x"},
      {"a^b", true, false, "", {}, "*"},
      {"[- ]+^x", true, false, "", {}, "*"},
      {"(a|b^)c", false, false, "ac", {"ac"}, "a"},
      {"(a^|b^)c", true, false, "", {}, "*"},
      {"^", false, true, "", {}, "*"},
      {"\\<dog|cat\\>", false, false, "", {"dog", "cat"}, "dc"},
  };
  for (const Case& c : cases) {
    Regexp r(regcomp(c.pattern.c_str()));
    ASSERT_NE(r, nullptr) << c.pattern;
    Prefilter p = derive_prefilter(r.get());
    EXPECT_EQ(p.never, c.never) << c.pattern;
    // Once no match is possible the remaining facts carry no meaning, so they are not compared.
    if (c.never) continue;
    EXPECT_EQ(p.anchored, c.anchored) << c.pattern;
    EXPECT_EQ(p.lead, c.lead) << c.pattern;
    EXPECT_EQ(p.literals, c.literals) << c.pattern;
    if (c.first == "*") {
      EXPECT_FALSE(p.first_known) << c.pattern;
    } else {
      ASSERT_TRUE(p.first_known) << c.pattern;
      std::string got;
      // Starts at 1 because byte 0 ends a C string and cannot begin a match.
      for (int b = 1; b < 256; ++b)
        if (p.first[b]) got += static_cast<char>(b);
      // The loop above collects bytes in ascending order, so the expected set is sorted too: "k -"
      // becomes " -k".
      std::string want = c.first;
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << c.pattern;
    }
  }
  EXPECT_FALSE(derive_prefilter(nullptr).never);
}

TEST(Prefilter, EveryMatchHasTheClaimedFacts) {
  // The fixed seed repeats the same patterns and subjects on each run, so a failure can be
  // reproduced.
  std::mt19937 rng(7177);
  const char pat_chars[] = "ab- ^$.()|*+?[]\\<>";
  const char subj_chars[] = "ab- ";
  int checked = 0;
  for (int i = 0; i < 40000; ++i) {
    // This loop runs down to 0 inclusive and gives 1 to 10 characters; the subject loop stops
    // before 0 and gives 0 to 8, so empty subjects are covered.
    std::string pat;
    for (int k = static_cast<int>(rng() % 10); k >= 0; --k)
      pat += pat_chars[rng() % (sizeof pat_chars - 1)];
    if (rng() % 2) pat = wrap(pat);
    Regexp r(regcomp(pat.c_str()));
    // Random punctuation often makes an invalid pattern, which is skipped.
    if (!r) continue;
    Prefilter p = derive_prefilter(r.get());
    for (int j = 0; j < 12; ++j) {
      std::string subj;
      for (int k = static_cast<int>(rng() % 9); k > 0; --k)
        subj += subj_chars[rng() % (sizeof subj_chars - 1)];
      const char* s = subj.c_str();
      // The facts speak about matches alone, so a subject that does not match proves nothing
      // either way.
      if (regexec(r.get(), s) != 1) continue;
      ++checked;
      // Both bounds point into subj, so they are used before it goes out of scope.
      const char* m = r->startp[0];
      const char* e = r->endp[0];
      const std::string where = "'" + pat + "' on '" + subj + "'";
      ASSERT_FALSE(p.never) << where;
      if (p.anchored) {
        ASSERT_EQ(m, s) << where;
      }
      ASSERT_EQ(std::strncmp(m, p.lead.c_str(), p.lead.size()), 0) << where << " lead " << p.lead;
      if (!p.literals.empty()) {
        bool held = false;
        std::string span(m, e);
        for (const std::string& l : p.literals) held = held || span.find(l) != std::string::npos;
        ASSERT_TRUE(held) << where;
      }
      if (p.first_known) {
        ASSERT_LT(m, e) << where;  // a match that may be empty has no first byte
        ASSERT_TRUE(p.first[static_cast<unsigned char>(*m)]) << where;
      }
    }
  }
  // Keeps the test from passing emptily if too few patterns compile or match.
  EXPECT_GT(checked, 20000);
}

}  // namespace
