// Database access benchmarks.
//
// Gen*: files generated here, shaped like a production index (120,000 lines,
// about 4.4 MB) and a data file of 80,000 synsets; they need nothing else.
// Synth*: a database made by `lxdb synth` in a temporary directory (seed 1,
// the tool's default size unless LEXORA_BENCH_SYNSETS says otherwise), or the
// database directory named by LEXORA_BENCH_DB.  Skipped when neither works.
//
// Every lookup benchmark cycles through a shuffled list of words, so each
// iteration is one lookup of a different word with the file warm in cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lexora/lexora.h"

int16_t stopsearch() { return 0; }

namespace {

namespace fs = std::filesystem;

struct Corpus {
  std::string dir;               // the database directory the files are in
  FILE* index = nullptr;         // the index, a stream of the program's own
  FILE* index_stream = nullptr;  // the same file through an unmappable stream
  FILE* data = nullptr;
  std::vector<std::string> words;    // present, shuffled
  std::vector<std::string> missing;  // absent, shuffled
  std::vector<std::string> variant;  // present words with '_' asked with '-'
  std::vector<long> offsets;         // synset offsets of the data file, shuffled
  long index_bytes = 0;
  long index_lines = 0;
  int pos = NOUN;  // part of speech whose files these are
  std::string error;
  std::string made_dir;  // a directory this program made, removed at exit

  Corpus() = default;
  Corpus(Corpus&& o) noexcept { *this = std::move(o); }
  Corpus& operator=(Corpus&& o) noexcept {
    dir = std::move(o.dir);
    std::swap(index, o.index);
    std::swap(index_stream, o.index_stream);
    std::swap(data, o.data);
    words = std::move(o.words);
    missing = std::move(o.missing);
    variant = std::move(o.variant);
    offsets = std::move(o.offsets);
    index_bytes = o.index_bytes;
    index_lines = o.index_lines;
    pos = o.pos;
    error = std::move(o.error);
    std::swap(made_dir, o.made_dir);
    return *this;
  }
  ~Corpus() {
    for (FILE* f : {index, index_stream, data})
      if (f != nullptr) std::fclose(f);
    std::error_code ec;
    if (!made_dir.empty()) fs::remove_all(made_dir, ec);
  }
};

// A stream over a descriptor that stdio cannot name (fileno gives -1), so the
// search must probe it with seeks and reads as a plain stream would.
FILE* unmappable_stream(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return nullptr;
  cookie_io_functions_t io{};
  io.read = [](void* c, char* buf, size_t n) -> ssize_t {
    return read(static_cast<int>(reinterpret_cast<intptr_t>(c)), buf, n);
  };
  io.seek = [](void* c, off64_t* pos, int whence) -> int {
    off_t r = lseek(static_cast<int>(reinterpret_cast<intptr_t>(c)), *pos, whence);
    if (r < 0) return -1;
    *pos = r;
    return 0;
  };
  io.close = [](void* c) -> int { return close(static_cast<int>(reinterpret_cast<intptr_t>(c))); };
  return fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "r", io);
}

std::string temp_dir(const char* tag) {
  std::string t =
      (fs::temp_directory_path() / (std::string("lexora-bench-") + tag + "-XXXXXX")).string();
  if (mkdtemp(t.data()) == nullptr) return {};
  return t;
}

std::string random_word(std::mt19937& rng) {
  std::uniform_int_distribution<int> len(3, 11), letter('a', 'z'), coin(0, 9);
  std::string w;
  for (int i = len(rng); i > 0; --i) w.push_back(static_cast<char>(letter(rng)));
  if (coin(rng) < 2) {
    w.push_back('_');
    for (int i = len(rng) / 2 + 1; i > 0; --i) w.push_back(static_cast<char>(letter(rng)));
  }
  return w;
}

void finish(Corpus& c, const std::string& index_path, std::mt19937& rng) {
  c.index = std::fopen(index_path.c_str(), "r");
  c.index_stream = unmappable_stream(index_path);
  c.index_bytes = static_cast<long>(fs::file_size(index_path));
  std::set<std::string> present(c.words.begin(), c.words.end());
  while (c.missing.size() < 10000) {
    std::string w = random_word(rng);
    if (!present.count(w)) c.missing.push_back(w);
  }
  for (const std::string& w : c.words)
    if (w.find('_') != std::string::npos && c.variant.size() < 10000) {
      std::string v = w;
      std::replace(v.begin(), v.end(), '_', '-');
      c.variant.push_back(v);
    }
  std::shuffle(c.words.begin(), c.words.end(), rng);
  std::shuffle(c.offsets.begin(), c.offsets.end(), rng);
}

