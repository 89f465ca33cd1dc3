// Readable entries of the database: what `Database::Describe`, `SynsetAt`,
// `Suggest` and the JSON documents of the lexora command carry.
#ifndef LEXORA_ENTRY_H_
#define LEXORA_ENTRY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The search types of Database::Search and of the Available mask: pointer
// types (1..18) and searches without a pointer of their own (19..27).
enum : int16_t {
  PTR_ANTONYM = 1,
  PTR_HYPERNYM = 2,
  PTR_HYPONYM = 3,
  PTR_ENTAILS = 4,
  PTR_SIMILAR = 5,
  PTR_MEMBER_OF = 6,
  PTR_SUBSTANCE_OF = 7,
  PTR_PART_OF = 8,
  PTR_HAS_MEMBER = 9,
  PTR_HAS_SUBSTANCE = 10,
  PTR_HAS_PART = 11,
  PTR_ALL_MERONYMS = 12,
  PTR_ALL_HOLONYMS = 13,
  PTR_CAUSES = 14,
  PTR_PARTICIPLE = 15,
  PTR_SEE_ALSO = 16,
  PTR_PERTAINS = 17,
  PTR_ATTRIBUTE = 18,
  SEARCH_SYNONYMS = 19,
  SEARCH_FAMILIARITY = 20,
  SEARCH_FRAMES = 21,
  SEARCH_COORDINATES = 22,
  SEARCH_GROUPED = 23,
  SEARCH_TREE_MERONYMS = 24,
  SEARCH_TREE_HOLONYMS = 25,
  SEARCH_SENTENCES = 26,
  SEARCH_GREP = 27,
};
inline constexpr int MAXSEARCH = 27;  // highest search type number

namespace lexora {

// A word of a synset as printed.
struct WordForm {
  std::string word;    // blanks for underscores, adjective marker cut off
  int lexid = 0;       // lexical id
  std::string marker;  // "a", "p", "ip", or "" for none
};

// A pointer of a synset, named.
struct PointerInfo {
  std::string relation;  // "hypernym", "member_holonym", ... (RelationName)
  std::string symbol;    // the pointer symbol as written
  int pos = 0;           // target part of speech, 1-4
  int32_t offset = 0;    // target synset offset
  int source = 0;        // source word number, 0 for the whole synset
  int target = 0;        // target word number, 0 for the whole synset
};

// A verb frame of a synset.
struct FrameInfo {
  int frame = 0;     // frame number
  int word = 0;      // word number, 0 for every word
  std::string text;  // the frame's sentence pattern
};

// A synset in readable form.
struct SynsetInfo {
  int pos = 0;          // part of speech of the file it was read from, 1-4
  int32_t offset = 0;   // byte offset in its data file
  std::string type;     // synset type letter: n v a s r
  std::string lexfile;  // lexicographer file name
  std::vector<WordForm> words;
  std::optional<std::string> gloss;   // without its enclosing parentheses
  std::vector<PointerInfo> pointers;  // file order, unknown symbols left out
  std::vector<FrameInfo> frames;      // verbs only
};

// One index entry the query reaches, with all its senses.
struct Entry {
  std::string lemma;               // blanks for underscores
  int pos = 0;                     // 1-4
  int sense_count = 0;             // the index line's sense count
  std::vector<SynsetInfo> senses;  // senses[k] is sense k + 1
};

// A lemma near a misspelt word.
struct Suggestion {
  std::string lemma;     // blanks for underscores, lower case
  int distance = 0;      // optimal-string-alignment distance on bytes
  std::vector<int> pos;  // parts of speech holding it, ascending
  int senses = 0;        // senses across those parts of speech
};

// One synset reached by following a relation, with what it leads to in turn.
struct RelationNode {
  SynsetInfo synset;
  std::vector<RelationNode> targets;  // file order of the pointers
  bool cycle = false;                 // already on the path from the sense: not followed again
};

// One sense of an entry and the synsets a relation leads to from it.
struct RelationSense {
  int sense = 0;  // 1-based sense number
  RelationNode root;
};

// The relation tree of one index entry.
struct RelationEntry {
  std::string lemma;  // blanks for underscores
  int pos = 0;        // 1-4
  std::vector<RelationSense> senses;
  bool truncated = false;  // the tree grew too large and was cut short
};

// A synset a full-text search ranked (lexora/fulltext.h).
struct SearchHit {
  int pos = 0;         // 1-4
  int32_t offset = 0;  // byte offset in its data file
  double score = 0;    // BM25
  SynsetInfo synset;   // its words and gloss; pos and offset alone when unreadable
};

// Deepest level a relation tree is followed to.
inline constexpr int kMaxRelationDepth = 20;

// Relation names of pointer types ("antonym", "hypernym", ...); "" when the
// type has no name. RelationType is the inverse, 0 for an unknown name.
const char* RelationName(int ptr_type);
int RelationType(const std::string& name);
// Every relation name, in pointer type order.
std::vector<std::string> RelationNames();

// The parts of speech as the session calls number them.
inline constexpr int kNoun = 1, kVerb = 2, kAdj = 3, kAdv = 4;

// "noun", "verb", "adj", "adv" for 1-4; "" otherwise. PosNumber: the inverse, 0.
const char* PosName(int pos);
int PosNumber(const std::string& name);

// A query as lx converts it: blanks to underscores, A-Z lowered, cut at '('.
std::string QueryLemma(std::string_view word);
// A lemma as shown: underscores to blanks.
std::string ShownLemma(std::string_view lemma);

}  // namespace lexora

#endif  // LEXORA_ENTRY_H_
