// One counted pass of a query over shuffled noun lemmas (4,000, or the
// count printed for the slower queries), for counting its instructions with
// callgrind, which a shared machine does not disturb:
//
//   valgrind --tool=callgrind --toggle-collect='*counted_pass*'
//            build/instruction_pass DIR QUERY [threaded]
//
// QUERY is runlx, session, classic, describe, fulltext, similarity,
// mostsimilar, match, suggest or complete. Three passes before the counted
// one make the tables a file gets once it has been searched often, and the
// tables the queries build on first use, so that the count is that of a
// warmed session; divide the collected total by the count printed. With
// `threaded` a thread is started and joined first, so that the allocator and
// the C++ runtime take the paths they take in any program with threads.
// bench/atomic_count.py counts the atomic read-modify-writes of the pass.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "index_lemmas.h"
#include "lexora/database.h"
#include "lexora/fulltext.h"
#include "lexora/lexora.h"
#include "lexora/match.h"
#include "lexora/similarity.h"

int16_t stopsearch() { return 0; }

namespace {

enum class Kind {
  kRunLx,
  kSession,
  kClassic,
  kDescribe,
  kFullText,
  kSimilarity,
  kMostSimilar,
  kMatch,
  kSuggest,
  kComplete
};

struct Mode {
  const char* name;
  Kind kind;
  size_t words;  // lemmas a pass goes through
};

constexpr Mode kModes[] = {
    {"runlx", Kind::kRunLx, 4000},
    {"session", Kind::kSession, 4000},
    {"classic", Kind::kClassic, 4000},
    {"describe", Kind::kDescribe, 4000},
    {"fulltext", Kind::kFullText, 1000},
    {"similarity", Kind::kSimilarity, 4000},
    {"mostsimilar", Kind::kMostSimilar, 1000},
    {"match", Kind::kMatch, 1000},
    {"suggest", Kind::kSuggest, 200},
    {"complete", Kind::kComplete, 1000},
};

// What the queries of one word read besides the word: the word's first noun
// synset, the next word's, and a full-text query of both words.
struct Query {
  std::string word;
  int32_t synset = -1;
  int32_t other = -1;
  std::string text;
};

// One query of `q`; a size of what it found, so that nothing is left out.
size_t search_once(Kind kind, const lexora::Database& db, const lexora::Taxonomy* nouns,
                   const Query& q) {
  const std::string& word = q.word;
  switch (kind) {
    case Kind::kRunLx:
      return db.RunLx({word, "-synsn"}).out.size();
    case Kind::kSession:
      return db.Lookup(word, NOUN).has_value() ? 1 : 0;
    case Kind::kClassic: {
      IndexPtr idx = index_lookup(word.c_str(), NOUN);
      free_index(idx);
      return idx != nullptr ? 1 : 0;
    }
    case Kind::kDescribe:
      return db.Describe(word).size();
    case Kind::kFullText:
      return lexora::FullTextSearch(db, q.text).size();
    case Kind::kSimilarity:
      return lexora::Similarity(db, NOUN, q.synset, NOUN, q.other, lexora::Measure::kWup)
          .has_value();
    case Kind::kMostSimilar:
      return nouns != nullptr ? nouns->MostSimilar(q.synset, lexora::Measure::kWup, 10).size() : 0;
    case Kind::kMatch:
      return db.Match("prefix", word.substr(0, 3), 20).matches.size();
    case Kind::kSuggest:
      return db.Suggest(word.substr(0, word.size() - 1)).size();
    case Kind::kComplete:
      return db.Complete(word.substr(0, 3)).size();
  }
  return 0;
}

[[gnu::noinline]] size_t counted_pass(Kind kind, const lexora::Database& db,
                                      const lexora::Taxonomy* nouns,
                                      const std::vector<Query>& queries) {
  size_t found = 0;
  for (const Query& q : queries) found += search_once(kind, db, nouns, q);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const Mode* mode = nullptr;
  for (const Mode& m : kModes)
    if (argc >= 3 && std::strcmp(argv[2], m.name) == 0) mode = &m;
  const bool threaded = argc == 4 && std::strcmp(argv[3], "threaded") == 0;
  if (argc < 3 || argc > 4 || (argc == 4 && !threaded)) {
    std::fprintf(stderr, "usage: instruction_pass DIR QUERY [threaded]\n");
    return 2;
  }
  if (mode == nullptr) {
    std::fprintf(stderr, "instruction_pass: unknown query %s\n", argv[2]);
    return 2;
  }
  const Kind kind = mode->kind;
  if (threaded) std::thread([] {}).join();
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
  if (words.size() > mode->words) words.resize(mode->words);
  std::vector<Query> queries(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    queries[i].word = words[i];
    if (auto e = db->Lookup(words[i], NOUN); e && !e->offsets.empty())
      queries[i].synset = e->offsets[0];
  }
  for (size_t i = 0; i < queries.size(); ++i) {
    Query& q = queries[i];
    q.other = queries[(i + 1) % queries.size()].synset;
    q.text = q.word + " " + queries[(i + 1) % queries.size()].word;
  }
  const lexora::Taxonomy* nouns = lexora::Taxonomy::Of(*db, NOUN);
  size_t found = 0;
  for (int warm = 0; warm < 3; ++warm)
    for (const Query& q : queries) found += search_once(kind, *db, nouns, q);
  found += counted_pass(kind, *db, nouns, queries);
  std::printf("%zu words, %zu found\n", queries.size(), found);
  return 0;
}
