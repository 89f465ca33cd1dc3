// Database sessions: the whole lx command, Describe and a prefix match
// in-process on one session from 1 and 4 threads (the lx command from 2 and 8
// too), beside the same from threads each on a session of its own, and an
// index lookup (session and classic) beside a plain bisection over a mapping
// of the same index.
//
// The database is made by `lxdb synth DIR --seed 1` in a temporary directory,
// or taken from LEXORA_BENCH_DB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "../lib/binsearch_view.h"
#include "../lib/session/access.h"
#include "index_lemmas.h"
#include "lexora/database.h"
#include "lexora/lexora.h"
#include "lexora/match.h"

int16_t stopsearch() { return 0; }

namespace {

struct Fixture {
  std::string dir;
  std::string temp;
  std::unique_ptr<lexora::Database> db;
  std::vector<std::string> words;  // noun lemmas, shuffled
  std::string error;

  Fixture() {
    if (const char* env = std::getenv("LEXORA_BENCH_DB")) {
      dir = env;
    } else {
      temp = std::filesystem::temp_directory_path() /
             ("lexora-session-bench-" + std::to_string(getpid()));
      dir = temp + "/db";
      std::filesystem::create_directories(temp);
      std::string cmd = std::string(LXDB_BINARY) + " synth " + dir + " --seed 1 >/dev/null";
      if (std::system(cmd.c_str()) != 0) {
        error = "lxdb synth failed";
        return;
      }
    }
    db = lexora::Database::Open(dir, &error);
    if (!db) return;
    words = lexora::bench::IndexFileLemmas(*db, NOUN);
    std::shuffle(words.begin(), words.end(), std::mt19937(1));
    if (words.size() > 8192) words.resize(8192);
    setenv("LXSEARCHDIR", dir.c_str(), 1);
    if (lxinit() != 0) error = "lxinit failed";
  }
  ~Fixture() {
    db.reset();
    if (!temp.empty()) std::filesystem::remove_all(temp);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

bool ready(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.db && f.error.empty() && !f.words.empty()) return true;
  state.SkipWithError(f.error.empty() ? "no database" : f.error.c_str());
  return false;
}

// One query of a word per iteration, each thread from its own place in the
// shuffled words, on the fixture's session or (`own`) on a session of the
// thread's own, opened and warmed before the timing: the anchor of what
// nothing shared between the threads costs.
template <typename Query>
void EachWord(benchmark::State& state, bool own, Query query) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  std::unique_ptr<lexora::Database> mine;
  if (own) {
    std::string error;
    mine = lexora::Database::Open(f.dir, &error);
    if (!mine) return state.SkipWithError(error.c_str());
    for (const std::string& w : f.words) query(*mine, w);  // the tables of a searched file
  }
  const lexora::Database& db = own ? *mine : *f.db;
  size_t i = static_cast<size_t>(state.thread_index()) * 997;
  for (auto _ : state) query(db, f.words[i++ % f.words.size()]);
  state.SetItemsProcessed(state.iterations());
}

void RunLx(const lexora::Database& db, const std::string& word) {
  lexora::LxOutput out = db.RunLx({word, "-synsn"});
  benchmark::DoNotOptimize(out.out.data());
}
// Every part of speech, base forms, every sense.
void Describe(const lexora::Database& db, const std::string& word) {
  benchmark::DoNotOptimize(db.Describe(word));
}
void MatchPrefix(const lexora::Database& db, const std::string& word) {
  benchmark::DoNotOptimize(db.Match("prefix", std::string_view(word).substr(0, 3), 20));
}

void RunLxSynsn(benchmark::State& state) { EachWord(state, false, RunLx); }
void RunLxSynsnOwnSession(benchmark::State& state) { EachWord(state, true, RunLx); }
void DescribeWord(benchmark::State& state) { EachWord(state, false, Describe); }
void DescribeWordOwnSession(benchmark::State& state) { EachWord(state, true, Describe); }
void MatchPrefixWord(benchmark::State& state) { EachWord(state, false, MatchPrefix); }
BENCHMARK(RunLxSynsn)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(RunLxSynsnOwnSession)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(DescribeWord)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(DescribeWordOwnSession)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(MatchPrefixWord)->Threads(1)->Threads(4)->UseRealTime();

// The parts of that command: the search of the word, and its base forms.
void SearchSynsn(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(f.db->Search(f.words[i++ % f.words.size()], NOUN, PTR_HYPERNYM));
}
BENCHMARK(SearchSynsn);

void ClassicFindtheinfoSynsn(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        findtheinfo(f.words[i++ % f.words.size()].c_str(), NOUN, PTR_HYPERNYM, 0));
}
BENCHMARK(ClassicFindtheinfoSynsn);

void BaseFormsNoun(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(f.db->BaseForms(f.words[i++ % f.words.size()], NOUN));
}
BENCHMARK(BaseFormsNoun);

