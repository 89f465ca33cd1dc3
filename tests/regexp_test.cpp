// The regular-expression engine: compile errors, matches and spans, the byte
// program, the search hints and the bounds on a single match.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../lib/pcgrep/regexp.h"
#include "lexora/regexp.h"

namespace {

using namespace lexora::rx;

struct FreeRegexp {
  void operator()(regexp* r) const { std::free(r); }
};
using Regexp = std::unique_ptr<regexp, FreeRegexp>;

// Collects every text passed to regerror while alive.
class ErrorLog {
 public:
  ErrorLog() {
    texts().clear();
    previous_ = set_regerror_observer([](const char* t) { texts().push_back(t); });
  }
  ~ErrorLog() { set_regerror_observer(previous_); }
  static std::vector<std::string>& texts() {
    static std::vector<std::string> t;
    return t;
  }
  std::string last() const { return texts().empty() ? "" : texts().back(); }

 private:
  regerror_observer previous_;
};

constexpr const char* kDogPattern = "(^dog)|(dog[ ]*$)|([- ]+dog[- ]+)";

struct MatchCase {
  const char* pattern;
  const char* subject;
  bool matches;
  int start;  // span of the whole match, when it matches
  int end;
};

class MatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTable, MatchesWithSpan) {
  const MatchCase& c = GetParam();
  ErrorLog log;
  Regexp r(regcomp(c.pattern));
  ASSERT_NE(r, nullptr) << "pattern " << c.pattern << " error " << log.last();
  EXPECT_EQ(regexec(r.get(), c.subject), c.matches ? 1 : 0)
      << "pattern '" << c.pattern << "' subject '" << c.subject << "'";
  if (c.matches) {
    EXPECT_EQ(r->startp[0] - c.subject, c.start) << c.pattern << " on " << c.subject;
    EXPECT_EQ(r->endp[0] - c.subject, c.end) << c.pattern << " on " << c.subject;
  }
  EXPECT_TRUE(ErrorLog::texts().empty()) << log.last();
}

