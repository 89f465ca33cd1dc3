// MostSimilar: the synsets nearest one synset, exactly, without scoring
// every synset when a bound says the rest cannot make the list.
//
// Every synset t shares some ancestor a with s (R at least), and then its
// score is at most a bound f(a, d(t, a)) that does not grow with d(t, a):
// the measure itself taken as if a were the best common ancestor (for path,
// lch and wup at t's distance below a; for lin and jcn with t's own
// information content; for res a's alone). So the descendants of each ancestor of s (and of R:
// every synset) are read as a stream ordered by that bound, then by node,
// and the streams are merged best bound first. Each synset a stream yields
// is scored exactly; once the best bound left is worse than the last of a
// full list, no synset not yet scored can enter it. A walk that would score
// more synsets than half the taxonomy stops and scores all of them instead.
#include <algorithm>
#include <atomic>
#include <numeric>
#include <queue>

#include "taxonomy/tables.h"

namespace lexora {
namespace {

using Tables = Taxonomy::Tables;

struct Candidate {
  double score;
  uint32_t node;
};

// Higher score first, then lower node (lower offset).
bool Better(double score_a, uint32_t a, double score_b, uint32_t b) {
  return score_a > score_b || (score_a == score_b && a < b);
}

// The best `limit` candidates offered so far.
class TopList {
 public:
  explicit TopList(std::size_t limit) : limit_(limit) {}
  bool full() const { return heap_.size() == limit_; }
  const Candidate& worst() const { return heap_.front(); }
  void Offer(double score, uint32_t node) {
    if (limit_ == 0) return;
    if (!full()) {
      heap_.push_back({score, node});
      std::push_heap(heap_.begin(), heap_.end(), WorseFirst);
    } else if (Better(score, node, worst().score, worst().node)) {
      std::pop_heap(heap_.begin(), heap_.end(), WorseFirst);
      heap_.back() = {score, node};
      std::push_heap(heap_.begin(), heap_.end(), WorseFirst);
    }
  }
  std::vector<ScoredSynset> Take(const Tables& t) {
    std::sort(heap_.begin(), heap_.end(), [](const Candidate& a, const Candidate& b) {
      return Better(a.score, a.node, b.score, b.node);
    });
    std::vector<ScoredSynset> out;
    out.reserve(heap_.size());
    for (const Candidate& c : heap_) out.push_back({t.offset[c.node], c.score});
    return out;
  }

