// The grep over the sample database agrees with the system's POSIX extended
// regular expressions: random patterns of the engine's whole syntax, wrapped
// as the grep wraps a search string, list the same lemmas in the same order
// through the engine alone and through the index scan with its prefilters.
//
// Constructs left out of the random patterns, where the engine's syntax and
// ERE part: '{' '}' (literal here, intervals there), a backslash before a
// letter or digit (literal here, back-references and classes there), '\>'
// (here: the current character is not a word character; there: a word ends
// between two characters), '\<' (the same meaning in both, but the system's
// matcher was seen to get it wrong inside optional and repeated groups, e.g.
// "^(([^-]*\<l)+)?" fails on "lifeline"; the engine's own tests cover it),
// anchors inside the pattern's own groups (the same meaning, but there
// "^(.*g|d|^-)+" fails on "dog"), newlines (alternatives here, literal there),
// "[:" inside brackets (character classes there) and repetition signs after
// anchors or '\<' (refused here). Patterns the engine refuses are skipped;
// none of the generated ones should be refused by the system.
#include <gtest/gtest.h>
#include <regex.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../lib/pcgrep/lxgrep_scan.h"
#include "lexora/lxgrep.h"
#include "lexora/regexp.h"
#include "support/test_support.h"

namespace {

struct FreeRegexp {
  void operator()(regexp* r) const { std::free(r); }
};
using Regexp = std::unique_ptr<regexp, FreeRegexp>;

std::string wrap(const std::string& p) {
  return "(^" + p + ")|(" + p + "[ ]*$)|([- ]+" + p + "[- ]+)";
}

struct Index {
  std::string path;
  std::vector<std::string> lemmas;  // first fields, blanks for underscores
};

std::vector<Index> sample_indexes() {
  std::vector<Index> out;
  for (const char* name : {"noun.idx", "verb.idx", "adj.idx", "adv.idx"}) {
    Index idx;
    idx.path = std::string(testing_support::sample_dict()) + "/" + name;
    std::ifstream in(idx.path);
    std::string line;
    while (std::getline(in, line)) {
      EXPECT_LT(line.size(), 511u) << "a sample line is read in pieces: " << idx.path;
      std::string field = line.substr(0, line.find(' '));
      for (char& c : field)
        if (c == '_') c = ' ';
      idx.lemmas.push_back(field);
    }
    EXPECT_GT(idx.lemmas.size(), 10u) << idx.path;
    out.push_back(std::move(idx));
  }
  return out;
}

std::vector<std::string> scan_file(const std::string& pattern, const std::string& path) {
  std::vector<std::string> got;
  FILE* fp = std::fopen(path.c_str(), "r");
  EXPECT_NE(fp, nullptr) << path;
  if (fp == nullptr) return got;
  lexora::grep::scan(pattern.c_str(), fp,
                     [&got](const char* f, size_t n) { got.emplace_back(f, n); });
  std::fclose(fp);
  return got;
}

// A random pattern over the engine's syntax, shaped to meet the lemmas:
// letters they are made of, classes, chains of repetitions, groups with
// alternatives (at most two, so that the wrapped pattern has nine), escapes,
// anchors outside those groups.
class PatternMaker {
 public:
  explicit PatternMaker(unsigned seed) : rng_(seed) {}

