// Similarity of words: the senses of the entries a word reaches, as Describe
// finds them, measured pair by pair.
#include <string>

#include "lexora/similarity.h"
#include "lexora/types.h"

namespace lexora {
namespace {

// Scores words through the synsets of their senses, for nouns and verbs only. CompareWords tries
// every pair of senses within a part of speech and keeps the best for each measure; FindSimilar
// starts from one numbered sense and lists the synsets MostSimilar returns. Both take senses from
// Describe and scores from the session's Taxonomy, then read the synsets to report with SynsetAt.
// A synset that cannot be read is still reported, with just its part of speech and offset.
bool Measurable(int pos) { return pos == NOUN || pos == VERB; }

}  // namespace

// Gives one result per measure, in the order of `measures`; its score stays unset when no pair
// could be measured. `pos` 0 tries nouns, then verbs. The found flags only say whether Describe
// had entries, so both can be true without a score.
std::vector<WordSimilarity> CompareWords(const Database& db, std::string_view a, std::string_view b,
                                         int pos, std::span<const Measure> measures, bool* found_a,
                                         bool* found_b) {
  std::vector<WordSimilarity> best(measures.size());
  for (std::size_t k = 0; k < measures.size(); ++k) best[k].measure = measures[k];
  const std::vector<Entry> ea = db.Describe(a, pos);
  const std::vector<Entry> eb = db.Describe(b, pos);
  if (found_a != nullptr) *found_a = !ea.empty();
  if (found_b != nullptr) *found_b = !eb.empty();
  for (int p : {NOUN, VERB}) {
    if (pos != 0 && p != pos) continue;
    const Taxonomy* tax = Taxonomy::Of(db, p);
    if (tax == nullptr) continue;
    for (const Entry& x : ea) {
      if (x.pos != p) continue;
      for (const Entry& y : eb) {
        if (y.pos != p) continue;
        for (std::size_t i = 0; i < x.senses.size(); ++i) {
          for (std::size_t j = 0; j < y.senses.size(); ++j) {
            for (WordSimilarity& w : best) {
              std::optional<double> score =
                  tax->Similarity(x.senses[i].offset, y.senses[j].offset, w.measure);
              // Only a strictly greater score replaces the best, so ties keep the earliest pair,
              // nouns before verbs: of 0.5, 0.5 and 0.6, the first is kept until the third.
              if (!score || (w.score && !(*score > *w.score))) continue;
              w.score = score;
              w.pos = p;
              // Sense numbers count from 1, the vectors from 0.
              w.first = {x.lemma, static_cast<int>(i) + 1, x.senses[i].offset};
              w.second = {y.lemma, static_cast<int>(j) + 1, y.senses[j].offset};
            }
          }
        }
      }
    }
  }
  // Done after the search, so synsets are read for the winning pairs alone.
  for (WordSimilarity& w : best) {
    if (!w.score) continue;
    // Not null here: a score was set only through this same taxonomy.
    const Taxonomy* tax = Taxonomy::Of(db, w.pos);
    for (int32_t off : tax->LowestCommonHypernyms(w.first.offset, w.second.offset)) {
      std::optional<SynsetInfo> info = db.SynsetAt(w.pos, off);
      if (!info) {
        info.emplace();
        info->pos = w.pos;
        info->offset = off;
      }
      w.lcs.push_back(std::move(*info));
    }
  }
  return best;
}

WordSimilarity CompareWords(const Database& db, std::string_view a, std::string_view b, int pos,
                            Measure m, bool* found_a, bool* found_b) {
  // One measure in gives one result out, so front() exists.
  return std::move(
      CompareWords(db, a, b, pos, std::span<const Measure>(&m, 1), found_a, found_b).front());
}

std::optional<SimilarSenses> FindSimilar(const Database& db, std::string_view word, int pos,
                                         int sense, Measure m, std::size_t limit,
                                         const std::atomic<bool>* stop) {
  if (pos != 0 && !Measurable(pos)) return std::nullopt;
  // Only the first noun or verb entry is used: `sense` counts within it, and a number past its
  // senses gives nullopt without trying later entries.
  for (const Entry& e : db.Describe(word, pos)) {
    if (!Measurable(e.pos)) continue;
    if (sense < 1 || static_cast<std::size_t>(sense) > e.senses.size()) return std::nullopt;
    const Taxonomy* tax = Taxonomy::Of(db, e.pos);
    if (tax == nullptr) return std::nullopt;
    SimilarSenses out;
    out.measure = m;
    out.pos = e.pos;
    out.of = {e.lemma, sense, e.senses[static_cast<std::size_t>(sense) - 1].offset};
    // Keeps a synset outside the taxonomy (nullopt) apart from one with nothing similar (an empty
    // list).
    if (!tax->contains(out.of.offset)) return std::nullopt;
    for (const ScoredSynset& s : tax->MostSimilar(out.of.offset, m, limit, stop, &out.stopped)) {
      std::optional<SynsetInfo> info = db.SynsetAt(e.pos, s.offset);
      if (!info) {
        info.emplace();
        info->pos = e.pos;
        info->offset = s.offset;
      }
      out.similar.push_back({s.score, std::move(*info)});
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace lexora
