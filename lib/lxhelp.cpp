// Explanations of the searches, one table per part of speech. Entry j of a
// table explains the search at position j of that part of speech's menu.
//
// Form of every text: lines end with a line feed, paragraphs are separated by
// one empty line, no line is longer than 75 characters, and the text ends
// with a single line feed. The first paragraph says what the search shows,
// the middle ones define its terms, the last names the marker of its results.
#include "lexora/lxhelp.h"

#include <array>
#include <cstddef>

namespace {

// Concatenates string literals at compile time into one terminated array.
template <std::size_t... N>
constexpr auto join(const char (&... parts)[N]) {
  // Each N counts its literal's terminating null, so the sum less the number of parts is the
  // length of the text, and the last 1 is room for a single terminator. For join("ab", "\n") the
  // sizes are 3 and 2, giving 5 - 2 + 1 = 4: a, b, line feed, null. The fold over + has no value
  // for an empty pack, so at least one part is required. The braces matter because before C++20 a
  // constexpr function may not leave a variable uninitialised.
  std::array<char, (N + ...) - sizeof...(N) + 1> out{};
  // The write position is shared by the put calls below; the comma fold runs them left to right,
  // so the parts land in argument order.
  std::size_t at = 0;
  // The parts are arrays of different sizes and so of different types; taking a pointer and a
  // length lets one lambda handle them all.
  auto put = [&](const char* p, std::size_t n) {
    // Stops one short of n to leave out the part's own null. Copied, it would end the text after
    // the first part for a reader that goes by const char*. Testing i + 1 < n also avoids the
    // unsigned wrap that n - 1 would have at n = 0.
    for (std::size_t i = 0; i + 1 < n; ++i) out[at++] = p[i];
  };
  (put(parts, N), ...);
  // By now at is the array's last index, since the copied characters number exactly one less than
  // its size.
  out[at] = '\0';
  return out;
}

// Works only after a part that already ends in a line feed: that one closes the line, this one
// adds the empty line. Put after an unfinished line it would merely end that line.
constexpr char gap[] = "\n";  // the empty line between two paragraphs

// --- definitions shared by several texts ---------------------------------------
constexpr char hypernym_def[] =
    "Hypernym is the generic term used to designate a whole class of \n"
    "specific instances.  Y is a hypernym of X if X is a (kind of) Y. \n";
// The same relation as in hypernym_def, read from the other end, so the two must keep X and Y
// consistent; noun_coordinates prints both.
constexpr char hyponym_def[] =
    "Hyponym is the generic term used to designate a member of a class. \n"
    "X is a hyponym of Y if X is a (kind of) Y.  \n";
// Stands in the four holonym and meronym texts for nouns, so a change of wording here shows in all
// of them.
constexpr char meronym_def[] =
    "A meronym is the name of a constituent part, the substance of, or a \n"
    "member of something.  X is a meronym of Y if X is a part of Y. \n";
// Used by noun_holonym_tree, noun_meronyms and noun_meronym_tree. A change of wording has to be
// repeated in holonym_def_plain_quotes, which noun_holonyms uses.
constexpr char holonym_def[] =
    "A holonym is the name of the whole of which the `meronym' names a part. \n"
    "Y is a holonym of X if X is a part of Y. \n";
// The all-holonyms text quotes the term with apostrophes on both sides.
constexpr char holonym_def_plain_quotes[] =
    "A holonym is the name of the whole of which the 'meronym' names a part. \n"
    "Y is a holonym of X if X is a part of Y. \n";
constexpr char troponym_def[] =
    "A troponym is a verb expressing a specific manner elaboration of another \n"
    "verb.  X is a troponym of Y if to X is to Y in some manner. \n";
// Shared by antonym_help and both adjective texts, so it must read well for any part of speech.
constexpr char antonym_def[] =
    "Direct antonyms are a pair of words between which there is an \n"
    "associative bond built up by co-occurrences. \n";
// Relies on the reader knowing what a cluster and a direct antonym are; adj_similar explains the
// cluster just before it, and both adjective texts place antonym_def after it.
constexpr char head_def[] =
    "A head synset contains at least one word which has a `direct antonym' \n"
    "in another head synset of the same cluster. \n";
constexpr char satellite_def[] =
    "A satellite synset represents a concept that is similar in meaning to \n"
    "the concept represented by its head synset. \n";
constexpr char adj_markers[] =
    "Direct antonyms are printed in parentheses following the adjective. \n"
    "The position of an adjective in relation to the noun may be restricted \n"
    "to the prenominal, postnominal or predicative position.  Where present \n"
    "these restrictions are noted in parentheses. \n";

// Fits only flat lists where "=>" stands before hypernyms. noun_coordinates marks them "->" and
// noun_hypernym_tree also indents, so those two carry their own wording.
constexpr char hypernym_mark[] = "Hypernym synsets are preceded by \"=>\". \n";
constexpr char troponym_mark[] = "Troponym synsets are preceded by \"=>\". \n";
// Serves the recursive hyponym texts of both nouns and verbs, so it must not mention either.
constexpr char hyponym_tree_mark[] =
    "Hyponym synsets are preceded by \"=>\", and are indented from the left \n"
    "according to their level in the hierarchy. \n";

// Stops in mid-sentence: the next part passed to join has to begin with "the search string", and a
// gap must not come between them.
constexpr char synonyms_hypernyms_open[] =
    "Display synonyms and immediate `hypernyms' of synsets containing \n";
// Also an unfinished sentence, completed by the first literal after it in adj_similar and
// adv_synonyms.
constexpr char related_open[] = "Display synonyms and synsets related to synsets containing \n";

// --- texts that stand in several tables ------------------------------------------
constexpr auto antonym_help =
    join("Display synsets containing `direct anotnyms' of the search string.  \n", gap, antonym_def,
         gap, "Antonym synsets are preceded by \"=>\". \n");

// A single paragraph needs no join, so this is a plain array and the tables name it without
// data(). It is the last entry but one in all four tables, followed by grep_help.
constexpr char freq_help[] =
    "Display familiarity and polysemy information for the search string. \n"
    "The polysemy count is obtained from a dictionary, and does not \n"
    "necessarily represent the number of senses represented in Lexora. \n";

constexpr char grep_help[] =
    "Print all strings in the database which contain the search string \n"
    "as an individual word, or as the first or last string in a word or \n"
    "collocation. \n";

// --- nouns ------------------------------------------------------------------------
constexpr auto noun_synonyms =
    join(synonyms_hypernyms_open,
         "the search string.  Synsets are ordered by frequency of occurrence.  \n", gap,
         hypernym_def, gap, hypernym_mark);

// Differs from noun_synonyms only in the sentence on how synsets are arranged; other changes to
// one usually belong in both.
constexpr auto noun_grouped = join(
    synonyms_hypernyms_open, "the search string.  Synsets are grouped by similarity of meaning. \n",
    gap, hypernym_def, gap, hypernym_mark);

// Defines both directions because the search goes up to a hypernym and down again to its hyponyms.
// Here "=>" marks the hyponyms, whereas in noun_synonyms it marks the hypernyms.
constexpr auto noun_coordinates = join(
    "Display the coordinates (sisters) of the search string.  This search \n"
    "prints the immediate hypernym of every synset that holds the search \n"
    "string, followed by all of that hypernym's immediate hyponyms. \n",
    gap, hypernym_def, gap, hyponym_def, gap,
    "Coordinate words are words that have the same hypernym.\n", gap,
    "Hypernym synsets are preceded by \"->\", and their hyponym synsets by \n"
    "\"=>\". \n");

constexpr auto noun_hypernym_tree = join(
    "Recursively display `hypernym' (superordinate) tree for the search \n"
    "string, up to the most general term. \n",
    gap, hypernym_def, gap,
    "Hypernym synsets are preceded by \"=>\", and are indented from the left \n"
    "according to their level in the hierarchy. \n");

// The results are one level deep, so the marker paragraph says nothing of indentation, unlike
// hyponym_tree_mark in the recursive text.
constexpr auto noun_hyponyms =
    join("Display immediate `hyponyms' (subordinates) for the search string. \n", gap, hyponym_def,
         gap, "Hyponym synsets are preceded by \"=>\". \n");

constexpr auto noun_hyponym_tree = join(
    "Display `hyponym' (subordinate) tree for the search string.  This is \n"
    "a recursive search: after the hyponyms of the search string it finds \n"
    "the hyponyms of each of them in turn. \n",
    gap, hyponym_def, gap, hyponym_tree_mark);

constexpr auto noun_holonyms =
    join("Display all `holonyms' of the search string. \n", gap, holonym_def_plain_quotes, gap,
         meronym_def, gap,
         "Each holonym synset is introduced by \"MEMBER OF\", \"PART OF\" or \n"
         "\"SUBSTANCE OF\", according to the kind of whole it names. \n");

// The recursion follows the holonym relation itself, unlike noun_meronym_tree, which climbs
// through hypernyms.
constexpr auto noun_holonym_tree = join(
    "Display `holonyms' for search string tree.  This is a recursive search \n"
    "that prints the holonyms of the search string, then the holonyms of \n"
    "each of those holonyms, and so on. \n",
    gap, holonym_def, gap, meronym_def, gap,
    "Each holonym synset is introduced by \"MEMBER OF\", \"PART OF\" or \n"
    "\"SUBSTANCE OF\", and is indented from the left according to its level \n"
    "in the hierarchy. \n");

constexpr auto noun_meronyms = join(
    "Display all `meronyms' of the search string.  \n", gap, meronym_def, gap, holonym_def, gap,
    "Each meronym synset is introduced by \"HAS MEMBER\", \"HAS PART\" or \n"
    "\"HAS SUBSTANCE\", according to the kind of part it names. \n");

// Needs hypernym_def as a third definition because the levels of this tree come from the hypernyms
// of the search string, with the meronyms of each listed on the way.
constexpr auto noun_meronym_tree = join(
    "Display `meronyms' for search string tree.  This is a recursive search \n"
    "that prints the meronyms of the search string and then those of each \n"
    "of its hypernyms, level by level. \n",
    gap, meronym_def, gap, holonym_def, gap, hypernym_def, gap,
    "Each meronym synset is introduced by \"HAS MEMBER\", \"HAS PART\" or \n"
    "\"HAS SUBSTANCE\", and is indented from the left according to its level \n"
    "in the hierarchy. \n");

// One sentence with no terms to define and no marker, hence a plain array; adj_attributes
// describes the same relation from the adjective's side.
constexpr char noun_attributes[] = "Display adjectives for which search string is an attribute. \n";

// --- verbs ------------------------------------------------------------------------
constexpr auto verb_synonyms = join(
    "Display synonyms and immediate `troponyms' of synsets containing \n"
    "the search string.  Synsets are ordered by frequency of occurrence.  \n",
    gap, troponym_def, gap, troponym_mark);

constexpr auto verb_hypernym_tree = join(
    "Recursively display `hypernym' tree for the search string.  For verbs,\n"
    "the synsets of this tree are called troponyms. \n",
    gap, troponym_def, gap, troponym_mark, gap,
    "Each level of the tree is preceded by \"=>\", and is indented from the \n"
    "left according to its depth in the hierarchy. \n");

// Explains hyponyms as ways of doing something, since the "kind of" wording of hyponym_def is made
// for nouns.
constexpr auto verb_hyponym_tree = join(
    "Display `hyponym' tree for the search string.  This is \n"
    "a recursive search that lists the hyponyms of each hyponym found. \n",
    gap,
    "The hyponyms of a verb are the particular ways to perform the \n"
    "function that the verb names. \n",
    gap, hyponym_tree_mark);

// For example, snoring entails sleeping, because nobody can snore without being asleep.
constexpr auto verb_entailment =
    join("Recursively display `entailment' relations of the search string.  \n", gap,
         "Action X entails action Y when X cannot take place without Y taking \n"
         "place as well, at the same time or before it. \n",
         gap,
         "Entailed synsets are preceded by \"=>\", and are indented from the left \n"
         "according to their level in the hierarchy. \n");

// The direction matters: the synsets shown are the results of the search string's action, not what
// leads to it.
constexpr auto verb_causes =
    join("Recursively display `cause to' relations of the search string. \n", gap,
         "Action X is a cause of action Y when doing X brings Y about. \n", gap,
         "Caused synsets are preceded by \"=>\", and are indented from the left \n"
         "according to their level in the hierarchy. \n");

// Here the two markers tell how widely a frame applies within the synset, not which relation was
// followed.
constexpr auto verb_frames =
    join("Display applicable verb sentence `frames' for the search string. \n", gap,
         "A sentence frame is a pattern of a simple sentence that the verb fits \n"
         "into; \"----\" marks the place of the verb. \n",
         gap,
         "A frame preceded by \"*>\" fits every word of the synset; a frame \n"
         "preceded by \"=>\" fits the search string only. \n");

// --- adjectives ---------------------------------------------------------------------
constexpr auto adj_similar =
    join(related_open,
         "the search string.  A head synset is shown with its satellite \n"
         "synsets, a satellite synset with its head synset, and a pertainym \n"
         "with the word it pertains to. \n",
         gap,
         "A cluster is a pair of head synsets whose words are direct antonyms, \n"
         "each head together with its satellite synsets. \n",
         gap, head_def, gap, satellite_def, gap, antonym_def, gap, adj_markers, gap,
         "A pertainym is a relational adjective: it relates the noun it \n"
         "modifies to another word, usually a noun, and has no antonym. \n",
         gap,
         "Satellite synsets are indented under their head synset and preceded \n"
         "by \"=>\".  When the search string is in a satellite synset, its head \n"
         "synset is printed below the satellite. \n",
         gap,
         "A pertainym sense displays the word it pertains to, with that word's \n"
         "synset. \n");

// Takes the place antonym_help has in the other tables, because an adjective in a satellite synset
// reaches its antonyms indirectly, through its head synset.
constexpr auto adj_antonyms = join(
    "Display synsets containing antonyms of the search string. If the \n"
    "search string is in a satellite synset, its antonyms are found \n"
    "through the satellite's head synset. \n",
    gap, head_def, gap, satellite_def, gap, antonym_def, gap, adj_markers, gap,
    "The head synset of each direct antonym is printed with its similar \n"
    "synsets, which are indented and preceded by \"=>\".  A satellite shows \n"
    "indirect antonyms: those of its head synset. \n");

constexpr char adj_attributes[] = "Display nouns which are attributes of search string. \n";

// --- adverbs ------------------------------------------------------------------------
constexpr auto adv_synonyms =
    join(related_open,
         "the search string.  An adverb derived from an adjective also shows \n"
         "its pertainym. \n",
         gap,
         "An adverb pertainym is the adjective from which the adverb is \n"
         "derived. \n",
         gap,
         "A pertainym sense displays the word the adverb is derived from and \n"
         "that adjective's synset, with its head synset when that synset is a \n"
         "satellite. \n");

}  // namespace

