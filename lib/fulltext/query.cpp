// Answering a full-text query: its distinct terms, then the best documents by
// BM25.
//
// Up to kMaxPrunedTerms terms are evaluated document at a time with MaxScore
// pruning: the terms are ordered by the most any of their postings can add,
// and the terms whose bounds together cannot lift a document past the last of
// the results kept so far are only looked up (by a galloping search) for the
// documents the others lead to, and not even then once the document's score
// so far plus their bounds falls short. Longer queries add up every posting
// term by term into one array of scores. Both add a document's contributions
// in the same order (terms by bound), so a document's score is the same
// number either way, and equal scores stay equal.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

#include "fulltext/index.h"
#include "lexora/fulltext.h"
#include "lexora/types.h"

namespace lexora {
namespace fulltext {

const Index& SessionIndex(const Database& db);

namespace {

// Queries with more distinct terms than this are scored term by term.
constexpr std::size_t kMaxPrunedTerms = 32;
// Bounds are widened by this much, so that rounding never prunes a document
// whose computed score would have made the results.
constexpr double kBoundSlack = 1e-9;

// Whether `stop` is set.
bool Stopped(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

struct QueryTerm {
  double idf;
  double bound;         // idf times the term's best factor, widened
  const uint32_t* doc;  // the postings within the documents asked for
  const uint32_t* end;
  const uint16_t* count;
};

struct Ranked {
  double score;
  uint32_t doc;
};

// Better: higher score, then lower document number.
bool Better(const Ranked& a, const Ranked& b) {
  return a.score > b.score || (a.score == b.score && a.doc < b.doc);
}

double Contribution(const Index& index, const QueryTerm& t, uint32_t doc, uint16_t count) {
  const double f = count;
  return t.idf * (f * (kBm25K1 + 1)) / (f + index.length_norm[index.length[doc]]);
}

// The first posting at or after `from` whose document is >= doc.
const uint32_t* Gallop(const uint32_t* from, const uint32_t* end, uint32_t doc) {
  std::size_t step = 1;
  const uint32_t* lo = from;
  while (lo + step < end && lo[step] < doc) {
    lo += step;
    step *= 2;
  }
  return std::lower_bound(lo, std::min(lo + step + 1, end), doc);
}

// The best `k` documents, kept as a heap whose top is the worst of them.
class TopK {
 public:
  explicit TopK(std::size_t k) : k_(k) { heap_.reserve(k); }
  bool full() const { return heap_.size() == k_; }
  double threshold() const { return heap_.front().score; }  // when full
  // Offers a document; documents come in ascending order, so one only
  // displaces the worst when its score is higher.
  bool Offer(double score, uint32_t doc) {
    auto worse = [](const Ranked& a, const Ranked& b) { return Better(a, b); };
    if (!full()) {
      heap_.push_back({score, doc});
      std::push_heap(heap_.begin(), heap_.end(), worse);
      return true;
    }
    if (!(score > heap_.front().score)) return false;
    std::pop_heap(heap_.begin(), heap_.end(), worse);
    heap_.back() = {score, doc};
    std::push_heap(heap_.begin(), heap_.end(), worse);
    return true;
  }
  std::vector<Ranked> Sorted() && {
    std::sort(heap_.begin(), heap_.end(), Better);
    return std::move(heap_);
  }

 private:
  std::size_t k_;
  std::vector<Ranked> heap_;
};

// Document at a time with MaxScore; terms sorted by bound ascending. Nothing,
// with *stopped, once `stop` is set.
std::vector<Ranked> Pruned(const Index& index, std::vector<QueryTerm>& terms, std::size_t k,
                           FullTextStats* stats, const std::atomic<bool>* stop, bool* stopped) {
  const std::size_t m = terms.size();
  std::vector<double> upto(m);  // bounds of terms 0..i together
  double sum = 0;
  for (std::size_t i = 0; i < m; ++i) upto[i] = sum += terms[i].bound;
  std::vector<double> part(m, 0.0);
  TopK top(k);
  std::size_t essential = 0;  // terms below it cannot make a result alone
  std::size_t scored = 0;
  std::size_t until_poll = kSearchStopPollEvery;
  for (;;) {
    if (--until_poll == 0) {
      until_poll = kSearchStopPollEvery;
      if (Stopped(stop)) {
        *stopped = true;
        return {};
      }
    }
    uint32_t doc = UINT32_MAX;
    for (std::size_t i = essential; i < m; ++i)
      if (terms[i].doc != terms[i].end) doc = std::min(doc, *terms[i].doc);
    if (doc == UINT32_MAX) break;
    double score = 0;
    for (std::size_t i = essential; i < m; ++i) {
      QueryTerm& t = terms[i];
      if (t.doc == t.end || *t.doc != doc) continue;
      part[i] = Contribution(index, t, doc, *t.count);
      score += part[i];
      ++scored;
      ++t.doc;
      ++t.count;
    }
    bool pruned = false;
    for (std::size_t i = essential; i-- > 0;) {
      if (top.full() && score + upto[i] <= top.threshold()) {
        pruned = true;
        break;
      }
      QueryTerm& t = terms[i];
      const uint32_t* at = Gallop(t.doc, t.end, doc);
      t.count += at - t.doc;
      t.doc = at;
      if (at == t.end || *at != doc) continue;
      part[i] = Contribution(index, t, doc, *t.count);
      score += part[i];
      ++scored;
      ++t.doc;
      ++t.count;
    }
    if (!pruned) {
      double exact = 0;  // in the one order every document's score is added in
      for (std::size_t i = 0; i < m; ++i) exact += part[i];
      if (top.Offer(exact, doc) && top.full()) {
        while (essential < m && upto[essential] <= top.threshold()) ++essential;
        if (essential == m) break;
      }
    }
    std::fill(part.begin(), part.end(), 0.0);
  }
  if (stats) stats->scored += scored;
  return std::move(top).Sorted();
}

// Term by term into one score per document of [first, last). Nothing, with
// *stopped, once `stop` is set.
std::vector<Ranked> Exhaustive(const Index& index, const std::vector<QueryTerm>& terms,
                               uint32_t first, uint32_t last, std::size_t k, FullTextStats* stats,
                               const std::atomic<bool>* stop, bool* stopped) {
  std::vector<double> acc(last - first, 0.0);
  for (const QueryTerm& t : terms) {
    const uint16_t* count = t.count;
    for (const uint32_t* block = t.doc; block != t.end;) {
      if (Stopped(stop)) {
        *stopped = true;
        return {};
      }
      const uint32_t* block_end = t.end - block > static_cast<std::ptrdiff_t>(kSearchStopPollEvery)
                                      ? block + kSearchStopPollEvery
                                      : t.end;
      for (const uint32_t* d = block; d != block_end; ++d, ++count) {
        acc[*d - first] += Contribution(index, t, *d, *count);
        if (stats) ++stats->scored;
      }
      block = block_end;
    }
  }
  TopK top(k);
  for (uint32_t d = first; d < last; ++d)
    if (acc[d - first] > 0) top.Offer(acc[d - first], d);
  return std::move(top).Sorted();
}

}  // namespace
}  // namespace fulltext

std::vector<FullTextMatch> FullTextMatches(const Database& db, std::string_view query,
                                           std::size_t limit, int pos, FullTextStats* stats,
                                           const std::atomic<bool>* stop) {
  using namespace fulltext;
  if (stats) *stats = {};
  std::vector<FullTextMatch> out;
  if (limit == 0 || pos < 0 || pos > NUMPARTS) return out;
  std::vector<std::string> tokens = FullTextTokens(query);
  if (tokens.empty()) return out;
  bool stopped = false;
  auto give_up = [&] {
    if (stats) {
      *stats = {};
      stats->stopped = true;
    }
    return std::vector<FullTextMatch>();
  };
  if (Stopped(stop)) return give_up();
  const Index& index = SessionIndex(db);
  if (Stopped(stop)) return give_up();
  const uint32_t first = pos == 0 ? 0 : index.pos_begin[pos];
  const uint32_t last =
      pos == 0 ? static_cast<uint32_t>(index.documents()) : index.pos_begin[pos + 1];
  if (first >= last) return out;

  // The distinct terms that occur somewhere.
  std::vector<uint32_t> ids;
  for (const std::string& token : tokens) {
    uint32_t entry = index.strings.Find(token);
    if (entry == StringTable::kNone) entry = index.strings.Find(FullTextTerm(db, token));
    if (entry == StringTable::kNone) continue;
    const uint32_t term = index.strings.term(entry);
    if (term != StringTable::kNone) ids.push_back(term);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  const double n_docs = static_cast<double>(index.documents());
  std::vector<QueryTerm> terms;
  for (uint32_t id : ids) {
    const uint32_t* begin = index.post_doc.data() + index.post_begin[id];
    const uint32_t* end = index.post_doc.data() + index.post_begin[id + 1];
    const double n = static_cast<double>(end - begin);
    const double idf = std::log(1.0 + (n_docs - n + 0.5) / (n + 0.5));
    const uint32_t* from = std::lower_bound(begin, end, first);
    const uint32_t* to = std::lower_bound(from, end, last);
    if (from == to) continue;
    const uint16_t* count = index.post_count.data() + (from - index.post_doc.data());
    terms.push_back({idf, idf * index.best[id] * (1 + kBoundSlack), from, to, count});
    if (stats) stats->postings += static_cast<std::size_t>(to - from);
  }
  if (stats) stats->terms = terms.size();
  if (terms.empty()) return out;
  std::sort(terms.begin(), terms.end(), [](const QueryTerm& a, const QueryTerm& b) {
    return a.bound < b.bound || (a.bound == b.bound && a.doc < b.doc);
  });

  const std::size_t k = std::min<std::size_t>(limit, last - first);
  std::vector<Ranked> ranked =
      terms.size() <= kMaxPrunedTerms
          ? Pruned(index, terms, k, stats, stop, &stopped)
          : Exhaustive(index, terms, first, last, k, stats, stop, &stopped);
  if (stopped) return give_up();
  out.reserve(ranked.size());
  for (const Ranked& r : ranked) {
    out.push_back({index.pos_of(r.doc), static_cast<int32_t>(index.offset[r.doc]), r.score});
  }
  return out;
}

std::vector<SearchHit> FullTextSearch(const Database& db, std::string_view query, std::size_t limit,
                                      int pos, const std::atomic<bool>* stop, bool* stopped) {
  std::vector<SearchHit> hits;
  FullTextStats stats;
  std::vector<FullTextMatch> matches = FullTextMatches(db, query, limit, pos, &stats, stop);
  if (stopped) *stopped = stats.stopped;
  for (const FullTextMatch& m : matches) {
    SearchHit h;
    h.pos = m.pos;
    h.offset = m.offset;
    h.score = m.score;
    if (auto s = db.SynsetAt(m.pos, m.offset)) {
      h.synset = std::move(*s);
    } else {
      h.synset.pos = m.pos;
      h.synset.offset = m.offset;
    }
    hits.push_back(std::move(h));
  }
  return hits;
}

}  // namespace lexora
