// The taxonomy on a database made by `lxdb synth` (seed 1, the tool's default
// size unless LEXORA_BENCH_SYNSETS says otherwise), or the database directory
// named by LEXORA_BENCH_DB. Nouns throughout.
//
// PairMeasure/M: one measure of a random pair of synsets after first use
//   (items/s = pairs/s); wup from 1, 4 and 8 threads too.
// PairCompareAnchor: the physical floor the measure is held against:
//   intersecting two sorted lists of ten numbers.
// FirstUse: opening a session and building the noun tables.
// MostSimilar/M and MostSimilarScan/M: the ten nearest synsets of random
//   synsets, pruned and by scoring every synset (run with
//   --benchmark_enable_random_interleaving=true to interleave them);
//   MostSimilar/2 (wup) from 1 and 4 threads too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lexora/database.h"
#include "lexora/similarity.h"
#include "synth_dir.h"

int16_t stopsearch() { return 0; }

namespace {

namespace fs = std::filesystem;
using lexora::Measure;

struct Setup {
  lexora::bench::SynthDir data{"similarity"};
  std::unique_ptr<lexora::Database> db;
  const lexora::Taxonomy* nouns = nullptr;
  std::vector<int32_t> offsets;
  std::string error;
};

void Init(Setup& s) {
  s.db = s.data.Open(&s.error);
  if (s.db == nullptr) return;
  s.nouns = lexora::Taxonomy::Of(*s.db, 1);
  if (s.nouns == nullptr)
    s.error = "no noun taxonomy in " + s.data.path();
  else
    s.offsets.assign(s.nouns->offsets().begin(), s.nouns->offsets().end());
}

Setup& Get() {
  static Setup s;
  static const bool ready = (Init(s), true);
  (void)ready;
  return s;
}

constexpr std::size_t kPairs = 1 << 16;

std::vector<std::pair<int32_t, int32_t>> RandomPairs(unsigned seed) {
  Setup& s = Get();
  std::mt19937 rng(seed);
  std::vector<std::pair<int32_t, int32_t>> pairs(kPairs);
  for (auto& p : pairs)
    p = {s.offsets[rng() % s.offsets.size()], s.offsets[rng() % s.offsets.size()]};
  return pairs;
}

void PairMeasure(benchmark::State& state) {
  Setup& s = Get();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  const auto m = static_cast<Measure>(state.range(0));
  const auto pairs = RandomPairs(7 + static_cast<unsigned>(state.thread_index()));
  std::size_t i = 0;
  double sum = 0;
  for (auto _ : state) {
    const auto& p = pairs[i++ & (kPairs - 1)];
    sum += *s.nouns->Similarity(p.first, p.second, m);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(lexora::MeasureName(m));
}
BENCHMARK(PairMeasure)->DenseRange(0, 5)->UseRealTime();
BENCHMARK(PairMeasure)->Arg(2)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void PairCompareAnchor(benchmark::State& state) {
  std::mt19937 rng(3);
  std::vector<std::vector<uint32_t>> lists(4096);
  for (auto& l : lists) {
    for (int k = 0; k < 10; ++k) l.push_back(rng() % 60000);
    std::sort(l.begin(), l.end());
  }
  std::size_t i = 0, common = 0;
  for (auto _ : state) {
    const auto& a = lists[i & 4095];
    const auto& b = lists[(i * 7 + 1) & 4095];
    ++i;
    auto p = a.begin(), q = b.begin();
    while (p != a.end() && q != b.end()) {
      if (*p < *q)
        ++p;
      else if (*q < *p)
        ++q;
      else
        ++common, ++p, ++q;
    }
  }
  benchmark::DoNotOptimize(common);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PairCompareAnchor);

void FirstUse(benchmark::State& state) {
  Setup& s = Get();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  for (auto _ : state) {
    std::string error;
    auto db = s.data.Open(&error);
    benchmark::DoNotOptimize(lexora::Taxonomy::Of(*db, 1));
  }
  state.counters["synsets"] = static_cast<double>(s.offsets.size());
}
BENCHMARK(FirstUse)->Unit(benchmark::kMillisecond)->UseRealTime();

// One batch of queries, pruned or by scan, on the shared session or (`own`)
// on a session of the thread's own, opened before the timing.
void MostSimilarBatch(benchmark::State& state, bool scan, bool own = false) {
  Setup& s = Get();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  std::unique_ptr<lexora::Database> mine;
  const lexora::Taxonomy* nouns = s.nouns;
  if (own) {
    std::string error;
    mine = s.data.Open(&error);
    nouns = mine ? lexora::Taxonomy::Of(*mine, 1) : nullptr;
    if (nouns == nullptr) return state.SkipWithError("no session");
  }
  const auto m = static_cast<Measure>(state.range(0));
  std::mt19937 rng(11);  // every thread the same queries, so that a call costs the same
  std::vector<int32_t> queries(64);
  for (auto& q : queries) q = s.offsets[rng() % s.offsets.size()];
  nouns->MostSimilar(queries[0], m, 10);  // the descendants' tables
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 16;
  for (auto _ : state) {
    const int32_t q = queries[i++ % queries.size()];
    benchmark::DoNotOptimize(scan ? nouns->MostSimilarByScan(q, m, 10)
                                  : nouns->MostSimilar(q, m, 10));
  }
  state.SetLabel(lexora::MeasureName(m));
}
void MostSimilar(benchmark::State& state) { MostSimilarBatch(state, false); }
void MostSimilarScan(benchmark::State& state) { MostSimilarBatch(state, true); }
void MostSimilarOwnSession(benchmark::State& state) { MostSimilarBatch(state, false, true); }
BENCHMARK(MostSimilar)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(MostSimilar)
    ->Arg(2)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(MostSimilarOwnSession)
    ->Arg(2)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(MostSimilarScan)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