// 120,000 index lines of about 37 bytes and 80,000 data lines.
Corpus make_generated() {
  Corpus c;
  std::mt19937 rng(42);
  std::string dir = temp_dir("gen");
  if (dir.empty()) {
    c.error = "no temporary directory";
    return c;
  }
  c.made_dir = dir;
  std::string data;
  data.reserve(80000 * 160);
  data += "  1 generated data file\n";
  std::uniform_int_distribution<int> ptrs(1, 6), small(1, 3);
  while (c.offsets.size() < 80000) {
    long at = static_cast<long>(data.size());
    c.offsets.push_back(at);
    char head[64];
    std::snprintf(head, sizeof head, "%08ld 05 n 02 %s 0 %s 0 ", at, random_word(rng).c_str(),
                  random_word(rng).c_str());
    data += head;
    int n = ptrs(rng);
    data += "00" + std::to_string(n);
    for (int i = 0; i < n; ++i) {
      char p[40];
      std::snprintf(p, sizeof p, " @ %08ld n 0000", static_cast<long>(rng() % 12000000));
      data += p;
    }
    data += " | a made-up gloss that is about as long as a real one; \"an example\"\n";
  }
  std::set<std::string> words;
  while (words.size() < 120000) words.insert(random_word(rng));
  std::string index = "  1 generated index file\n";
  for (const std::string& w : words) {
    index += w + " n ";
    int senses = small(rng);
    index += std::to_string(senses) + " 2 @ ~ " + std::to_string(senses);
    for (int i = 0; i < senses; ++i)
      index += " " + std::to_string(c.offsets[rng() % c.offsets.size()]);
    index += "\n";
  }
  std::ofstream(dir + "/noun.idx", std::ios::binary) << index;
  std::ofstream(dir + "/noun.dat", std::ios::binary) << data;
  // The other files start-up opens, empty.
  for (const char* f :
       {"verb.dat", "adj.dat", "adv.dat", "verb.idx", "adj.idx", "adv.idx", "sense.idx",
        "cousin.tps", "cousin.exc", "noun.exc", "verb.exc", "adj.exc", "adv.exc"})
    std::ofstream(dir + "/" + f, std::ios::binary);
  c.dir = dir;
  c.words.assign(words.begin(), words.end());
  c.index_lines = static_cast<long>(words.size());
  c.data = std::fopen((dir + "/noun.dat").c_str(), "r");
  finish(c, dir + "/noun.idx", rng);
  return c;
}

// The database of lxdb synth (or LEXORA_BENCH_DB); the files of the part of
// speech with the largest index are used.
Corpus make_synth() {
  Corpus c;
  std::string dir;
  if (const char* env = std::getenv("LEXORA_BENCH_DB")) {
    dir = env;
  } else {
    dir = temp_dir("synth");
    c.made_dir = dir;
    std::string cmd = std::string(LXDB_BINARY) + " synth " + dir + " --seed 1";
    if (const char* n = std::getenv("LEXORA_BENCH_SYNSETS")) cmd += std::string(" --synsets ") + n;
    cmd += " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      c.error = "lxdb synth failed";
      return c;
    }
  }
  std::uintmax_t largest = 0;
  for (int p = NOUN; p <= ADV; ++p) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(dir + "/" + partnames[p] + ".idx", ec);
    if (!ec && size > largest) {
      largest = size;
      c.pos = p;
    }
  }
  const std::string base = dir + "/" + partnames[c.pos];
  std::ifstream in(base + ".idx");
  std::string line;
  std::set<long> offsets;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ' ') continue;
    std::istringstream f(line);
    std::string wd, pos, tok;
    int senses = 0, nptr = 0, noff = 0;
    f >> wd >> pos >> senses >> nptr;
    for (int i = 0; i < nptr; ++i) f >> tok;
    f >> noff;
    for (long o; noff-- > 0 && (f >> o);) offsets.insert(o);
    c.words.push_back(wd);
  }
  c.index_lines = static_cast<long>(c.words.size());
  if (c.words.size() < 1000) {
    c.error =
        "lxdb synth gave no production-size index (" + std::to_string(c.words.size()) + " lines)";
    return c;
  }
  c.offsets.assign(offsets.begin(), offsets.end());
  c.data = std::fopen((base + ".dat").c_str(), "r");
  c.dir = dir;
  std::mt19937 rng(7);
  finish(c, base + ".idx", rng);
  return c;
}

Corpus& generated() {
  static Corpus c = make_generated();
  return c;
}
Corpus& synth() {
  static Corpus c = make_synth();
  return c;
}

bool ready(benchmark::State& state, Corpus& c) {
  if (!c.error.empty()) {
    state.SkipWithError(c.error.c_str());
    return false;
  }
  state.counters["index_lines"] = static_cast<double>(c.index_lines);
  state.counters["index_MB"] = static_cast<double>(c.index_bytes) / 1e6;
  return true;
}

