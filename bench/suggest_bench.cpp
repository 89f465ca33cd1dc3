// Suggest and Complete on a database made by `lxdb synth` (seed 1, the tool's
// default size unless LEXORA_BENCH_SYNSETS says otherwise), or the database
// directory named by LEXORA_BENCH_DB.
//
// SuggestQueries: one iteration runs every query of a fixed set of misspelt
//   words of 3 to 15 letters (a lemma with 0, 1 or 2 random edits), timing each
//   query; p50, p99 and max are reported in microseconds.
// SuggestEveryLemma: the same queries answered by computing the distance to
//   every lemma, the method Suggest must beat.
// SuggestTableBuild: building the lemma table on first use, and the heap it
//   keeps (bytes allocated and still held after the build); 0 when the
//   database has a current suggestion index file, which is mapped instead.
// MatchAndSuggestTablesBuild: the same for a session's first Match and
//   first Suggest together.
// MatchQueries: Match lev, and re with a literal prefix, on the same words.
// CompleteQueries: prefixes of 1 to 6 letters of random lemmas, p50/p99/max.
// SuggestWord, CompleteWord: one query of those sets a iteration, from 1 and
//   4 threads on one session.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../lib/session/osa.h"
#include "lexora/database.h"
#include "lexora/match.h"
#include "lexora/search.h"
#include "synth_dir.h"

int16_t stopsearch() { return 0; }

namespace {

struct Setup {
  lexora::bench::SynthDir data{"suggest"};
  std::vector<std::string> lemmas;
  std::vector<std::string> queries;
  std::vector<std::string> prefixes;
  std::string error;
};

Setup& Get() {
  static Setup s = [] {
    Setup s;
    auto db = s.data.Open(&s.error);
    if (!db) return s;
    s.lemmas = db->Complete("", std::numeric_limits<std::size_t>::max());  // every lemma, shown
    std::mt19937 rng(7);
    std::vector<std::string> words;
    for (const std::string& l : s.lemmas)
      if (l.size() >= 3 && l.size() <= 15 && l.find(' ') == std::string::npos) words.push_back(l);
    std::shuffle(words.begin(), words.end(), rng);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    for (std::size_t i = 0; i < 2000 && i < words.size(); ++i) {
      std::string q = words[i];
      int edits = static_cast<int>(i % 3);
      for (int e = 0; e < edits; ++e) {
        std::size_t at = rng() % q.size();
        switch (rng() % 4) {
          case 0:
            q.erase(at, 1);
            break;
          case 1:
            q.insert(at, 1, letters[rng() % 26]);
            break;
          case 2:
            q[at] = letters[rng() % 26];
            break;
          default:
            if (at + 1 < q.size()) std::swap(q[at], q[at + 1]);
            break;
        }
      }
      if (q.size() >= 3 && q.size() <= 15) s.queries.push_back(q);
      s.prefixes.push_back(words[i].substr(0, 1 + i % 6));
    }
    return s;
  }();
  return s;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

template <typename Fn>
void Latencies(benchmark::State& state, const std::vector<std::string>& inputs, Fn fn) {
  std::vector<double> us;
  us.reserve(inputs.size() * 4);
  for (auto _ : state) {
    for (const std::string& in : inputs) {
      auto t0 = std::chrono::steady_clock::now();
      fn(in);
      auto t1 = std::chrono::steady_clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
  }
  state.counters["p50_us"] = Percentile(us, 0.50);
  state.counters["p99_us"] = Percentile(us, 0.99);
  state.counters["max_us"] = Percentile(us, 1.0);
  state.counters["queries"] = static_cast<double>(inputs.size());
}

std::unique_ptr<lexora::Database> OpenOrSkip(benchmark::State& state) {
  Setup& s = Get();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return nullptr;
  }
  std::string error;
  auto db = s.data.Open(&error);
  if (!db) state.SkipWithError(error.c_str());
  return db;
}

void SuggestQueries(benchmark::State& state) {
  auto db = OpenOrSkip(state);
  if (!db) return;
  db->Suggest("warm");  // the table is built before the timing
  Latencies(state, Get().queries,
            [&](const std::string& q) { benchmark::DoNotOptimize(db->Suggest(q)); });
  state.counters["lemmas"] = static_cast<double>(Get().lemmas.size());
}
BENCHMARK(SuggestQueries)->Unit(benchmark::kMillisecond)->Iterations(3);

// Match lev and re with a literal prefix (`^abc.*x$`), the table built before
// the timing: the misspelt words of SuggestQueries, and patterns from them.
void MatchQueries(benchmark::State& state, const char* strategy) {
  auto db = OpenOrSkip(state);
  if (!db) return;
  db->Match(strategy, "warm", 1);
  std::vector<std::string> queries = Get().queries;
  if (std::string_view(strategy) == "re")
    for (std::string& q : queries) q = "^" + q.substr(0, 3) + ".*" + q.back() + "$";
  Latencies(state, queries, [&](const std::string& q) {
    benchmark::DoNotOptimize(db->Match(strategy, q, lexora::kDefaultMatchLimit));
  });
}
BENCHMARK_CAPTURE(MatchQueries, lev, "lev")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(MatchQueries, re_prefix, "re")->Unit(benchmark::kMillisecond)->Iterations(3);

void SuggestEveryLemma(benchmark::State& state) {
  Setup& s = Get();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  std::vector<std::string> some(s.queries.begin(),
                                s.queries.begin() + std::min<std::size_t>(100, s.queries.size()));
  Latencies(state, some, [&](const std::string& q) {
    const int max = q.size() <= 4 ? 1 : 2;
    int hits = 0;
    for (const std::string& l : s.lemmas) hits += lexora::OsaDistance(l, q) <= max;
    benchmark::DoNotOptimize(hits);
  });
}
BENCHMARK(SuggestEveryLemma)->Unit(benchmark::kMillisecond)->Iterations(1);

// Bytes the heap holds, large blocks (mapped on their own) included.
std::size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Times `first_use` on a fresh session each iteration and counts the heap it
// leaves behind (MB) as `counter`.
template <class FirstUse>
void TablesBuild(benchmark::State& state, const char* counter, FirstUse first_use) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = OpenOrSkip(state);
    if (!db) return;
    malloc_trim(0);
    const std::size_t before = HeapInUse();
    state.ResumeTiming();
    first_use(*db);
    state.PauseTiming();
    state.counters[counter] = static_cast<double>(HeapInUse() - before) / (1 << 20);
    db.reset();
    state.ResumeTiming();
  }
}

