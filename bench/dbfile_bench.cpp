// The cost of the SIGBUS guard around reads of a mapping.
//
// GuardEnterLeave: one guarded region around nothing (the fixed cost a
// search pays once). MemchrLine/GuardedMemchrLine: finding the end of a
// 40-byte line in a mapped file, bare and inside a region of its own (the
// worst case: a region per probe instead of one per search).
// ClassicStartup: re_lxinit on the sample database (closing and opening
// every file, reading the lexicographer file names), the library's part of
// a program's start-up.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../lib/dbfile/dbfile.h"
#include "lexora/lexora.h"

int16_t stopsearch() { return 0; }

namespace {

void GuardEnterLeave(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    bool ok = lexora::guarded_read([&] { benchmark::DoNotOptimize(n); });
    benchmark::DoNotOptimize(ok);
  }
}

struct MappedLines {
  lexora::MappedFile map;
  MappedLines() {
    char path[] = "/tmp/lexora-dbfile-bench-XXXXXX";
    int fd = mkstemp(path);
    std::string line(39, 'x');
    line += '\n';
    for (int i = 0; i < 100000; ++i)
      if (write(fd, line.data(), line.size()) < 0) break;
    map = lexora::MappedFile::map(fd);
    close(fd);
    unlink(path);
  }
};

const MappedLines& lines() {
  static MappedLines m;
  return m;
}

void MemchrLine(benchmark::State& state) {
  const lexora::MappedFile& m = lines().map;
  size_t at = 0;
  for (auto _ : state) {
    const void* nl = std::memchr(m.data() + at, '\n', m.size() - at);
    benchmark::DoNotOptimize(nl);
    at = (at + 4099) % (m.size() - 64);
  }
}

void GuardedMemchrLine(benchmark::State& state) {
  const lexora::MappedFile& m = lines().map;
  size_t at = 0;
  for (auto _ : state) {
    const void* nl = nullptr;
    bool ok = lexora::guarded_read([&] { nl = std::memchr(m.data() + at, '\n', m.size() - at); });
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(nl);
    at = (at + 4099) % (m.size() - 64);
  }
}

void ClassicStartup(benchmark::State& state) {
  const char* dir = std::getenv("LEXORA_BENCH_DB");
  setenv("LXSEARCHDIR", dir != nullptr ? dir : LEXORA_SAMPLE_DICT, 1);
  if (lxinit() != 0) {
    state.SkipWithError("the database does not open");
    return;
  }
  for (auto _ : state) {
    int16_t r = re_lxinit();
    benchmark::DoNotOptimize(r);
  }
}

}  // namespace

BENCHMARK(GuardEnterLeave);
BENCHMARK(ClassicStartup);
BENCHMARK(MemchrLine);
BENCHMARK(GuardedMemchrLine);
BENCHMARK_MAIN();