// Order is the contract: nounhelps[4] must explain the search at menu position 4, here the
// hypernym tree. An entry inserted in the middle shifts all later ones. With the size fixed at 14,
// one entry too many fails to compile, but one too few leaves a null at the end. The pointers stay
// valid for the whole run, as the texts have static storage.
const char* const nounhelps[14] = {
    noun_synonyms.data(),
    noun_grouped.data(),
    antonym_help.data(),
    noun_coordinates.data(),
    noun_hypernym_tree.data(),
    noun_hyponyms.data(),
    noun_hyponym_tree.data(),
    noun_holonyms.data(),
    noun_holonym_tree.data(),
    noun_meronyms.data(),
    noun_meronym_tree.data(),
    noun_attributes,
    freq_help,
    grep_help,
};

// The positions differ from the noun table: antonyms are at 1 here and at 2 there, so an index is
// meaningful only together with its part of speech.
const char* const verbhelps[9] = {
    verb_synonyms.data(),
    antonym_help.data(),
    verb_hypernym_tree.data(),
    verb_hyponym_tree.data(),
    verb_entailment.data(),
    verb_causes.data(),
    verb_frames.data(),
    freq_help,
    grep_help,
};

const char* const adjhelps[5] = {
    adj_similar.data(), adj_antonyms.data(), adj_attributes, freq_help, grep_help,
};

// Shares antonym_help, freq_help and grep_help with the noun and verb tables by address; the texts
// exist once.
const char* const advhelps[4] = {
    adv_synonyms.data(),
    antonym_help.data(),
    freq_help,
    grep_help,
};

// Written by hand, so a change to a table's size must be repeated here. Index 0 stands for no part
// of speech; its count of 0 makes a check of j < count reject every position before the null table
// is touched.
const int lxhelp_counts[5] = {0, 14, 9, 5, 4};
// Indexed by part of speech, then by menu position: helptext[2][4] is verb_entailment, and with a
// count of 9 the valid positions for verbs are 0 to 8. The order must match lxhelp_counts.
const char* const* const helptext[5] = {nullptr, nounhelps, verbhelps, adjhelps, advhelps};