void ReadSynsetRecord(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  std::vector<int32_t> offsets;
  for (size_t k = 0; k < 2048 && k < f.words.size(); ++k)
    if (auto e = f.db->Lookup(f.words[k], NOUN)) offsets.push_back(e->offsets[0]);
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(f.db->ReadSynset(NOUN, offsets[i++ % offsets.size()]));
}
BENCHMARK(ReadSynsetRecord);

// The textbook bisection over the lines of a mapping: probe the middle, skip
// to the next line start, compare its key.
std::string_view plain_bisect(std::string_view bytes, std::string_view key) {
  size_t lo = 0, hi = bytes.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    size_t start = mid == 0 ? 0 : bytes.find('\n', mid - 1);
    if (start == std::string_view::npos) {
      hi = mid;
      continue;
    }
    if (mid != 0) ++start;
    if (start >= bytes.size()) {
      hi = mid;
      continue;
    }
    size_t end = bytes.find(' ', start);
    std::string_view k = bytes.substr(start, end - start);
    int c = k.compare(key);
    if (c == 0) return bytes.substr(start, bytes.find('\n', start) - start);
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return {};
}

void PlainBisection(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  std::string_view bytes = lexora::detail::DatabaseAccess::index_bytes(*f.db, NOUN);
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(plain_bisect(bytes, f.words[i++ % f.words.size()]).data());
}
BENCHMARK(PlainBisection);

// The library's bisection over the same mapping (what a session's lookup runs).
void LibraryBisection(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  std::string_view bytes = lexora::detail::DatabaseAccess::index_bytes(*f.db, NOUN);
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        lexora::detail::find_sorted_line(bytes, f.words[i++ % f.words.size()]).data());
}
BENCHMARK(LibraryBisection);

void LibraryBisectionWithMemo(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  std::string_view bytes = lexora::detail::DatabaseAccess::index_bytes(*f.db, NOUN);
  auto memo = lexora::detail::SortedMemo::prepare(bytes);
  memo->fill(bytes);
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        lexora::detail::find_sorted_line(bytes, f.words[i++ % f.words.size()], memo.get()).data());
}
BENCHMARK(LibraryBisectionWithMemo);

// The same search answered from the table of the file's keys (what a
// session's lookup runs once the file has been searched often).
void LibraryHashLookup(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  std::string_view bytes = lexora::detail::DatabaseAccess::index_bytes(*f.db, NOUN);
  auto memo = lexora::detail::SortedMemo::prepare(bytes);
  memo->fill(bytes);
  auto hash = lexora::detail::SortedHash::make(bytes);
  if (!hash) {
    state.SkipWithError("no table for the index");
    return;
  }
  state.counters["table_MB"] = static_cast<double>(hash->memory()) / (1 << 20);
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(lexora::detail::find_sorted_line(bytes, f.words[i++ % f.words.size()],
                                                              memo.get(), hash.get())
                                 .data());
}
BENCHMARK(LibraryHashLookup);

void SessionLookup(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.db->Lookup(f.words[i++ % f.words.size()], NOUN));
}
BENCHMARK(SessionLookup);

void ClassicIndexLookup(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    IndexPtr idx = index_lookup(f.words[i++ % f.words.size()].c_str(), NOUN);
    benchmark::DoNotOptimize(idx);
    free_index(idx);
  }
}
BENCHMARK(ClassicIndexLookup);

// The classic lookup and the plain bisection in alternating batches of one
// run, so that both meet the same moments of a shared machine: `ratio` is
// the lookup's time over the bisection's. The two take different words in
// each round, so that neither finds lines the other has just brought in.
void ClassicLookupOverBisection(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  std::string_view bytes = lexora::detail::DatabaseAccess::index_bytes(*f.db, NOUN);
  constexpr size_t kBatch = 256;
  const size_t n = f.words.size();
  double plain_ns = 0, classic_ns = 0;
  size_t at = 0, lookups = 0;
  auto plain_batch = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t k = 0; k < kBatch; ++k)
      benchmark::DoNotOptimize(plain_bisect(bytes, f.words[(at + k) % n]).data());
    plain_ns +=
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  };
  auto classic_batch = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t k = 0; k < kBatch; ++k) {
      IndexPtr idx = index_lookup(f.words[(at + n / 2 + k) % n].c_str(), NOUN);
      benchmark::DoNotOptimize(idx);
      free_index(idx);
    }
    classic_ns +=
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  };
  bool plain_first =
      true;  // the order alternates, so that neither always runs on the other's cache
  for (auto _ : state) {
    if (plain_first) {
      plain_batch();
      classic_batch();
    } else {
      classic_batch();
      plain_batch();
    }
    plain_first = !plain_first;
    at += kBatch;
    lookups += kBatch;
  }
  if (lookups == 0) return;
  state.counters["plain_ns"] = plain_ns / static_cast<double>(lookups);
  state.counters["classic_ns"] = classic_ns / static_cast<double>(lookups);
  state.counters["ratio"] = classic_ns / plain_ns;
}
BENCHMARK(ClassicLookupOverBisection);

}  // namespace

BENCHMARK_MAIN();
