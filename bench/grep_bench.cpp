// Grep benchmarks.
//
// Regexec*: one regexec of the grep pattern per iteration, cycling through the
// first fields of an index (underscores already blanks): the cost per line.
// DoGrep*: the whole scan of an index file, written to /dev/null.
// GrepSearch*: the grep search through the driver, as `lx WORD -grepn` runs it.
//
// The index is the noun index of the database named by LEXORA_BENCH_DB, or of
// one made by `lxdb synth` in a temporary directory (seed 1); when neither
// works, a generated index of 120,000 lines shaped like a production one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lexora/lexora.h"
#include "lexora/lxgrep.h"
#include "lexora/regexp.h"

int16_t stopsearch() { return 0; }

namespace {

namespace fs = std::filesystem;

struct Corpus {
  std::string dir;                  // database directory, empty when generated
  std::string index;                // path of the noun index
  std::vector<std::string> fields;  // first fields, blanks for underscores
  bool opened = false;              // the library runs on this database
};

std::string make_temp_dir() {
  std::string templ = (fs::temp_directory_path() / "lexora-grep-bench-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) return "";
  return templ;
}

// Syllables for lemmas that look like words, some joined by '_' or '-'.
void generate_index(const std::string& path) {
  static const char* const syl[] = {"ka",  "lo",  "mi", "dog", "ter", "an",  "zu", "ple", "or",
                                    "vin", "sha", "ed", "ro",  "qui", "bel", "nu", "ast", "fe"};
  std::mt19937 rng(7);
  std::vector<std::string> lemmas;
  for (int i = 0; i < 120000; ++i) {
    std::string w;
    int parts = 1 + static_cast<int>(rng() % 3);
    for (int p = 0; p < parts; ++p) {
      if (p > 0) w += (rng() % 5 == 0) ? "-" : "_";
      int n = 1 + static_cast<int>(rng() % 3);
      for (int k = 0; k < n; ++k) w += syl[rng() % (sizeof syl / sizeof syl[0])];
    }
    lemmas.push_back(w);
  }
  std::sort(lemmas.begin(), lemmas.end());
  std::ofstream out(path);
  for (size_t i = 0; i < lemmas.size(); ++i)
    out << lemmas[i] << " n 2 2 @ ~ 2 0 " << 1000000 + i * 37 << " " << 2000000 + i * 41 << "\n";
}

Corpus make_corpus() {
  Corpus c;
  if (const char* env = std::getenv("LEXORA_BENCH_DB")) {
    c.dir = env;
  } else {
    std::string dir = make_temp_dir();
    std::string cmd = std::string(LXDB_BINARY) + " synth " + dir + "/db --seed 1 >/dev/null 2>&1";
    if (!dir.empty() && std::system(cmd.c_str()) == 0)
      c.dir = dir + "/db";
    else if (!dir.empty())
      generate_index(c.index = dir + "/noun.idx");
  }
  if (!c.dir.empty()) {
    c.index = c.dir + "/noun.idx";
    setenv("LXSEARCHDIR", c.dir.c_str(), 1);
    c.opened = lxinit() == 0;
  }
  std::ifstream in(c.index);
  std::string line;
  while (std::getline(in, line)) {
    std::string f = line.substr(0, line.find(' '));
    for (char& ch : f)
      if (ch == '_') ch = ' ';
    c.fields.push_back(f);
  }
  return c;
}

Corpus& corpus() {
  static Corpus c = make_corpus();
  return c;
}

std::string grep_pattern(const std::string& w) {
  return "(^" + w + ")|(" + w + "[ ]*$)|([- ]+" + w + "[- ]+)";
}

struct FreeRegexp {
  void operator()(regexp* r) const { std::free(r); }
};

void RegexecPerLine(benchmark::State& state, const std::string& word) {
  Corpus& c = corpus();
  std::unique_ptr<regexp, FreeRegexp> prog(regcomp(grep_pattern(word).c_str()));
  if (!prog || c.fields.empty()) {
    state.SkipWithError("no pattern or no index");
    return;
  }
  size_t i = 0;
  int64_t matches = 0;
  for (auto _ : state) {
    matches += regexec(prog.get(), c.fields[i].c_str());
    if (++i == c.fields.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["match_share"] =
      benchmark::Counter(static_cast<double>(matches) / static_cast<double>(state.iterations()));
}

void RegexecPathological(benchmark::State& state) {
  // Exponential backtracking for a naive matcher; the memo of failed branch
  // points keeps it polynomial.
  std::unique_ptr<regexp, FreeRegexp> prog(regcomp("(a|aa)*c"));
  std::string subject = std::string(60, 'a') + "bc";
  for (auto _ : state) benchmark::DoNotOptimize(regexec(prog.get(), subject.c_str()));
}

void DoGrep(benchmark::State& state, const std::string& word) {
  Corpus& c = corpus();
  FILE* in = std::fopen(c.index.c_str(), "r");
  FILE* out = std::fopen("/dev/null", "w");
  if (in == nullptr || out == nullptr) {
    state.SkipWithError("no index");
    return;
  }
  for (auto _ : state) {
    std::rewind(in);
    do_grep(word.c_str(), in, out);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.fields.size()));
  std::fclose(in);
  std::fclose(out);
}

void GrepSearch(benchmark::State& state, const std::string& word) {
  Corpus& c = corpus();
  if (!c.opened) {
    state.SkipWithError("no database");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) bytes = std::strlen(findtheinfo(word.c_str(), NOUN, SEARCH_GREP, 0));
  state.counters["report_bytes"] = static_cast<double>(bytes);
}

}  // namespace

// Short strings common in the synthetic vocabulary, a rare one, one with
// special characters (no line is skipped), and the empty string (every line
// matches at once).
BENCHMARK_CAPTURE(RegexecPerLine, kou, std::string("kou"));
BENCHMARK_CAPTURE(RegexecPerLine, a, std::string("a"));
BENCHMARK_CAPTURE(RegexecPerLine, dot, std::string("k.u"));
BENCHMARK_CAPTURE(RegexecPerLine, empty, std::string(""));
BENCHMARK(RegexecPathological)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoGrep, kou, std::string("kou"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoGrep, lil, std::string("lil"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoGrep, a, std::string("a"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoGrep, dot, std::string("k.u"))->Unit(benchmark::kMillisecond);
// The pattern classes of the comparison with the shell pipeline
// (bench/speed_compare.sh), and nested repetitions.
BENCHMARK_CAPTURE(DoGrep, long_plain, std::string("nusnorlokba"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoGrep, anchored, std::string("^bra"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoGrep, alternation, std::string("kour|tun"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoGrep, gaps, std::string("th.*ch.*lba"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoGrep, stars_x, std::string(".*.*.*.*.*.*.*.*.*.*.*.*x"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoGrep, stars_e, std::string(".*.*.*.*.*.*.*.*.*.*.*.*e"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoGrep, stars_any, std::string("(.*.*.*.*.*.*.*.*.*.*.*.*)q"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GrepSearch, kou, std::string("kou"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GrepSearch, lil, std::string("lil"))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