// Opens the corpus' directory as the classic interface's database.
struct AsDatabaseFiles {
  explicit AsDatabaseFiles(Corpus& c) {
    static bool started = false;
    setenv("LXSEARCHDIR", c.dir.c_str(), 1);
    ok = (started ? re_lxinit() : lxinit()) == 0;
    started = true;
  }
  bool ok = false;
};

// bin_search on the start-up's index stream.
template <Corpus& (*Get)()>
void BinSearch(benchmark::State& state) {
  Corpus& c = Get();
  if (!ready(state, c)) return;
  AsDatabaseFiles files(c);
  if (!files.ok) return state.SkipWithError("start-up failed");
  size_t i = 0;
  for (auto _ : state) {
    char* line = bin_search(c.words[i++ % c.words.size()].c_str(), indexfps[c.pos]);
    benchmark::DoNotOptimize(line);
  }
}

// bin_search on a stream of the program's own, bisected through the stream.
void GenBinSearchOwnStream(benchmark::State& state) {
  Corpus& c = generated();
  if (!ready(state, c)) return;
  size_t i = 0;
  for (auto _ : state) {
    char* line = bin_search(c.words[i++ % c.words.size()].c_str(), c.index);
    benchmark::DoNotOptimize(line);
  }
}

void GenBinSearchStream(benchmark::State& state) {
  Corpus& c = generated();
  if (!ready(state, c)) return;
  size_t i = 0;
  for (auto _ : state) {
    char* line = bin_search(c.words[i++ % c.words.size()].c_str(), c.index_stream);
    benchmark::DoNotOptimize(line);
  }
}

template <Corpus& (*Get)()>
void IndexLookup(benchmark::State& state) {
  Corpus& c = Get();
  if (!ready(state, c)) return;
  AsDatabaseFiles files(c);
  if (!files.ok) return state.SkipWithError("start-up failed");
  size_t i = 0;
  for (auto _ : state) {
    IndexPtr idx = index_lookup(c.words[i++ % c.words.size()].c_str(), c.pos);
    benchmark::DoNotOptimize(idx);
    free_index(idx);
  }
}

template <Corpus& (*Get)()>
void IndexLookupMissing(benchmark::State& state) {
  Corpus& c = Get();
  if (!ready(state, c)) return;
  AsDatabaseFiles files(c);
  if (!files.ok) return state.SkipWithError("start-up failed");
  size_t i = 0;
  for (auto _ : state) {
    IndexPtr idx = index_lookup(c.missing[i++ % c.missing.size()].c_str(), c.pos);
    benchmark::DoNotOptimize(idx);
    free_index(idx);
  }
}

// Words with a hyphen where the index has an underscore: four lookups each.
template <Corpus& (*Get)()>
void GetIndexVariants(benchmark::State& state) {
  Corpus& c = Get();
  if (!ready(state, c)) return;
  if (c.variant.empty()) return state.SkipWithError("no collocations in the index");
  AsDatabaseFiles files(c);
  if (!files.ok) return state.SkipWithError("start-up failed");
  size_t i = 0;
  for (auto _ : state) {
    IndexPtr idx = getindex(c.variant[i++ % c.variant.size()].c_str(), c.pos);
    benchmark::DoNotOptimize(idx);
    free_index(idx);
  }
}

template <Corpus& (*Get)()>
void ReadSynset(benchmark::State& state) {
  Corpus& c = Get();
  if (!ready(state, c)) return;
  if (c.offsets.empty() || c.data == nullptr) return state.SkipWithError("no data file");
  AsDatabaseFiles files(c);
  if (!files.ok) return state.SkipWithError("start-up failed");
  size_t i = 0;
  for (auto _ : state) {
    SynsetPtr s = read_synset(c.pos, c.offsets[i++ % c.offsets.size()], "");
    benchmark::DoNotOptimize(s);
    free_synset(s);
  }
}

}  // namespace

BENCHMARK(BinSearch<generated>)->Name("GenBinSearch");
BENCHMARK(GenBinSearchStream);
BENCHMARK(GenBinSearchOwnStream);
BENCHMARK(IndexLookup<generated>)->Name("GenIndexLookup");
BENCHMARK(IndexLookupMissing<generated>)->Name("GenIndexLookupMissing");
BENCHMARK(GetIndexVariants<generated>)->Name("GenGetIndexVariants");
BENCHMARK(ReadSynset<generated>)->Name("GenReadSynset");
BENCHMARK(BinSearch<synth>)->Name("SynthBinSearchLargestIndex");
BENCHMARK(IndexLookup<synth>)->Name("SynthIndexLookup");
BENCHMARK(IndexLookupMissing<synth>)->Name("SynthIndexLookupMissing");
BENCHMARK(GetIndexVariants<synth>)->Name("SynthGetIndexVariants");
BENCHMARK(ReadSynset<synth>)->Name("SynthReadSynset");

BENCHMARK_MAIN();