  std::string make() {
    groups_ = 0;
    return sequence(0);
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::string sequence(int depth) {
    std::string s;
    for (int n = 1 + pick(4); n > 0; --n) s += piece(depth);
    return s;
  }

  std::string piece(int depth) {
    bool zero_width = false;
    std::string a = atom(depth, zero_width);
    if (zero_width) return a;
    switch (pick(6)) {
      case 0:
      case 1:
        return a + "*";
      case 2:
        return a + "+";
      case 3:
        return a + "?";
      default:
        return a;
    }
  }

  std::string atom(int depth, bool& zero_width) {
    static const char* const sets[] = {"[aeiou]", "[^ ]", "[a-m]", "[- ]",  "[^aeiou -]",
                                       "[]a]",    "[a-]", "[^-]",  "[rst]", "[n-z]"};
    static const char letters[] = "aeiourstlnghcdm -";
    int k = pick(20);
    if (k < 7) return std::string(1, letters[pick(sizeof letters - 1)]);
    if (k < 10) return ".";
    if (k < 13) return sets[pick(sizeof sets / sizeof sets[0])];
    if (k < 16 && depth < 2 && groups_ < 2) {
      ++groups_;
      std::string g = "(" + sequence(depth + 1);
      for (int alts = pick(3); alts > 0; --alts) g += "|" + sequence(depth + 1);
      return g + ")";
    }
    if (k < 17 || depth > 0)
      return pick(2) ? "\\."
                     : std::string(1, letters[pick(sizeof letters - 1)]) +
                           letters[pick(sizeof letters - 1)];
    zero_width = true;
    if (k < 19) return "^";
    return "$";
  }

  std::mt19937 rng_;
  int groups_ = 0;
};

TEST(GrepAgainstPosix, RandomPatternsOverTheSampleLemmas) {
  const std::vector<Index> indexes = sample_indexes();
  PatternMaker maker(20261220);
  int compared = 0, matched_some = 0;
  for (int i = 0; i < 800; ++i) {
    const std::string p = maker.make();
    const std::string wrapped = wrap(p);
    Regexp ours(regcomp(wrapped.c_str()));
    if (!ours) continue;  // refused by the engine (a star on what can be empty ...)
    regex_t theirs;
    ASSERT_EQ(regcomp(&theirs, wrapped.c_str(), REG_EXTENDED), 0) << wrapped;
    regmatch_t spans[10];
    ++compared;
    for (const Index& idx : indexes) {
      std::vector<std::string> expected;
      for (const std::string& lemma : idx.lemmas) {
        bool posix = regexec(&theirs, lemma.c_str(), 10, spans, 0) == 0;
        ASSERT_EQ(regexec(ours.get(), lemma.c_str()) == 1, posix)
            << "pattern '" << p << "' on '" << lemma << "'";
        if (posix) expected.push_back(lemma);
      }
      if (!expected.empty()) ++matched_some;
      ASSERT_EQ(scan_file(p, idx.path), expected) << "pattern '" << p << "' over " << idx.path;
    }
    regfree(&theirs);
  }
  // Most patterns compile, and many list something: the comparison means
  // something.
  EXPECT_GT(compared, 600);
  EXPECT_GT(matched_some, 1200);
}

TEST(GrepAgainstPosix, LongSubjects) {
  // Subjects of a few hundred characters, so that matching backtracks through
  // many choice points and group marks (beyond what the matcher keeps on the
  // machine stack): the same verdict and the same leftmost start as POSIX.
  PatternMaker maker(4711);
  std::mt19937 rng(99);
  const char letters[] = "aeiourstlnghcdm -";
  int compared = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string p = maker.make();
    Regexp ours(regcomp(p.c_str()));
    if (!ours) continue;
    regex_t theirs;
    ASSERT_EQ(regcomp(&theirs, p.c_str(), REG_EXTENDED), 0) << p;
    regmatch_t spans[10];
    for (int j = 0; j < 6; ++j) {
      std::string subj;
      for (int k = 100 + static_cast<int>(rng() % 300); k > 0; --k)
        subj += letters[rng() % (sizeof letters - 1)];
      bool posix = regexec(&theirs, subj.c_str(), 10, spans, 0) == 0;
      ASSERT_EQ(regexec(ours.get(), subj.c_str()) == 1, posix)
          << "pattern '" << p << "' on '" << subj << "'";
      if (posix) {
        ASSERT_EQ(ours->startp[0] - subj.c_str(), spans[0].rm_so)
            << "pattern '" << p << "' on '" << subj << "'";
      }
      ++compared;
    }
    regfree(&theirs);
  }
  EXPECT_GT(compared, 1000);
}

TEST(GrepAgainstPosix, LemmasThatMustBeListed) {
  // Nested repetitions over long lemmas: each of these needs far more
  // backtracking than ordinary patterns before it is found.
  struct Case {
    const char* pattern;
    std::vector<std::string> lemmas;
  };
  const Case cases[] = {
      {".*.*.*.*e",
       {"belongings", "course of action", "father-in-law", "line of thought", "mother-in-law",
        "professional", "reasoning"}},
      {"[^ ]*[^ ]*[^ ]*s", {"drinking glass"}},
      {".*.*.*.*.*.*.*.*.*.*.*.*g", {"line of thought", "reasoning", "belongings"}},
      {"(.|..)*(.|..)*w", {"father-in-law", "mother-in-law"}},
  };
  const std::string noun = std::string(testing_support::sample_dict()) + "/noun.idx";
  for (const Case& c : cases) {
    std::vector<std::string> got = scan_file(c.pattern, noun);
    for (const std::string& lemma : c.lemmas)
      EXPECT_NE(std::find(got.begin(), got.end(), lemma), got.end())
          << c.pattern << " misses " << lemma;
  }
}

}  // namespace
