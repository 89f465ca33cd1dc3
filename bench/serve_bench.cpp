// Where the time of one HTTP answer goes, without the network: the server's
// routing of a /v1/define request beside the document it returns, on a
// synthetic database made by `lxdb synth` (LEXORA_BENCH_DB=DIR uses another).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "index_lemmas.h"
#include "lexora/database.h"
#include "lexora/render.h"
#include "lexora/search.h"
#include "metrics.h"
#include "router.h"

int16_t stopsearch() { return 0; }

namespace {

struct Fixture {
  std::string dir;
  bool made = false;
  std::unique_ptr<lexora::Database> db;
  std::vector<std::string> words;  // every 7th lemma of the four index files
  lexora::server::Metrics metrics;
  std::unique_ptr<lexora::server::Router> router;

  Fixture() {
    if (const char* env = std::getenv("LEXORA_BENCH_DB")) {
      dir = env;
    } else {
      char tmpl[] = "/tmp/lexora-serve-bench-XXXXXX";
      if (mkdtemp(tmpl) == nullptr) return;
      dir = std::string(tmpl) + "/db";
      made = true;
      std::string cmd = std::string(LXDB_BINARY) + " synth '" + dir + "' >/dev/null";
      if (std::system(cmd.c_str()) != 0) return;
    }
    std::string error;
    db = lexora::Database::Open(dir, &error);
    if (!db) return;
    std::size_t n = 0;
    for (int pos = 1; pos <= 4; ++pos)
      for (std::string& lemma : lexora::bench::IndexFileLemmas(*db, pos))
        if (n++ % 7 == 0) words.push_back(std::move(lemma));
    router = std::make_unique<lexora::server::Router>(*db, metrics);
  }
  ~Fixture() {
    if (made) {
      std::string cmd = "rm -rf '" + dir.substr(0, dir.rfind('/')) + "'";
      (void)std::system(cmd.c_str());
    }
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

bool Ready(benchmark::State& state) {
  if (F().router && !F().words.empty()) return true;
  state.SkipWithError("no synthetic database (lxdb synth failed)");
  return false;
}

// Describe and DefineJson alone: the document of one word.
void BM_DefineDocument(benchmark::State& state) {
  if (!Ready(state)) return;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& w = F().words[i++ % F().words.size()];
    benchmark::DoNotOptimize(lexora::render::DefineJson(w, F().db->Describe(w)));
  }
}
BENCHMARK(BM_DefineDocument);

// Describe alone.
void BM_Describe(benchmark::State& state) {
  if (!Ready(state)) return;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F().db->Describe(F().words[i++ % F().words.size()]));
  }
}
BENCHMARK(BM_Describe);

// The whole answer the server builds for GET /v1/define?word=W.
void BM_RouteDefine(benchmark::State& state) {
  if (!Ready(state)) return;
  std::vector<std::string> targets;
  for (const std::string& w : F().words) targets.push_back("/v1/define?word=" + w);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F().router->Handle("GET", targets[i++ % targets.size()]));
  }
}
BENCHMARK(BM_RouteDefine);

// The routing itself, on an answer that costs nothing.
void BM_RouteHealthz(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(F().router->Handle("GET", "/healthz"));
}
BENCHMARK(BM_RouteHealthz);

}  // namespace

BENCHMARK_MAIN();
