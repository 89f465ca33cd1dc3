// The hypernym taxonomy of nouns and of verbs and the similarity measures
// over it, on a Database session.
//
// A synset's hypernyms are the targets of its "@" pointers of its own part
// of speech; a virtual root R stands above every synset. d(s, a) is the
// fewest hypernym steps from s up to a; depth(s) = d(s, R) = 1 + the least
// distance to a synset without hypernyms that s reaches (when every chain
// runs into a cycle instead: 1 + the greatest distance to what s reaches).
// Common ancestors of two synsets are those both reach, R included; the
// measures path, lch, wup, res, lin and jcn, the lowest common hypernyms and
// the information content (1 - ln(hyponyms + 1) / ln(synsets)) follow from
// these. Adjectives and adverbs, and two synsets of different parts of
// speech, have no measure.
//
// The tables of a part of speech are built once per session, on first use,
// and then read by any number of threads at once.
#ifndef LEXORA_SIMILARITY_H_
#define LEXORA_SIMILARITY_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/database.h"

namespace lexora {

enum class Measure { kPath, kLch, kWup, kRes, kLin, kJcn };

// Every measure, in the order documents list them.
inline constexpr Measure kAllMeasures[] = {Measure::kPath, Measure::kLch, Measure::kWup,
                                           Measure::kRes,  Measure::kLin, Measure::kJcn};

// "path", "lch", "wup", "res", "lin", "jcn".
const char* MeasureName(Measure m);
// The measure of that name, or nothing.
std::optional<Measure> MeasureNamed(std::string_view name);

// Most hypernym paths HypernymPaths gives.
inline constexpr std::size_t kMaxHypernymPaths = 1000;
// Most ancestor entries (a synset and one of its ancestors) the tables of one
// part of speech hold; a graph needing more is not measured.
inline constexpr std::size_t kMaxAncestorEntries = std::size_t{1} << 24;
// Synsets MostSimilar scores between two looks at its stop flag.
inline constexpr std::size_t kSimilarStopPollEvery = 4096;

// A synset of a taxonomy and a score.
struct ScoredSynset {
  int32_t offset = 0;
  double score = 0;
};

// The taxonomy of one part of speech (noun or verb) of one session. Every
// member is const and thread-safe; offsets not of a synset of this part of
// speech give nothing.
class alignas(kCacheLineBytes) Taxonomy {
 public:
  struct Tables;

  // The taxonomy of `pos` (NOUN or VERB) of `db`, built on the first call;
  // null for another part of speech, a missing data file, or a graph past
  // kMaxAncestorEntries. Valid while `db` lives.
  static const Taxonomy* Of(const Database& db, int pos);
  // Of, when the taxonomy has been built already; else null at once.
  static const Taxonomy* IfBuilt(const Database& db, int pos);

  explicit Taxonomy(std::unique_ptr<const Tables> tables);
  ~Taxonomy();
  Taxonomy(const Taxonomy&) = delete;
  Taxonomy& operator=(const Taxonomy&) = delete;

  int pos() const;
  // N: the synsets of this part of speech.
  std::size_t size() const;
  // D: the greatest depth.
  int max_depth() const;
  // Every synset's offset, ascending.
  std::span<const int32_t> offsets() const;
  bool contains(int32_t offset) const;

  std::optional<int> Depth(int32_t offset) const;
  std::optional<double> InformationContent(int32_t offset) const;
  // The hypernyms as the graph has them (own part of speech, each once,
  // pointer order).
  std::vector<int32_t> Hypernyms(int32_t offset) const;
  // min over common ancestors of d(a, c) + d(b, c).
  std::optional<int> Distance(int32_t a, int32_t b) const;
  // The common ancestors of greatest depth, R left out, by offset.
  std::vector<int32_t> LowestCommonHypernyms(int32_t a, int32_t b) const;
  // The measure of two synsets; nothing when either is not in this taxonomy.
  // jcn may be infinite.
  std::optional<double> Similarity(int32_t a, int32_t b, Measure m) const;
  // Every chain of hypernyms from a synset without hypernyms (or where a
  // chain closes a cycle) down to `offset`, root first, at most `limit`.
  std::vector<std::vector<int32_t>> HypernymPaths(int32_t offset,
                                                  std::size_t limit = kMaxHypernymPaths) const;
  // The `limit` synsets other than `offset` with the greatest measure, ties by
  // offset ascending: exactly what scoring every synset gives. Once `stop` is
  // set it gives up with none, and sets *stopped.
  std::vector<ScoredSynset> MostSimilar(int32_t offset, Measure m, std::size_t limit,
                                        const std::atomic<bool>* stop = nullptr,
                                        bool* stopped = nullptr) const;
  // MostSimilar by scoring every synset, for comparison.
  std::vector<ScoredSynset> MostSimilarByScan(int32_t offset, Measure m, std::size_t limit) const;

  const Tables& tables() const { return *t_; }

 private:
  std::unique_ptr<const Tables> t_;
};

// The measure of two synsets of `db` given by part of speech (1-4, or
// SATELLITE) and offset; nothing across parts of speech, for adjectives and
// adverbs, and for offsets that are not synsets.
std::optional<double> Similarity(const Database& db, int pos_a, int32_t a, int pos_b, int32_t b,
                                 Measure m);

// A sense of a word as the similarity of two words names it.
struct SenseRef {
  std::string word;  // the entry's lemma, blanks for underscores
  int sense = 0;     // 1-based
  int32_t offset = 0;
};

// The best of one measure over the sense pairs of two words.
struct WordSimilarity {
  Measure measure = Measure::kPath;
  std::optional<double> score;  // nothing when no pair has a measure
  int pos = 0;                  // 1 or 2 when scored
  SenseRef first, second;
  std::vector<SynsetInfo> lcs;  // their lowest common hypernyms, by offset
};

// Over every pair of a sense of `a` and a sense of `b` of one part of speech
// (`pos` NOUN or VERB, or 0 for both), the best `m` and the first pair
// (noun before verb, then by sense numbers) giving it. *found_a / *found_b
// tell whether each word has an entry at all.
WordSimilarity CompareWords(const Database& db, std::string_view a, std::string_view b, int pos,
                            Measure m, bool* found_a = nullptr, bool* found_b = nullptr);
// CompareWords for each of `measures`, in that order, reading the words once.
std::vector<WordSimilarity> CompareWords(const Database& db, std::string_view a, std::string_view b,
                                         int pos, std::span<const Measure> measures,
                                         bool* found_a = nullptr, bool* found_b = nullptr);

// The senses nearest one sense of a word.
struct SimilarSenses {
  Measure measure = Measure::kPath;
  SenseRef of;  // the sense measured from
  int pos = 0;
  struct Near {
    double score = 0;
    SynsetInfo synset;
  };
  std::vector<Near> similar;  // best first, ties by offset
  bool stopped = false;       // the stop flag ended the search: `similar` is empty
};

// The `limit` synsets nearest sense `sense` (1-based) of `word` in `pos`
// (NOUN or VERB, or 0 for the first of them the word has); nothing when the
// word has no such sense. Once `stop` is set the search gives up: `stopped`,
// and no synsets (a taxonomy a first call builds is built whole all the same).
std::optional<SimilarSenses> FindSimilar(const Database& db, std::string_view word, int pos,
                                         int sense, Measure m, std::size_t limit,
                                         const std::atomic<bool>* stop = nullptr);

}  // namespace lexora

#endif  // LEXORA_SIMILARITY_H_