void SuggestTableBuild(benchmark::State& state) {
  TablesBuild(state, "table_MB", [](const lexora::Database& db) { db.Suggest("warm"); });
}
BENCHMARK(SuggestTableBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// The tables of a session that both matches and suggests, built on first use.
void MatchAndSuggestTablesBuild(benchmark::State& state) {
  TablesBuild(state, "tables_MB", [](const lexora::Database& db) {
    benchmark::DoNotOptimize(db.Match("lev", "warm", 10));
    db.Suggest("warm");
  });
}
BENCHMARK(MatchAndSuggestTablesBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void CompleteQueries(benchmark::State& state) {
  auto db = OpenOrSkip(state);
  if (!db) return;
  Latencies(state, Get().prefixes,
            [&](const std::string& p) { benchmark::DoNotOptimize(db->Complete(p)); });
}
BENCHMARK(CompleteQueries)->Unit(benchmark::kMillisecond)->Iterations(20);

// The session the threaded benchmarks share, its table built.
const lexora::Database* SharedSession() {
  static const std::unique_ptr<lexora::Database> db = [] {
    std::unique_ptr<lexora::Database> opened;
    if (!Get().error.empty()) return opened;
    std::string error;
    opened = Get().data.Open(&error);
    if (opened) opened->Suggest("warm");
    return opened;
  }();
  return db.get();
}

template <typename Fn>
void EachInput(benchmark::State& state, const std::vector<std::string>& inputs, Fn fn) {
  const lexora::Database* db = SharedSession();
  if (db == nullptr || inputs.empty()) return state.SkipWithError("no session");
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 97;
  for (auto _ : state) fn(*db, inputs[i++ % inputs.size()]);
  state.SetItemsProcessed(state.iterations());
}

void SuggestWord(benchmark::State& state) {
  EachInput(state, Get().queries, [](const lexora::Database& db, const std::string& q) {
    benchmark::DoNotOptimize(db.Suggest(q));
  });
}
BENCHMARK(SuggestWord)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

void CompleteWord(benchmark::State& state) {
  EachInput(state, Get().prefixes, [](const lexora::Database& db, const std::string& p) {
    benchmark::DoNotOptimize(db.Complete(p));
  });
}
BENCHMARK(CompleteWord)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