 private:
  // The heap's front is its worst candidate.
  static bool WorseFirst(const Candidate& a, const Candidate& b) {
    return Better(a.score, a.node, b.score, b.node);
  }
  std::size_t limit_;
  std::vector<Candidate> heap_;
};

// Whether `stop` is set.
bool Stopped(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Every synset scored; nothing, with *stopped, once `stop` is set.
std::vector<ScoredSynset> Scan(const Tables& t, uint32_t s, Measure m, std::size_t limit,
                               const std::atomic<bool>* stop, bool* stopped) {
  TopList top(limit);
  for (uint32_t block = 0; block < t.n; block += kSimilarStopPollEvery) {
    if (Stopped(stop)) {
      *stopped = true;
      return {};
    }
    const uint32_t block_end = static_cast<uint32_t>(
        std::min<std::size_t>(t.n, std::size_t{block} + kSimilarStopPollEvery));
    for (uint32_t x = block; x < block_end; ++x)
      if (x != s) top.Offer(t.Score(s, x, m), x);
  }
  return top.Take(t);
}

// The synsets one MostSimilar call has scored. The marks live on in the
// thread from call to call, and a call clears only those it set: a call
// scores a few dozen synsets, where making and clearing a table of every
// synset per call cost more than the walk (and took the allocator's
// large-block path). MostSimilar calls nothing that could call it again on
// the same thread, so one set of marks a thread serves every call.
class ScoredMarks {
 public:
  explicit ScoredMarks(std::size_t n) : s_(Scratch()) {
    if (s_.bits.size() < n) s_.bits.resize(n, false);
  }
  ~ScoredMarks() {
    for (uint32_t y : s_.set) s_.bits[y] = false;
    s_.set.clear();
    if (s_.set.capacity() > kListKept) s_.set = std::vector<uint32_t>();
  }
  ScoredMarks(const ScoredMarks&) = delete;
  ScoredMarks& operator=(const ScoredMarks&) = delete;

  // Marks `y`; false when it was marked already.
  bool Mark(uint32_t y) {
    if (s_.bits[y]) return false;
    s_.set.push_back(y);  // first: a failed allocation leaves no mark behind
    s_.bits[y] = true;
    return true;
  }

 private:
  // Room for the list of marks a thread keeps between calls; a walk that
  // needed more gives its room back.
  static constexpr std::size_t kListKept = 4096;
  struct State {
    std::vector<bool> bits;     // a mark per synset of the largest taxonomy seen
    std::vector<uint32_t> set;  // the marks the running call set
  };
  static State& Scratch() {
    thread_local State state;
    return state;
  }
  State& s_;
};

struct Stream {
  const Reach* at;
  const Reach* end;
  int64_t ancestor;  // node, or -1 for R
  uint32_t up;       // d(s, ancestor)
  double bound;      // of the synset at `at`
};

}  // namespace

const Tables::Below& Tables::below_tables() const {
  std::call_once(below_once, [this] {
    auto b = std::make_unique<Below>();
    b->at.assign(n + 1, 0);
    for (const Reach& r : anc) ++b->at[r.node + 1];
    for (uint32_t i = 0; i < n; ++i) b->at[i + 1] += b->at[i];
    b->by_node.resize(anc.size());
    std::vector<uint32_t> fill(b->at.begin(), b->at.end() - 1);
    for (uint32_t x = 0; x < n; ++x)
      for (uint32_t k = anc_at[x]; k < anc_at[x + 1]; ++k)
        b->by_node[fill[anc[k].node]++] = {x, anc[k].dist};
    b->by_dist = b->by_node;
    b->by_ic = b->by_node;
    // Fewer hyponyms is more information content.
    auto by_ic = [this](const Reach& p, const Reach& q) { return hypo[p.node] > hypo[q.node]; };
    for (uint32_t a = 0; a < n; ++a) {
      std::stable_sort(b->by_dist.begin() + b->at[a], b->by_dist.begin() + b->at[a + 1],
                       [](const Reach& p, const Reach& q) { return p.dist < q.dist; });
      std::stable_sort(b->by_ic.begin() + b->at[a], b->by_ic.begin() + b->at[a + 1], by_ic);
    }
    b->all_by_node.resize(n);
    for (uint32_t x = 0; x < n; ++x) b->all_by_node[x] = {x, depth[x]};
    b->all_by_depth = b->all_by_node;
    std::stable_sort(b->all_by_depth.begin(), b->all_by_depth.end(),
                     [](const Reach& p, const Reach& q) { return p.dist < q.dist; });
    b->all_by_ic = b->all_by_node;
    std::stable_sort(b->all_by_ic.begin(), b->all_by_ic.end(), by_ic);
    below = std::move(b);
  });
  return *below;
}

std::vector<ScoredSynset> Taxonomy::MostSimilarByScan(int32_t offset, Measure m,
                                                      std::size_t limit) const {
  const int64_t x = t_->node_of(offset);
  if (x < 0) return {};
  bool stopped = false;
  return Scan(*t_, static_cast<uint32_t>(x), m, std::min<std::size_t>(limit, t_->n - 1), nullptr,
              &stopped);
}

std::vector<ScoredSynset> Taxonomy::MostSimilar(int32_t offset, Measure m, std::size_t limit,
                                                const std::atomic<bool>* stop,
                                                bool* stopped) const {
  bool stopped_here = false;
  if (stopped == nullptr) stopped = &stopped_here;
  *stopped = false;
  const int64_t x = t_->node_of(offset);
  if (x < 0) return {};
  if (Stopped(stop)) {
    *stopped = true;
    return {};
  }
  const Tables& t = *t_;
  const auto s = static_cast<uint32_t>(x);
  limit = std::min<std::size_t>(limit, t.n - 1);
  if (limit == 0) return {};
  const Tables::Below& below = t.below_tables();
  const double ic_s = t.ic[s];

  auto bound = [&](const Stream& st) -> double {
    const Reach& r = *st.at;
    if (st.ancestor < 0) {
      switch (m) {
        case Measure::kPath:
          return t.PathOf(st.up + r.dist);
        case Measure::kLch:
          return t.LchOf(st.up + r.dist);
        case Measure::kJcn:
          return Tables::JcnOf(ic_s, t.ic[r.node], 0.0);
        default:
          return 0.0;
      }
    }
    const auto a = static_cast<uint32_t>(st.ancestor);
    switch (m) {
      case Measure::kPath:
        return t.PathOf(st.up + r.dist);
      case Measure::kLch:
        return t.LchOf(st.up + r.dist);
      case Measure::kWup:
        return Tables::WupOf(t.depth[a], st.up + r.dist);
      case Measure::kRes:
        return t.ic[a];
      case Measure::kLin:
        return Tables::LinOf(ic_s, t.ic[r.node], t.ic[a]);
      case Measure::kJcn:
        return Tables::JcnOf(ic_s, t.ic[r.node], t.ic[a]);
    }
    return 0.0;
  };
  // The heap's top is the stream with the best bound, then the lowest node.
  auto worse = [](const Stream& p, const Stream& q) {
    return Better(q.bound, q.at->node, p.bound, p.at->node);
  };
  std::priority_queue<Stream, std::vector<Stream>, decltype(worse)> heap(worse);
  auto push = [&](Stream st) {
    if (st.at == st.end) return;
    st.bound = bound(st);
    heap.push(st);
  };
  // Each stream in the order its bound falls: by distance (path, lch, wup),
  // by the synsets' information content (lin, jcn), or fixed (res: by node).
  const std::vector<Reach>& list = m == Measure::kRes                         ? below.by_node
                                   : m == Measure::kLin || m == Measure::kJcn ? below.by_ic
                                                                              : below.by_dist;
  for (uint32_t k = t.anc_at[s]; k < t.anc_at[s + 1]; ++k) {
    const Reach& a = t.anc[k];
    push({list.data() + below.at[a.node], list.data() + below.at[a.node + 1], a.node, a.dist, 0.0});
  }
  const std::vector<Reach>& all = m == Measure::kPath || m == Measure::kLch ? below.all_by_depth
                                  : m == Measure::kJcn                      ? below.all_by_ic
                                                                            : below.all_by_node;
  push({all.data(), all.data() + all.size(), -1, t.depth[s], 0.0});

  TopList top(limit);
  ScoredMarks seen(t.n);
  seen.Mark(s);
  std::size_t scored = 0;
  std::size_t until_poll = kSimilarStopPollEvery;
  while (!heap.empty()) {
    if (--until_poll == 0) {
      until_poll = kSimilarStopPollEvery;
      if (Stopped(stop)) {
        *stopped = true;
        return {};
      }
    }
    Stream st = heap.top();
    if (top.full() && !Better(st.bound, st.at->node, top.worst().score, top.worst().node)) break;
    heap.pop();
    const uint32_t y = st.at->node;
    ++st.at;
    push(st);
    if (!seen.Mark(y)) continue;
    if (++scored > t.n / 2) return Scan(t, s, m, limit, stop, stopped);
    top.Offer(t.Score(s, y, m), y);
  }
  return top.Take(t);
}

}  // namespace lexora