INSTANTIATE_TEST_SUITE_P(
    Engine, MatchTable,
    ::testing::Values(
        // The grep pattern: start, end, or between blanks and hyphens.
        MatchCase{kDogPattern, "dog", true, 0, 3}, MatchCase{kDogPattern, "dogma", true, 0, 3},
        MatchCase{kDogPattern, "dog days", true, 0, 3},
        MatchCase{kDogPattern, "hot dog", true, 4, 7},
        MatchCase{kDogPattern, "underdog", true, 5, 8},
        MatchCase{kDogPattern, "hot dog  ", true, 3, 9},
        MatchCase{kDogPattern, "top-dog-ish", true, 3, 8},
        MatchCase{kDogPattern, "hotdogs", false, 0, 0},
        MatchCase{kDogPattern, "a dogs", false, 0, 0},
        // Repetition: empty matches, greed, what the sign applies to.
        MatchCase{"a*", "", true, 0, 0}, MatchCase{"a*", "bbb", true, 0, 0},
        MatchCase{"x*", "", true, 0, 0}, MatchCase{"abc*", "ab", true, 0, 2},
        MatchCase{"abc*", "abccc", true, 0, 5}, MatchCase{"abc*", "abcabc", true, 0, 3},
        MatchCase{"(abc)*", "abcabc", true, 0, 6}, MatchCase{"(abc)*d", "abcabd", true, 5, 6},
        MatchCase{"ab+", "abbbc", true, 0, 4}, MatchCase{"ab+", "a", false, 0, 0},
        MatchCase{"(ab)+c", "xababc", true, 1, 6}, MatchCase{"a?b", "b", true, 0, 1},
        MatchCase{"xa?b", "xab", true, 0, 3}, MatchCase{"(ab)?c", "abc", true, 0, 3},
        MatchCase{"(ab)?c", "ac", true, 1, 2}, MatchCase{".*", "abc", true, 0, 3},
        MatchCase{"a*ab", "aaab", true, 0, 4}, MatchCase{"x.*y", "xaybyz", true, 0, 5},
        MatchCase{"a[bc]*c", "abcbcd", true, 0, 5}, MatchCase{"a.+", "a", false, 0, 0},
        MatchCase{"a\\.*", "a...b", true, 0, 4}, MatchCase{"ab\\c*", "abcc", true, 0, 4},
        // Alternatives, also by newline, and the empty alternative.
        MatchCase{"cat|dog", "hotdog", true, 3, 6}, MatchCase{"cat\ndog", "a dog", true, 2, 5},
        MatchCase{"(a|ab)c", "abc", true, 0, 3}, MatchCase{"x(|y)z", "xz", true, 0, 2},
        MatchCase{"|a", "bbb", true, 0, 0},
        // Sets.
        MatchCase{"[]a]", "x]", true, 1, 2}, MatchCase{"[]a]", "xa", true, 1, 2},
        MatchCase{"[]a]", "xb", false, 0, 0}, MatchCase{"[a-]", "x-", true, 1, 2},
        MatchCase{"[-a]", "x-", true, 1, 2}, MatchCase{"[^a-c]", "abcd", true, 3, 4},
        MatchCase{"[^]]", "]]", false, 0, 0}, MatchCase{"[a-c]+", "xbcaz", true, 1, 4},
        MatchCase{"[\\]", "a\\", true, 1, 2}, MatchCase{"[.]", "a", false, 0, 0},
        MatchCase{"[\x80-\xff]", "a\xe9", true, 1, 2},
        // Anchors and word boundaries.
        MatchCase{"^ab", "ab", true, 0, 2}, MatchCase{"^ab", "cab", false, 0, 0},
        MatchCase{"ab$", "abab", true, 2, 4}, MatchCase{"^$", "", true, 0, 0},
        MatchCase{"\\<dog", "dog", true, 0, 3}, MatchCase{"\\<dog", "hot dog", true, 4, 7},
        MatchCase{"\\<dog", "top-dog", true, 4, 7}, MatchCase{"\\<dog", "hotdog", false, 0, 0},
        MatchCase{"\\<dog", "hot_dog", false, 0, 0}, MatchCase{"dog\\>", "dog", true, 0, 3},
        MatchCase{"dog\\>", "dog days", true, 0, 3}, MatchCase{"dog\\>", "dog-ish", true, 0, 3},
        MatchCase{"dog\\>", "dogs", false, 0, 0}, MatchCase{"dog\\>", "dog9", false, 0, 0},
        // Escapes.
        MatchCase{"a\\.b", "a.b", true, 0, 3}, MatchCase{"a\\.b", "axb", false, 0, 0},
        MatchCase{"\\(x\\)", "(x)", true, 0, 3}, MatchCase{"\\*", "a*", true, 1, 2},
        // Nine groups are the most.
        MatchCase{"(((((((((a)))))))))", "ba", true, 1, 2}));

struct ErrorCase {
  const char* pattern;
  const char* text;
};

class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CompileErrors, NullResultAndItsText) {
  ErrorLog log;
  Regexp r(regcomp(GetParam().pattern));
  EXPECT_EQ(r, nullptr) << GetParam().pattern;
  EXPECT_EQ(log.last(), GetParam().text) << GetParam().pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Engine, CompileErrors,
    ::testing::Values(
        ErrorCase{"a**", "nested *?+"}, ErrorCase{"a*?", "nested *?+"},
        ErrorCase{"a+*", "nested *?+"}, ErrorCase{"(ab)*+", "nested *?+"},
        ErrorCase{"*a", "?+* follows nothing"}, ErrorCase{"?", "?+* follows nothing"},
        ErrorCase{"a|+b", "?+* follows nothing"}, ErrorCase{"x(*)", "?+* follows nothing"},
        ErrorCase{"(^)*", "*+ operand could be empty"},
        ErrorCase{"^*", "*+ operand could be empty"}, ErrorCase{"$+", "*+ operand could be empty"},
        ErrorCase{"(a|)*", "*+ operand could be empty"}, ErrorCase{"[z-a]", "invalid [] range"},
        ErrorCase{"[a-c-b]", "invalid [] range"}, ErrorCase{"[a", "unmatched []"},
        ErrorCase{"[]", "unmatched []"}, ErrorCase{"[^", "unmatched []"},
        ErrorCase{"ab\\", "trailing \\"}, ErrorCase{"((((((((((a))))))))))", "too many ()"},
        ErrorCase{"()()()()()()()()()()", "too many ()"}, ErrorCase{"(a", "unmatched ()"},
        ErrorCase{"a)", "unmatched ()"}, ErrorCase{"(a))", "unmatched ()"},
        ErrorCase{"((a)", "unmatched ()"}));

