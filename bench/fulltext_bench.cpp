// The full-text search on a database made by `lxdb synth` (seed 1, the tool's
// default size unless LEXORA_BENCH_SYNSETS says otherwise), or the database
// directory named by LEXORA_BENCH_DB.
//
// FullTextBuild: a fresh session's index, built by its first use; counters
//   give the documents, postings and the bytes the index holds.
// FullTextQueries: one iteration runs every query of a fixed set (three to
//   five consecutive words of random glosses, as people describe a meaning),
//   timing each; p50 and p99 in microseconds, and what the pruning saved: the
//   share of the query terms' postings never scored.
// FullTextQuery: one query of the set a iteration (the synsets read too),
//   from 1 and 4 threads on one session.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lexora/database.h"
#include "lexora/fulltext.h"
#include "synth_dir.h"

int16_t stopsearch() { return 0; }

namespace {

constexpr std::size_t kQueries = 500;

struct Setup {
  lexora::bench::SynthDir data{"fulltext"};
  std::vector<std::string> queries;
  std::string error;
};

Setup& Get() {
  static Setup s = [] {
    Setup s;
    auto db = s.data.Open(&s.error);
    if (!db) return s;
    // Glosses of random synsets: the hits of random words' searches.
    std::mt19937 rng(11);
    std::vector<std::string> words = db->Complete("", 1u << 30);
    std::shuffle(words.begin(), words.end(), rng);
    for (std::size_t i = 0; i < words.size() && s.queries.size() < kQueries; ++i) {
      for (const lexora::Entry& e : db->Describe(words[i])) {
        if (e.senses.empty() || !e.senses[0].gloss) continue;
        std::vector<std::string> tokens = lexora::FullTextTokens(*e.senses[0].gloss);
        if (tokens.size() < 3) continue;
        const std::size_t n = std::min<std::size_t>(tokens.size(), 3 + rng() % 3);
        const std::size_t at = rng() % (tokens.size() - n + 1);
        std::string q;
        for (std::size_t k = at; k < at + n; ++k) q += (q.empty() ? "" : " ") + tokens[k];
        s.queries.push_back(q);
        break;
      }
    }
    return s;
  }();
  return s;
}

void FullTextBuild(benchmark::State& state) {
  Setup& s = Get();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  lexora::FullTextIndexInfo info;
  for (auto _ : state) {
    std::string error;
    auto db = s.data.Open(&error);
    info = lexora::FullTextIndexSize(*db);
    benchmark::DoNotOptimize(info);
  }
  state.counters["documents"] = static_cast<double>(info.documents);
  state.counters["postings"] = static_cast<double>(info.postings);
  state.counters["index_MB"] = static_cast<double>(info.bytes) / 1e6;
}
BENCHMARK(FullTextBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void FullTextQueries(benchmark::State& state) {
  Setup& s = Get();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  std::string error;
  auto db = s.data.Open(&error);
  lexora::FullTextIndexSize(*db);
  std::vector<double> times;
  std::size_t postings = 0, scored = 0;
  for (auto _ : state) {
    times.clear();
    postings = scored = 0;
    for (const std::string& q : s.queries) {
      lexora::FullTextStats stats;
      const auto t0 = std::chrono::steady_clock::now();
      auto hits = lexora::FullTextMatches(*db, q, lexora::kSearchDefaultLimit, 0, &stats);
      const auto t1 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(hits);
      times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      postings += stats.postings;
      scored += stats.scored;
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["p50_us"] = times[times.size() / 2];
  state.counters["p99_us"] = times[times.size() * 99 / 100];
  state.counters["postings_per_query"] = static_cast<double>(postings) / s.queries.size();
  state.counters["scored_per_query"] = static_cast<double>(scored) / s.queries.size();
  state.counters["never_scored"] = postings == 0 ? 0 : 1.0 - static_cast<double>(scored) / postings;
}
BENCHMARK(FullTextQueries)->Unit(benchmark::kMillisecond);

void FullTextQuery(benchmark::State& state) {
  Setup& s = Get();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  static const std::unique_ptr<lexora::Database> db = [&s] {
    std::string error;
    auto opened = s.data.Open(&error);
    if (opened) lexora::FullTextIndexSize(*opened);  // the index is built before the timing
    return opened;
  }();
  if (!db || s.queries.empty()) return state.SkipWithError("no session");
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 97;
  for (auto _ : state)
    benchmark::DoNotOptimize(lexora::FullTextSearch(*db, s.queries[i++ % s.queries.size()]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FullTextQuery)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
