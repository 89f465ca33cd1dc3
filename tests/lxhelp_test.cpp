// Help texts: the line form of every text, the shared texts and paragraphs,
// and the opening, definition and closing paragraphs of each entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexora/lexora.h"

namespace {

// Checks the help texts, reached as helptext[pos][j], from several sides: the shape of the tables,
// the line form of each text, which texts are shared, and the wording. An Entry names one text;
// all_entries walks the tables by lxhelp_counts, and help turns an entry into a string. The
// wording tests either compare a text with a literal or split it with paragraphs and look for the
// paragraph constants below. The tests only read the tables, so they can run in any order.
struct Entry {
  int pos;
  int j;
};

// Copies the text into a string, so later comparisons look at characters and not at pointers. The
// table slot must not be null, as a std::string can't be built from a null pointer.
std::string help(Entry e) { return helptext[e.pos][e.j]; }

std::string name(Entry e) { return std::string(partnames[e.pos]) + " " + std::to_string(e.j); }

// Walks by part of speech, then by number, with the bounds taken from lxhelp_counts. With the
// counts 14, 9, 5 and 4 checked below this gives 32 entries. Slot 0 is skipped because it has no
// texts.
std::vector<Entry> all_entries() {
  std::vector<Entry> all;
  for (int pos = NOUN; pos <= ADV; ++pos)
    for (int j = 0; j < lxhelp_counts[pos]; ++j) all.push_back({pos, j});
  return all;
}

// Paragraphs of a text, each with its final line feed.
std::vector<std::string> paragraphs(const std::string& text) {
  // Splits at empty lines. "a\n\nb\n" has its gap at 1, so the first piece is "a\n", start moves
  // to 3, and the rest, "b\n", becomes the last piece. An empty text gives no paragraphs at all.
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t gap = text.find("\n\n", start);
    if (gap == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    // The length gap + 1 - start keeps the first of the two line feeds with the paragraph; start
    // then skips both, so the empty line itself belongs to no piece.
    out.push_back(text.substr(start, gap + 1 - start));
    start = gap + 2;
  }
  return out;
}

// These constants are compared with whole paragraphs, character by character. The blanks before
// the line feeds, the doubled blanks between sentences and the place of each line break are
// therefore part of the expected value.
const std::string kHypernym =
    "Hypernym is the generic term used to designate a whole class of \n"
    "specific instances.  Y is a hypernym of X if X is a (kind of) Y. \n";
// The last line ends in two blanks before its line feed, unlike the first line, which ends in one.
const std::string kHyponym =
    "Hyponym is the generic term used to designate a member of a class. \n"
    "X is a hyponym of Y if X is a (kind of) Y.  \n";
const std::string kMeronym =
    "A meronym is the name of a constituent part, the substance of, or a \n"
    "member of something.  X is a meronym of Y if X is a part of Y. \n";
const std::string kHolonym =
    "A holonym is the name of the whole of which the `meronym' names a part. \n"
    "Y is a holonym of X if X is a part of Y. \n";
// Differs from kHolonym only in the quotes around meronym: two apostrophes here, a grave accent
// and an apostrophe there. The two must stay apart, since the last test of this file tells texts
// by them.
const std::string kHolonymApostrophes =
    "A holonym is the name of the whole of which the 'meronym' names a part. \n"
    "Y is a holonym of X if X is a part of Y. \n";
const std::string kTroponym =
    "A troponym is a verb expressing a specific manner elaboration of another \n"
    "verb.  X is a troponym of Y if to X is to Y in some manner. \n";
const std::string kAntonym =
    "Direct antonyms are a pair of words between which there is an \n"
    "associative bond built up by co-occurrences. \n";
const std::string kHead =
    "A head synset contains at least one word which has a `direct antonym' \n"
    "in another head synset of the same cluster. \n";
const std::string kSatellite =
    "A satellite synset represents a concept that is similar in meaning to \n"
    "the concept represented by its head synset. \n";
const std::string kAdjMarkers =
    "Direct antonyms are printed in parentheses following the adjective. \n"
    "The position of an adjective in relation to the noun may be restricted \n"
    "to the prenominal, postnominal or predicative position.  Where present \n"
    "these restrictions are noted in parentheses. \n";
const std::string kHypernymMark = "Hypernym synsets are preceded by \"=>\". \n";
const std::string kTroponymMark = "Troponym synsets are preceded by \"=>\". \n";
// A single paragraph of two lines; it has no empty line inside, so paragraphs returns it in one
// piece.
const std::string kHyponymTreeMark =
    "Hyponym synsets are preceded by \"=>\", and are indented from the left \n"
    "according to their level in the hierarchy. \n";
// Has no blank before its line feed, unlike the other constants.
const std::string kCoordinate = "Coordinate words are words that have the same hypernym.\n";

TEST(HelpTables, CountsAndLayout) {
  // Slot 0 is a null pointer with a count of 0, so the part of speech constants can index both
  // tables directly, without subtracting one.
  EXPECT_EQ(helptext[0], nullptr);
  const int expected[5] = {0, 14, 9, 5, 4};
  for (int pos = 0; pos < 5; ++pos) EXPECT_EQ(lxhelp_counts[pos], expected[pos]) << pos;
  // Compares addresses: the table must point to the named arrays themselves, and an equal copy
  // would not pass.
  EXPECT_EQ(helptext[NOUN], nounhelps);
  EXPECT_EQ(helptext[VERB], verbhelps);
  EXPECT_EQ(helptext[ADJ], adjhelps);
  EXPECT_EQ(helptext[ADV], advhelps);
}

TEST(HelpTables, EveryTextHasTheLineForm) {
  for (Entry e : all_entries()) {
    SCOPED_TRACE(name(e));
    // Stops the test here on a null slot, because help on the next line would build a string from
    // it.
    ASSERT_NE(helptext[e.pos][e.j], nullptr);
    const std::string t = help(e);
    // The checks of back and front below need at least one character, so an empty text ends the
    // test.
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), '\n');
    EXPECT_NE(t.front(), '\n') << "starts with an empty line";
    EXPECT_EQ(t.find("\n\n\n"), std::string::npos) << "two empty lines in a row";
    // The size is tested first because size() - 2 would wrap around for a text of one character.
    EXPECT_FALSE(t.size() >= 2 && t.substr(t.size() - 2) == "\n\n") << "empty line at the end";
    EXPECT_EQ(t.find('\r'), std::string::npos);
    EXPECT_EQ(t.find('\t'), std::string::npos);
    size_t start = 0;
    while (start < t.size()) {
      size_t nl = t.find('\n', start);
      std::string line = t.substr(start, nl - start);
      // The line feed is not counted, but blanks at the end of a line are, so a line may hold 75
      // characters including them.
      EXPECT_LE(line.size(), 75u) << "line: " << line;
      if (!line.empty()) {
        // Blanks at the end of a line are allowed, at its start not. A line made only of blanks
        // fails too, so the lines that part paragraphs must be really empty; paragraphs depends on
        // that to find them.
        EXPECT_NE(line.front(), ' ') << "line: " << line;
      }
      start = nl + 1;
    }
  }
}

