// Benchmarks of the grouping search and the sense-key routines on a database
// made by `lxdb synth` in a temporary directory (seed 1, the tool's default
// size unless LEXORA_BENCH_SYNSETS says otherwise), or the database directory
// named by LEXORA_BENCH_DB. Skipped when neither works.
//
// SynthGroupedMostPolysemous: the grouped search (-simsn) of the noun with the
// most senses, reported per sense pair (s/pair) as well as per search.
// SynthLXSnsToStr, SynthGetSynsetForSense: one call each, cycling through the
// senses of a shuffled list of nouns, verbs and adjectives.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "lexora/lexora.h"

int16_t stopsearch() { return 0; }

namespace {

namespace fs = std::filesystem;

struct Sense {
  IndexPtr idx;  // owned by the Db
  int sense;
  std::string key;
};

struct Db {
  std::string dir;
  bool made = false;  // made here: removed at exit
  std::string error;
  std::string polysemous;  // the noun with the most senses
  int polysemy = 0;
  std::vector<IndexPtr> entries;
  std::vector<Sense> senses;  // shuffled
  Db() = default;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db() {
    for (IndexPtr idx : entries) free_index(idx);
    std::error_code ec;
    if (made) fs::remove_all(dir, ec);
  }
};

std::string make_dir() {
  if (const char* env = std::getenv("LEXORA_BENCH_DB")) return env;
  std::string t = (fs::temp_directory_path() / "lexora-bench-group-XXXXXX").string();
  if (mkdtemp(t.data()) == nullptr) return {};
  std::string cmd = std::string(LXDB_BINARY) + " synth " + t + " --seed 1";
  if (const char* n = std::getenv("LEXORA_BENCH_SYNSETS")) cmd += std::string(" --synsets ") + n;
  cmd += " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    std::error_code ec;
    fs::remove_all(t, ec);
    return {};
  }
  return t;
}

// Lemmas of an index file, read straight from the file.
std::vector<std::string> lemmas(const std::string& path) {
  std::vector<std::string> out;
  FILE* fp = std::fopen(path.c_str(), "r");
  if (fp == nullptr) return out;
  char line[LX_INDEX_LINE];
  while (std::fgets(line, sizeof line, fp) != nullptr) {
    if (line[0] == ' ' || line[0] == '\n') continue;
    std::string s(line);
    out.push_back(s.substr(0, s.find(' ')));
  }
  std::fclose(fp);
  return out;
}

void fill_db(Db& db) {
  db.dir = make_dir();
  db.made = !db.dir.empty() && std::getenv("LEXORA_BENCH_DB") == nullptr;
  if (db.dir.empty()) {
    db.error = "no synthetic database (lxdb synth failed)";
    return;
  }
  setenv("LXSEARCHDIR", db.dir.c_str(), 1);
  if (lxinit() != 0) {
    db.error = "cannot open " + db.dir;
    return;
  }
  std::mt19937 rng(11);
  for (int pos : {NOUN, VERB, ADJ}) {
    std::vector<std::string> words = lemmas(db.dir + "/" + partnames[pos] + ".idx");
    if (pos == NOUN) {
      for (const std::string& w : words) {
        IndexPtr idx = index_lookup(w.c_str(), NOUN);
        if (idx == nullptr) continue;
        if (idx->off_cnt > db.polysemy) {
          db.polysemy = idx->off_cnt;
          db.polysemous = w;
        }
        free_index(idx);
      }
    }
    std::shuffle(words.begin(), words.end(), rng);
    words.resize(std::min<size_t>(words.size(), 1500));
    for (const std::string& w : words) {
      IndexPtr idx = index_lookup(w.c_str(), pos);
      if (idx == nullptr) continue;
      db.entries.push_back(idx);
      for (int s = 1; s <= idx->off_cnt; ++s) {
        char* key = LXSnsToStr(idx, s);
        if (key == nullptr) continue;
        db.senses.push_back(Sense{idx, s, key});
        std::free(key);
      }
    }
  }
  std::shuffle(db.senses.begin(), db.senses.end(), rng);
  if (db.senses.empty() || db.polysemy < 2) db.error = "database too small";
}

Db& db() {
  static Db d;
  static const bool filled = (fill_db(d), true);
  (void)filled;
  return d;
}

// Whether the database is usable; marks the benchmark skipped when not.
bool ready(benchmark::State& state) {
  if (db().error.empty()) return true;
  state.SkipWithError(db().error.c_str());
  return false;
}

void SynthGroupedMostPolysemous(benchmark::State& state) {
  if (!ready(state)) return;
  Db& d = db();
  const double pairs = d.polysemy * (d.polysemy - 1) / 2.0;
  size_t bytes = 0;
  for (auto _ : state) {
    const char* r = findtheinfo(d.polysemous.c_str(), NOUN, SEARCH_GROUPED, 0);
    bytes = std::char_traits<char>::length(r);
    benchmark::DoNotOptimize(r);
  }
  state.SetLabel(d.polysemous + ", " + std::to_string(d.polysemy) + " senses");
  state.counters["senses"] = d.polysemy;
  state.counters["report_bytes"] = static_cast<double>(bytes);
  state.counters["per_pair"] = benchmark::Counter(
      pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SynthLXSnsToStr(benchmark::State& state) {
  if (!ready(state)) return;
  Db& d = db();
  size_t i = 0;
  for (auto _ : state) {
    const Sense& s = d.senses[i++ % d.senses.size()];
    char* key = LXSnsToStr(s.idx, s.sense);
    benchmark::DoNotOptimize(key);
    std::free(key);
  }
}

void SynthGetSynsetForSense(benchmark::State& state) {
  if (!ready(state)) return;
  Db& d = db();
  size_t i = 0;
  for (auto _ : state) {
    SynsetPtr syn = GetSynsetForSense(d.senses[i++ % d.senses.size()].key.c_str());
    benchmark::DoNotOptimize(syn);
    if (syn != nullptr) free_synset(syn);
  }
}

BENCHMARK(SynthGroupedMostPolysemous)->Unit(benchmark::kMillisecond);
BENCHMARK(SynthLXSnsToStr);
BENCHMARK(SynthGetSynsetForSense);

}  // namespace

BENCHMARK_MAIN();
