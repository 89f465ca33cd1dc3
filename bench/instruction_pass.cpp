// One counted pass of a search over 4,000 shuffled noun lemmas, for counting
// its instructions with callgrind, which a shared machine does not disturb:
//
//   valgrind --tool=callgrind --toggle-collect='*counted_pass*'
//            build/instruction_pass DIR runlx|session|classic
//
// Three passes before the counted one make the tables a file gets once it
// has been searched often, so that the count is that of a warmed session;
// divide the collected total by 4,000.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "index_lemmas.h"
#include "lexora/database.h"
#include "lexora/lexora.h"

int16_t stopsearch() { return 0; }

namespace {

enum class Kind { kRunLx, kSession, kClassic };

// One search of `word`; what it found, so that nothing is left out.
size_t search_once(Kind kind, const lexora::Database& db, const std::string& word) {
  switch (kind) {
    case Kind::kRunLx: return db.RunLx({word, "-synsn"}).out.size();
    case Kind::kSession: return db.Lookup(word, NOUN).has_value() ? 1 : 0;
    case Kind::kClassic: {
      IndexPtr idx = index_lookup(word.c_str(), NOUN);
      free_index(idx);
      return idx != nullptr ? 1 : 0;
    }
  }
  return 0;
}

[[gnu::noinline]] size_t counted_pass(Kind kind, const lexora::Database& db,
                                      const std::vector<std::string>& words) {
  size_t found = 0;
  for (const std::string& w : words) found += search_once(kind, db, w);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: instruction_pass DIR runlx|session|classic\n");
    return 2;
  }
  const std::string mode = argv[2];
  Kind kind;
  if (mode == "runlx") kind = Kind::kRunLx;
  else if (mode == "session") kind = Kind::kSession;
  else if (mode == "classic") kind = Kind::kClassic;
  else {
    std::fprintf(stderr, "instruction_pass: unknown search %s\n", argv[2]);
    return 2;
  }
  std::string error;
  std::unique_ptr<lexora::Database> db = lexora::Database::Open(argv[1], &error);
  if (!db) {
    std::fprintf(stderr, "%s", error.c_str());
    return 1;
  }
  setenv("LXSEARCHDIR", argv[1], 1);
  if (kind == Kind::kClassic && lxinit() != 0) return 1;
  std::vector<std::string> words = lexora::bench::IndexFileLemmas(*db, NOUN);
  std::shuffle(words.begin(), words.end(), std::mt19937(1));
  if (words.size() > 4000) words.resize(4000);
  size_t found = 0;
  for (int warm = 0; warm < 3; ++warm)
    for (const std::string& w : words) found += search_once(kind, *db, w);
  found += counted_pass(kind, *db, words);
  std::printf("%zu words, %zu found\n", words.size(), found);
  return 0;
}