TEST(HelpTables, SharedTextsAreIdentical) {
  // Each group lists the entries that must hold the same text, and its first entry is the one the
  // others are compared with. Adjectives are missing from the antonym group because entry 1 of ADJ
  // has a text of its own. An entry stands in at most one group.
  const std::vector<std::vector<Entry>> groups = {
      {{NOUN, 12}, {VERB, 7}, {ADJ, 3}, {ADV, 2}},  // familiarity
      {{NOUN, 13}, {VERB, 8}, {ADJ, 4}, {ADV, 3}},  // grep
      {{NOUN, 2}, {VERB, 1}, {ADV, 1}},             // antonyms
  };
  for (const auto& group : groups)
    for (Entry e : group) EXPECT_EQ(help(e), help(group.front())) << name(e);
  // Nothing else repeats a whole text.
  const auto all = all_entries();
  // Starting b at a + 1 takes each pair once and never compares an entry with itself; 32 entries
  // give 496 pairs.
  for (size_t a = 0; a < all.size(); ++a)
    for (size_t b = a + 1; b < all.size(); ++b) {
      bool shared = false;
      for (const auto& group : groups) {
        // Both flags are reset for each group, so a pair is excused only when one group holds both
        // entries. NOUN 12 and NOUN 13 are in different groups and must still differ.
        bool ina = false, inb = false;
        for (Entry e : group) {
          ina |= e.pos == all[a].pos && e.j == all[a].j;
          inb |= e.pos == all[b].pos && e.j == all[b].j;
        }
        shared |= ina && inb;
      }
      if (!shared) {
        EXPECT_NE(help(all[a]), help(all[b])) << name(all[a]) << " / " << name(all[b]);
      }
    }
}

