// Timing of the database tool at production scale: `lxdb synth` with its
// default size (about 91,000 synsets), and `lxdb check` of the result. The
// target is under 10 s for the generation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Times the external tool by running it as a child process: one benchmark generates a database on
// every iteration, the other generates it once and times only the check. Both work in a temporary
// directory that is removed when the benchmark function returns.
struct Scratch {
  fs::path dir;
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "lxdb-bench-XXXXXX").string();
    // mkdtemp replaces the X's in tmpl in place, so tmpl holds the real path only after the call
    // succeeds.
    dir = mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::path();
  }
  ~Scratch() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters in a destructor.
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

int run(const std::string& args) {
  std::string cmd = std::string("\"") + LXDB_BINARY + "\" " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

void BM_SynthProduction(benchmark::State& state) {
  Scratch tmp;
  std::string out = (tmp.dir / "db").string();
  for (auto _ : state) {
    if (run("synth \"" + out + "\" --seed 1") != 0) {
      state.SkipWithError("lxdb synth failed");
      break;
    }
  }
  std::error_code ec;
  state.counters["noun_idx_MB"] =
      static_cast<double>(fs::file_size(fs::path(out) / "noun.idx", ec)) / 1e6;
}
// Wall time is needed because the work happens in the child, whose CPU time this process's own
// clock doesn't count.
BENCHMARK(BM_SynthProduction)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void BM_CheckProduction(benchmark::State& state) {
  Scratch tmp;
  std::string out = (tmp.dir / "db").string();
  // Runs before the loop, so generation stays out of the measured time.
  if (run("synth \"" + out + "\" --seed 1") != 0) {
    state.SkipWithError("lxdb synth failed");
    return;
  }
  for (auto _ : state) {
    if (run("check \"" + out + "\"") != 0) {
      state.SkipWithError("lxdb check found problems");
      break;
    }
  }
}
BENCHMARK(BM_CheckProduction)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
