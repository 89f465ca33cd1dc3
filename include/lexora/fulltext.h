// Full-text search: ranked search over every synset's words and gloss, to find
// a word from its meaning.
//
// A document is one synset: its words as shown (blanks for underscores,
// adjective markers cut off), in their order, then its gloss (the rest of the
// data line after the separator, examples included). A token is a maximal
// run of ASCII letters, ASCII digits and bytes of 0x80 and above, ASCII
// letters lowered. A token's term is the token when it is a lemma of some
// index file; else the first base form (in the order Database::BaseForms
// gives them) that is a lemma of that part of speech, trying noun, verb,
// adjective and adverb in turn; else the token. Queries and documents are
// reduced alike. Ranking is BM25 (k1 1.2, b 0.75) over the query's distinct
// terms, any of which may match; order by score descending, then part of
// speech (noun, verb, adj, adv), then offset.
//
// The index is built in memory on the first search of a session (once, shared
// by every thread) from the session's data files; it needs nothing but a
// database directory in the format.
#ifndef LEXORA_FULLTEXT_H_
#define LEXORA_FULLTEXT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/database.h"
#include "lexora/entry.h"

namespace lexora {

inline constexpr std::size_t kSearchDefaultLimit = 10;
inline constexpr double kBm25K1 = 1.2;
inline constexpr double kBm25B = 0.75;
// Documents (or postings) a search goes through between two looks at its stop flag.
inline constexpr std::size_t kSearchStopPollEvery = 4096;

// One ranked synset, without its text.
struct FullTextMatch {
  int pos = 0;         // 1-4
  int32_t offset = 0;  // byte offset in the data file of `pos`
  double score = 0;    // BM25, > 0
};

// What one search read: the postings of its terms (within the part of speech
// asked for) and how many of them were scored; the rest were passed over
// because no document they lead to could reach the results.
struct FullTextStats {
  std::size_t terms = 0;     // distinct query terms found in the index
  std::size_t postings = 0;  // postings of those terms
  std::size_t scored = 0;    // postings whose contribution was computed
  bool stopped = false;      // the stop flag ended the search: it found nothing
};

// The size of a session's full-text index (built when not yet built).
struct FullTextIndexInfo {
  std::size_t documents = 0;
  std::size_t terms = 0;      // distinct terms
  std::size_t strings = 0;    // distinct tokens and terms
  std::size_t postings = 0;   // (term, document) pairs
  std::size_t bytes = 0;      // memory the index holds
  double average_length = 0;  // mean tokens per document
};

// The tokens of `text`, in order.
std::vector<std::string> FullTextTokens(std::string_view text);

// The term `token` reduces to on `db`.
std::string FullTextTerm(const Database& db, std::string_view token);

// The best `limit` synsets for `query` (of part of speech `pos` 1-4 only,
// when not 0; the statistics stay those of the whole database). A query
// without tokens, or whose terms occur nowhere, has none. Once `stop` is set
// the search gives up and has none, with stats->stopped (the index a first
// search builds is built whole all the same).
std::vector<FullTextMatch> FullTextMatches(const Database& db, std::string_view query,
                                           std::size_t limit = kSearchDefaultLimit, int pos = 0,
                                           FullTextStats* stats = nullptr,
                                           const std::atomic<bool>* stop = nullptr);

// FullTextMatches with each synset read; a synset that can no longer be read
// keeps its place with its part of speech and offset alone. A search `stop`
// ended has none, and sets *stopped.
std::vector<SearchHit> FullTextSearch(const Database& db, std::string_view query,
                                      std::size_t limit = kSearchDefaultLimit, int pos = 0,
                                      const std::atomic<bool>* stop = nullptr,
                                      bool* stopped = nullptr);

// Builds the index now, if it is not built yet, and gives its size.
FullTextIndexInfo FullTextIndexSize(const Database& db);

}  // namespace lexora

#endif  // LEXORA_FULLTEXT_H_