TEST(Engine, NullArgumentsAndCorruptProgram) {
  ErrorLog log;
  EXPECT_EQ(regcomp(nullptr), nullptr);
  EXPECT_EQ(log.last(), "NULL argument");
  Regexp r(regcomp("a"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(regexec(nullptr, "a"), 0);
  EXPECT_EQ(log.last(), "NULL parameter");
  EXPECT_EQ(regexec(r.get(), nullptr), 0);
  EXPECT_EQ(log.last(), "NULL parameter");
  r->program[0] = 'x';
  EXPECT_EQ(regexec(r.get(), "a"), 0);
  EXPECT_EQ(log.last(), "corrupted program");
}

TEST(Engine, DamagedProgramsFailWithTheirText) {
  struct Case {
    const char* pattern;
    int at;  // byte of the program to overwrite
    unsigned char value;
    const char* text;
  };
  // "ab": signature, RX_ALT at 1, RX_LITERAL at 4, RX_SUCCEED at 10.
  // "a*": signature, RX_ALT at 1, RX_REPEAT0 at 4 holding RX_LITERAL at 7.
  const Case cases[] = {
      {"ab", 6, 0, "corrupted pointers"},    // the literal loses its next node
      {"ab", 4, 99, "memory corruption"},    // no such opcode
      {"a*", 7, RX_ALT, "internal foulup"},  // a repeat of a node that is not one character
  };
  for (const Case& c : cases) {
    ErrorLog log;
    Regexp r(regcomp(c.pattern));
    ASSERT_NE(r, nullptr);
    r->program[c.at] = static_cast<char>(c.value);
    (void)regexec(r.get(), "xab");
    EXPECT_EQ(log.last(), c.text) << c.pattern << " byte " << c.at;
  }
}

TEST(Engine, ProgramSizeLimit) {
  ErrorLog log;
  // A literal costs one byte per character plus a few node headers.
  std::string fits(32700, 'a');
  Regexp ok(regcomp(fits.c_str()));
  ASSERT_NE(ok, nullptr) << log.last();
  EXPECT_EQ(regexec(ok.get(), (fits + "b").c_str()), 1);
  std::string big(32800, 'a');
  EXPECT_EQ(regcomp(big.c_str()), nullptr);
  EXPECT_EQ(log.last(), "regexp too big");
}

// Next offset read as the layout defines it, independently of the engine.
int next_of(const char* node) {
  return (static_cast<unsigned char>(node[1]) << 8) | static_cast<unsigned char>(node[2]);
}

TEST(Engine, ByteLayoutOfALiteral) {
  Regexp r(regcomp("ab"));
  ASSERT_NE(r, nullptr);
  const unsigned char expected[] = {156, RX_ALT, 0, 9,          RX_LITERAL, 0, 6,
                                    'a', 'b',    0, RX_SUCCEED, 0,          0};
  EXPECT_EQ(std::memcmp(r->program, expected, sizeof expected), 0);
}

TEST(Engine, LoopLeadsBackwardsWithHighByteFirst) {
  // A group over a long literal, starred: the loop at its end jumps back
  // more than 255 bytes, so both offset bytes are used.
  std::string lit(300, 'x');
  Regexp r(regcomp(("(" + lit + ")*").c_str()));
  ASSERT_NE(r, nullptr);
  const char* top = r->program + 1;
  ASSERT_EQ(op(top), RX_ALT);
  const char* star = top + 3;  // the inserted alternative in front of the group
  ASSERT_EQ(op(star), RX_ALT);
  const char* open = star + 3;
  ASSERT_EQ(op(open), RX_GROUP_OPEN + 1);
  // Walk forward from the group to its close, then to the loop.
  const char* p = open;
  while (op(p) != RX_GROUP_CLOSE + 1) p += next_of(p);
  const char* loop = p + next_of(p);
  ASSERT_EQ(op(loop), RX_LOOP);
  EXPECT_GT(static_cast<unsigned char>(loop[1]), 0);
  EXPECT_EQ(loop - next_of(loop), star);
  EXPECT_EQ(regexec(r.get(), (lit + lit + "y").c_str()), 1);
  EXPECT_EQ(r->endp[0] - r->startp[0], 600);
}

TEST(Engine, SingleCharacterRepeatsUseTheCountingNodes) {
  Regexp star(regcomp("a*"));
  Regexp plus(regcomp("[ab]+"));
  Regexp group(regcomp("(a)*"));
  ASSERT_TRUE(star && plus && group);
  EXPECT_EQ(op(star->program + 4), RX_REPEAT0);
  EXPECT_EQ(op(plus->program + 4), RX_REPEAT1);
  EXPECT_EQ(op(group->program + 4), RX_ALT);
}

struct HintCase {
  const char* pattern;
  char regstart;
  bool reganch;
  const char* regmust;  // null when none
};

TEST(Engine, SearchHints) {
  const HintCase cases[] = {
      {"abc", 'a', false, nullptr},        {"^abc", '\0', true, nullptr},
      {"x*hello", '\0', false, "hello"},   {"a?bc*de", '\0', false, "de"},
      {"x*ab.cd", '\0', false, "cd"},      {"a|b", '\0', false, nullptr},
      {kDogPattern, '\0', false, nullptr}, {"(ab)*cd", '\0', false, "cd"},
  };
  for (const HintCase& c : cases) {
    Regexp r(regcomp(c.pattern));
    ASSERT_NE(r, nullptr) << c.pattern;
    EXPECT_EQ(r->regstart, c.regstart) << c.pattern;
    EXPECT_EQ(r->reganch != 0, c.reganch) << c.pattern;
    if (c.regmust == nullptr) {
      EXPECT_EQ(r->regmust, nullptr) << c.pattern;
    } else {
      ASSERT_NE(r->regmust, nullptr) << c.pattern;
      EXPECT_EQ(std::string(r->regmust, static_cast<size_t>(r->regmlen)), c.regmust) << c.pattern;
    }
  }
  // The hints must not change what matches.
  Regexp must(regcomp("x*hello"));
  EXPECT_EQ(regexec(must.get(), "say hell"), 0);
  const char* said = "say xhello";
  EXPECT_EQ(regexec(must.get(), said), 1);
  EXPECT_EQ(must->startp[0] - said, 4);
  EXPECT_EQ(must->endp[0] - said, 10);
  Regexp anch(regcomp("^b"));
  EXPECT_EQ(regexec(anch.get(), "ab"), 0);
}

TEST(Engine, GroupSpans) {
  const char* s = "xabcd";
  Regexp two(regcomp("(ab)(cd)"));
  ASSERT_EQ(regexec(two.get(), s), 1);
  EXPECT_EQ(two->startp[1] - s, 1);
  EXPECT_EQ(two->endp[1] - s, 3);
  EXPECT_EQ(two->startp[2] - s, 3);
  EXPECT_EQ(two->endp[2] - s, 5);
  EXPECT_EQ(two->startp[3], nullptr);

  // A group that took no part stays null.
  const char* b = "b";
  Regexp alt(regcomp("(a)|b"));
  ASSERT_EQ(regexec(alt.get(), b), 1);
  EXPECT_EQ(alt->startp[1], nullptr);
  EXPECT_EQ(alt->endp[1], nullptr);

  // A group repeated keeps the span of its last iteration.
  const char* ab = "abab";
  Regexp rep(regcomp("(a|b)+"));
  ASSERT_EQ(regexec(rep.get(), ab), 1);
  EXPECT_EQ(rep->endp[0] - ab, 4);
  EXPECT_EQ(rep->startp[1] - ab, 3);
  EXPECT_EQ(rep->endp[1] - ab, 4);

  // Spans are cleared between searches with the same record.
  ASSERT_EQ(regexec(alt.get(), "a"), 1);
  ASSERT_EQ(regexec(alt.get(), b), 1);
  EXPECT_EQ(alt->startp[1], nullptr);
}

TEST(Engine, PathologicalPatternsAreDecidedExactly) {
  // Patterns that take exponential time to backtrack naively, or a recursion
  // per repeated group: each is decided as exhaustive backtracking decides
  // it, with the span of the leftmost match.
  struct Case {
    std::string pattern;
    std::string subject;
    int start;  // -1: no match
    int end;
  };
  const std::string a60(60, 'a'), a40(40, 'a'), huge(200000, 'a');
  const Case cases[] = {
      {"(a|aa)*c", a60 + "bc", 61, 62},  // every a-run fails before the c is reached
      {"^(a|aa)*$", a60 + "b", -1, 0},
      {"^(a|aa)*$", a60, 0, 60},
      {"(a+)+b", a40, -1, 0},
      {"(a+)+b", a40 + "b", 0, 41},
      {"(a|b)*c", huge + "c", 0, 200001},
      {"(a|b)*c", huge, -1, 0},
      {".*.*.*.*.*.*.*.*.*.*.*.*x", "kobalumeta zurin", -1, 0},
      {".*.*.*.*.*.*.*.*.*.*.*.*x", "kobalumeta zurix", 0, 16},
      {"(.*.*.*.*.*.*.*.*e)|(x)", "boring old talk" + std::string(400, ' '), -1, 0},
      {"((a|b|ab)*)*c", "", -1, 0},
  };
  for (const Case& c : cases) {
    ErrorLog log;
    Regexp r(regcomp(c.pattern.c_str()));
    if (c.pattern == "((a|b|ab)*)*c") {  // refused: the inner star can match empty
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr) << c.pattern << " " << log.last();
    const char* s = c.subject.c_str();
    EXPECT_EQ(regexec(r.get(), s), c.start >= 0 ? 1 : 0)
        << c.pattern << " on " << c.subject.size() << " chars";
    if (c.start >= 0) {
      EXPECT_EQ(r->startp[0] - s, c.start) << c.pattern;
      EXPECT_EQ(r->endp[0] - s, c.end) << c.pattern;
    }
    EXPECT_TRUE(log.texts().empty()) << c.pattern << ": " << log.last();
  }
}

TEST(Engine, MemoKeepsTheSpansOfTheFirstMatch) {
  // After a run of a's that fails exponentially often (so the match goes on
  // with the memo of failed branches), the match that follows has the group
  // spans of plain backtracking, as without the run, where no memo is needed.
  Regexp r(regcomp("(a|aa)*b(c|bcd)*(d*)x"));
  ASSERT_NE(r, nullptr);
  for (int pad : {0, 30}) {
    std::string s = std::string(static_cast<size_t>(pad), 'a') + "cabcdx";
    ASSERT_EQ(regexec(r.get(), s.c_str()), 1) << pad;
    // By hand: "a" once, "b", "c" once (then neither c nor bcd), "d", "x".
    const char* m = s.c_str() + pad + 1;
    EXPECT_EQ(r->startp[0], m);
    EXPECT_EQ(r->endp[0], m + 5);
    EXPECT_EQ(r->startp[1], m);
    EXPECT_EQ(r->endp[1], m + 1);
    EXPECT_EQ(r->startp[2], m + 2);
    EXPECT_EQ(r->endp[2], m + 3);
    EXPECT_EQ(r->startp[3], m + 3);
    EXPECT_EQ(r->endp[3], m + 4);
  }
}

TEST(Engine, NeverReadsPastTheSubject) {
  // Patterns that look past the end of short subjects; the sanitizer build
  // catches any overrun.
  const char* patterns[] = {"abc", "a.c", "[a-c]*d", "ab+c", "\\<a\\>", "(a|b)$", "a.*z", ".+."};
  const char* subjects[] = {"", "a", "ab", "abc", "b"};
  for (const char* p : patterns) {
    Regexp r(regcomp(p));
    ASSERT_NE(r, nullptr) << p;
    for (const char* s : subjects) {
      std::unique_ptr<char[]> exact(new char[std::strlen(s) + 1]);
      std::strcpy(exact.get(), s);
      (void)regexec(r.get(), exact.get());
    }
  }
}

TEST(Engine, SkippingStartPositionsChangesNoResult) {
  // Random patterns and subjects: the matcher that skips start positions
  // which cannot begin a match agrees with the one that tries them all.
  std::mt19937 rng(4242);
  const char pat_chars[] = "ab- ^$.()|*+?[]\\<>";
  const char subj_chars[] = "ab- _";
  int compiled = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string pat;
    for (int k = static_cast<int>(rng() % 8); k >= 0; --k)
      pat += pat_chars[rng() % (sizeof pat_chars - 1)];
    Regexp r(regcomp(pat.c_str()));
    if (!r) continue;
    ++compiled;
    for (int j = 0; j < 8; ++j) {
      std::string subj;
      for (int k = static_cast<int>(rng() % 10); k > 0; --k)
        subj += subj_chars[rng() % (sizeof subj_chars - 1)];
      int16_t every = regexec_every_position(r.get(), subj.c_str());
      const char* s0 = r->startp[0];
      const char* e0 = r->endp[0];
      ASSERT_EQ(regexec(r.get(), subj.c_str()), every) << "'" << pat << "' on '" << subj << "'";
      if (every) {
        EXPECT_EQ(r->startp[0], s0) << "'" << pat << "' on '" << subj << "'";
        EXPECT_EQ(r->endp[0], e0) << "'" << pat << "' on '" << subj << "'";
      }
    }
  }
  EXPECT_GT(compiled, 5000);
}

TEST(Engine, OddPatternsNeverCrash) {
  // Every short pattern over the engine's special characters compiles, or
  // fails with a message of its own; a compiled one runs on a few subjects
  // and a match it reports lies inside the subject.
  const char alphabet[] = "a()[]|*+?^$.\\-<>\n";
  const size_t n = sizeof alphabet - 1;
  const char* subjects[] = {"", "a", "a-a", "((a))", "[]"};
  std::string pat;
  int compiled = 0, refused = 0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      for (size_t k = 0; k < n; ++k) {
        pat = {alphabet[i], alphabet[j], alphabet[k]};
        ErrorLog log;
        Regexp r(regcomp(pat.c_str()));
        if (!r) {
          ++refused;
          EXPECT_NE(log.last(), "") << "'" << pat << "' refused without a message";
          continue;
        }
        ++compiled;
        for (const char* s : subjects) {
          const int16_t found = regexec(r.get(), s);
          ASSERT_TRUE(found == 0 || found == 1) << "'" << pat << "' on '" << s << "'";
          if (found == 0) continue;
          const char* end = s + std::strlen(s);
          EXPECT_TRUE(r->startp[0] >= s && r->startp[0] <= r->endp[0] && r->endp[0] <= end)
              << "'" << pat << "' on '" << s << "'";
        }
      }
  // Both kinds occur: the table above reaches the compiler's errors.
  EXPECT_GT(compiled, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
