// In-memory lexicon shared by the source parser, the synthetic generator and
// the database writer.
#ifndef LEXORA_TOOLS_LXDB_MODEL_H_
#define LEXORA_TOOLS_LXDB_MODEL_H_

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lexora/format.h"

namespace lxdb {

namespace fmt = lexora::format;

// Where an item came from, for messages ("file:line: ..."); empty for
// generated items.
struct Loc {
  std::string file;
  int line = 0;
};

struct Word {
  std::string text;   // as shown: case kept, blanks as underscores, no marker
  int marker = 0;     // index into adjclass: 0 none, 1 "(p)", 2 "(a)", 3 "(ip)"
  int lexid = -1;     // -1: assigned by the compiler
  int rank = 0;       // explicit sense rank, 0 for none
  std::string lemma;  // lower case, underscores: the index key
};

struct Pointer {
  int type = 0;    // number in ptrtyp
  int target = 0;  // synset number in Lexicon::synsets
  int from = 0;    // source word number, 0 for the whole synset
  int to = 0;      // target word number, 0 for the whole synset
  bool operator==(const Pointer&) const = default;
};

struct Frame {
  int frame = 0;  // number in frametext
  int word = 0;   // word number, 0 for every word
};

struct Synset {
  std::string id;
  int pos = 0;  // NOUN..ADV
  bool satellite = false;
  int head = -1;  // satellites: synset number of the head
  int fnum = 0;   // lexicographer file number
  std::vector<Word> words;
  std::vector<Pointer> ptrs;
  std::vector<Frame> frames;
  std::string gloss;
  Loc loc;
  long offset = 0;  // assigned by the writer
};

struct Exception {
  std::string inflected;
  std::vector<std::string> bases;
  Loc loc;
};

struct SynsetPair {
  int first = 0;
  int second = 0;
  Loc loc;
};

struct Lexicon {
  std::vector<Synset> synsets;                       // data file order within each part of speech
  std::array<std::vector<Exception>, 5> exceptions;  // by part of speech 1..4
  std::vector<SynsetPair> cousin_tops;
  std::vector<SynsetPair> cousin_exc;
};

// Collected problems of one run; each is one "file:line: message" line.
struct Diagnostics {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  void error(const Loc& loc, const std::string& msg);
  void warning(const Loc& loc, const std::string& msg);
};

// Lemma of a word text: A-Z lowered, blanks as underscores, cut at "(".
std::string make_lemma(const std::string& text);

// Type letter of a synset in the data files ("n", "v", "a", "s", "r").
char synset_letter(const Synset& s);

// Inverse pointer type, or 0 when the relation has none.
int inverse_type(int type);

}  // namespace lxdb

#endif  // LEXORA_TOOLS_LXDB_MODEL_H_