TEST(HelpTables, TextsQuotedInFull) {
  // Texts expected character for character, with their spelling and blanks as they stand. NOUN 2,
  // 12 and 13 also stand for the other entries of their groups in SharedTextsAreIdentical, so a
  // change to one of them has to be made in every table that shares it.
  const struct {
    Entry e;
    std::string text;
  } cases[] = {
      {{NOUN, 2},
       "Display synsets containing `direct anotnyms' of the search string.  \n\n"
       "Direct antonyms are a pair of words between which there is an \n"
       "associative bond built up by co-occurrences. \n\n"
       "Antonym synsets are preceded by \"=>\". \n"},
      {{NOUN, 5},
       "Display immediate `hyponyms' (subordinates) for the search string. \n\n"
       "Hyponym is the generic term used to designate a member of a class. \n"
       "X is a hyponym of Y if X is a (kind of) Y.  \n\n"
       "Hyponym synsets are preceded by \"=>\". \n"},
      {{NOUN, 11}, "Display adjectives for which search string is an attribute. \n"},
      {{ADJ, 2}, "Display nouns which are attributes of search string. \n"},
      {{NOUN, 12},
       "Display familiarity and polysemy information for the search string. \n"
       "The polysemy count is obtained from a dictionary, and does not \n"
       "necessarily represent the number of senses represented in Lexora. \n"},
      {{NOUN, 13},
       "Print all strings in the database which contain the search string \n"
       "as an individual word, or as the first or last string in a word or \n"
       "collocation. \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(help(c.e), c.text) << name(c.e);
}

TEST(HelpTables, OpeningLines) {
  // Each expected text ends with a line feed, so whole lines are compared, including the blanks at
  // their end. NOUN 0 and NOUN 1 share their first line and differ in the second, which is why two
  // lines are given for them.
  const struct {
    Entry e;
    std::string first;
  } cases[] = {
      {{NOUN, 0},
       "Display synonyms and immediate `hypernyms' of synsets containing \n"
       "the search string.  Synsets are ordered by frequency of occurrence.  \n"},
      {{NOUN, 1},
       "Display synonyms and immediate `hypernyms' of synsets containing \n"
       "the search string.  Synsets are grouped by similarity of meaning. \n"},
      {{NOUN, 3}, "Display the coordinates (sisters) of the search string.  This search \n"},
      {{NOUN, 4}, "Recursively display `hypernym' (superordinate) tree for the search \n"},
      {{NOUN, 6}, "Display `hyponym' (subordinate) tree for the search string.  This is \n"},
      {{NOUN, 7}, "Display all `holonyms' of the search string. \n"},
      {{NOUN, 8}, "Display `holonyms' for search string tree.  This is a recursive search \n"},
      {{NOUN, 9}, "Display all `meronyms' of the search string.  \n"},
      {{NOUN, 10}, "Display `meronyms' for search string tree.  This is a recursive search \n"},
      {{VERB, 0}, "Display synonyms and immediate `troponyms' of synsets containing \n"},
      {{VERB, 2}, "Recursively display `hypernym' tree for the search string.  For verbs,\n"},
      {{VERB, 3}, "Display `hyponym' tree for the search string.  This is \n"},
      {{VERB, 4}, "Recursively display `entailment' relations of the search string.  \n"},
      {{VERB, 5}, "Recursively display `cause to' relations of the search string. \n"},
      {{VERB, 6}, "Display applicable verb sentence `frames' for the search string. \n"},
      {{ADJ, 0}, "Display synonyms and synsets related to synsets containing \n"},
      {{ADJ, 1}, "Display synsets containing antonyms of the search string. If the \n"},
      {{ADV, 0}, "Display synonyms and synsets related to synsets containing \n"},
  };
  // substr cuts at the end of the text, so a help text shorter than the expected lines fails the
  // comparison and does not throw.
  for (const auto& c : cases) EXPECT_EQ(help(c.e).substr(0, c.first.size()), c.first) << name(c.e);
}

// The definition and marker paragraphs of each entry, in their order, the
// opening paragraph first (not compared) and the listed last one closing it.
TEST(HelpTables, ParagraphsInOrder) {
  const struct {
    Entry e;
    std::vector<std::string> middle;  // paragraphs after the opening one
    bool ends_with_last;              // the last listed paragraph closes the text
  } cases[] = {
      {{NOUN, 0}, {kHypernym, kHypernymMark}, true},
      {{NOUN, 1}, {kHypernym, kHypernymMark}, true},
      {{NOUN, 3}, {kHypernym, kHyponym, kCoordinate}, false},
      {{NOUN, 4}, {kHypernym}, false},
      {{NOUN, 6}, {kHyponym, kHyponymTreeMark}, true},
      {{NOUN, 7}, {kHolonymApostrophes, kMeronym}, false},
      {{NOUN, 8}, {kHolonym, kMeronym}, false},
      {{NOUN, 9}, {kMeronym, kHolonym}, false},
      {{NOUN, 10}, {kMeronym, kHolonym, kHypernym}, false},
      {{VERB, 0}, {kTroponym, kTroponymMark}, true},
      {{VERB, 2}, {kTroponym, kTroponymMark}, false},
      {{VERB, 3}, {kHyponymTreeMark}, true},
      {{ADJ, 0}, {kHead, kSatellite, kAntonym, kAdjMarkers}, false},
      {{ADJ, 1}, {kHead, kSatellite, kAntonym, kAdjMarkers}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(name(c.e));
    const auto paras = paragraphs(help(c.e));
    // Index 0 is the opening paragraph, so the search begins at 1.
    size_t at = 1;
    // The search only moves forward, so the listed paragraphs must appear in the listed order.
    // Paragraphs that are not listed may stand between them and are passed over without an error.
    for (const std::string& want : c.middle) {
      while (at < paras.size() && paras[at] != want) ++at;
      // Ends the test at the first paragraph not found: at would already be at the end, and the
      // rest of the list could not be found either.
      ASSERT_LT(at, paras.size()) << "missing or out of order: " << want;
      // Steps past the match, so one paragraph can't serve two expectations. After the loop, at is
      // the index following the last match.
      ++at;
    }
    // For a text of three paragraphs whose last two are listed, at ends as 3, the size, and
    // nothing follows. With the flag false at least one more paragraph must follow; for entries
    // such as NOUN 3 and VERB 2 its content is checked in ClosingMarkerParagraphs.
    if (c.ends_with_last)
      EXPECT_EQ(at, paras.size());
    else
      EXPECT_LT(at, paras.size()) << "no closing paragraph after the definitions";
  }
}

TEST(HelpTables, ClosingMarkerParagraphs) {
  // Only texts that must occur somewhere in the last paragraph are listed; their order and the
  // words around them are left free.
  const struct {
    Entry e;
    std::vector<std::string> needles;  // texts the closing paragraph names
  } cases[] = {
      {{NOUN, 3}, {"\"->\"", "\"=>\""}},
      {{NOUN, 4}, {"\"=>\"", "indented", "level"}},
      {{NOUN, 7}, {"\"MEMBER OF\"", "\"PART OF\"", "\"SUBSTANCE OF\""}},
      {{NOUN, 8}, {"\"MEMBER OF\"", "\"PART OF\"", "\"SUBSTANCE OF\"", "indented"}},
      {{NOUN, 9}, {"\"HAS MEMBER\"", "\"HAS PART\"", "\"HAS SUBSTANCE\""}},
      {{NOUN, 10}, {"\"HAS MEMBER\"", "\"HAS PART\"", "\"HAS SUBSTANCE\"", "indented"}},
      {{VERB, 2}, {"\"=>\"", "indented"}},
      {{VERB, 4}, {"\"=>\"", "indented"}},
      {{VERB, 5}, {"\"=>\"", "indented"}},
      {{VERB, 6}, {"\"*>\"", "\"=>\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(name(c.e));
    const auto paras = paragraphs(help(c.e));
    // A copy, since paras is const and the line feeds are replaced below. The entry's text must
    // not be empty, as back needs at least one paragraph.
    std::string last = paras.back();
    // A marker text may wrap onto the next line; compare without line feeds.
    for (char& ch : last)
      if (ch == '\n') ch = ' ';
    // A marker that wraps is found only if the line feed is all that parts its words: a blank
    // before the line feed would leave two blanks after the replacement.
    for (const std::string& n : c.needles) EXPECT_NE(last.find(n), std::string::npos) << n;
  }
}

TEST(HelpTables, GraveQuotingOnlyWhereWanted) {
  // The all-holonyms text alone quotes the holonym definition with two
  // apostrophes; every other holonym definition uses the grave accent.
  for (Entry e : all_entries()) {
    const std::string t = help(e);
    bool apostrophes = t.find(kHolonymApostrophes) != std::string::npos;
    // Works both ways: the paragraph has to be present in NOUN 7 and absent from every other
    // entry.
    EXPECT_EQ(apostrophes, e.pos == NOUN && e.j == 7) << name(e);
  }
}

}  // namespace
