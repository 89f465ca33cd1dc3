// lxdb: compiles a lexicon source into a database directory, checks a
// database directory, and generates synthetic databases.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "check.h"
#include "model.h"
#include "source.h"
#include "synth.h"
#include "writer.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int usage() {
  std::fputs(
      "usage: lxdb build SOURCE_DIR OUT_DIR\n"
      "       lxdb check DIR\n"
      "       lxdb synth OUT_DIR [--seed S] [--synsets N]\n",
      stderr);
  return kExitUsage;
}

void report(const lxdb::Diagnostics& diag) {
  for (const auto& w : diag.warnings) std::fprintf(stderr, "%s\n", w.c_str());
  for (const auto& e : diag.errors) std::fprintf(stderr, "%s\n", e.c_str());
}

int do_build(const std::string& src, const std::string& out) {
  lxdb::Lexicon lex;
  lxdb::Diagnostics diag;
  lxdb::read_source(src, lex, diag);
  if (diag.errors.empty()) lxdb::write_database(lex, out, diag);
  report(diag);
  if (!diag.errors.empty()) {
    std::fprintf(stderr, "lxdb build: %zu error%s, nothing written\n", diag.errors.size(),
                 diag.errors.size() == 1 ? "" : "s");
    return kExitFailed;
  }
  return kExitOk;
}

bool parse_number(const char* s, unsigned long long& v) {
  if (s == nullptr || *s == '\0' || *s == '-') return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtoull(s, &end, 10);
  return errno == 0 && *end == '\0';
}

int do_synth(int argc, char** argv) {
  std::string out = argv[2];
  unsigned long long seed = 1, synsets = lxdb::kDefaultSynthSynsets;
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return usage();
    unsigned long long v = 0;
    if (!parse_number(argv[i + 1], v)) {
      std::fprintf(stderr, "lxdb synth: bad number '%s'\n", argv[i + 1]);
      return usage();
    }
    if (std::strcmp(argv[i], "--seed") == 0) {
      seed = v;
    } else if (std::strcmp(argv[i], "--synsets") == 0) {
      if (v < 1 || v > 1000000) {
        std::fprintf(stderr, "lxdb synth: --synsets must be 1..1000000\n");
        return usage();
      }
      synsets = v;
    } else {
      return usage();
    }
  }
  lxdb::Lexicon lex;
  lxdb::Diagnostics diag;
  lxdb::synth_lexicon(seed, static_cast<long>(synsets), lex);
  lxdb::write_database(lex, out, diag);
  report(diag);
  return diag.errors.empty() ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "build") {
    if (argc != 4) return usage();
    return do_build(argv[2], argv[3]);
  }
  if (cmd == "check") {
    if (argc != 3) return usage();
    return lxdb::check_database(argv[2], stdout) == 0 ? kExitOk : kExitFailed;
  }
  if (cmd == "synth") {
    if (argc < 3 || argv[2][0] == '-') return usage();
    return do_synth(argc, argv);
  }
  if (cmd == "-h" || cmd == "--help") {
    usage();
    return kExitOk;
  }
  return usage();
}
