// lxdb: compiles a lexicon source into a database directory, checks a
// database directory, and generates synthetic databases.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "check.h"
#include "decompile.h"
#include "diff.h"
#include "export.h"
#include "lexora/database.h"
#include "model.h"
#include "publish.h"
#include "source.h"
#include "synth.h"
#include "writer.h"

namespace {

// Runs one subcommand per call and turns its outcome into an exit status. main passes the
// arguments to run, which checks their number and shape and hands over to a do_ function or
// straight to the library. Library calls collect problems in a Diagnostics, which report prints to
// stderr, so stdout carries only results. build and synth write the database first and then its
// suggestion index, which needs a database it can open. Last, main flushes stdout, and a failure
// there overrides the command's status.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitWriteError = 255;

// The usage and the workflow of a lexicon kept as files, for --help.
constexpr const char* kWorkflow =
    "\n"
    "Editing a database:\n"
    "  lxdb decompile DB SRC    the readable source of any database (refused when damaged; --force "
    "skips)\n"
    "  (edit the files of SRC; data/README.md and lxdb(1) describe them)\n"
    "  lxdb build SRC NEW       compile it (nothing is written when the source has errors)\n"
    "  lxdb check NEW           validate the result\n"
    "  lxdb diff DB NEW         review what changed, by content (exit 0 equal, 1 different, 2 "
    "trouble)\n"
    "  lxdb build SRC DB        publish: DB is replaced in one step, readers see one version "
    "whole\n"
    "  lxdb export DB --format jsonl|csv|ontolex [-o FILE]   for data tools and triple stores\n";

// Returns the usage status so that callers can print the text and leave with one `return usage()`.
int usage() {
  std::fputs(
      "usage: lxdb build SOURCE_DIR OUT_DIR\n"
      "       lxdb check DIR\n"
      "       lxdb decompile DB_DIR SOURCE_DIR [--force]\n"
      "       lxdb diff DB_DIR1 DB_DIR2 [--json]\n"
      "       lxdb export DB_DIR --format jsonl|csv|ontolex [-o FILE]\n"
      "       lxdb synth OUT_DIR [--seed S] [--synsets N]\n"
      "       lxdb index DIR\n",
      stderr);
  return kExitUsage;
}

// Writes the collected problems, each line after `prefix`.
void report(const lxdb::Diagnostics& diag, const char* prefix = "") {
  // Warnings come before errors, so the errors end up next to any closing summary line the caller
  // prints.
  for (const auto& w : diag.warnings) std::fprintf(stderr, "%s%s\n", prefix, w.c_str());
  for (const auto& e : diag.errors) std::fprintf(stderr, "%s%s\n", prefix, e.c_str());
}

int do_decompile(const std::string& db, const std::string& src, bool force) {
  std::map<std::string, std::string> files;
  lxdb::Diagnostics diag;
  if (lxdb::decompile_database(db, force, files, diag))
    lxdb::publish_database(files, src, diag, lxdb::PublishAs{true, force});
  report(diag);
  if (!diag.errors.empty()) {
    std::fprintf(stderr, "lxdb decompile: %zu problem%s, nothing written%s\n", diag.errors.size(),
                 diag.errors.size() == 1 ? "" : "s",
                 force ? "" : " (--force leaves damaged records out)");
    return kExitFailed;
  }
  return kExitOk;
}

int do_export(int argc, char** argv) {
  std::string db, file, format;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // An option without a value, such as a final "-o", fails this test and falls through to the
    // '-' branch, which prints the usage. A second plain argument ends there too, since db is
    // already set.
    if ((a == "--format" || a == "-o") && i + 1 < argc) {
      (a == "-o" ? file : format) = argv[++i];
    } else if (a.rfind("--format=", 0) == 0) {
      format = a.substr(9);
    } else if (a[0] == '-' || !db.empty()) {
      return usage();
    } else {
      db = a;
    }
  }
  lxdb::ExportFormat f;
  if (format == "jsonl")
    f = lxdb::ExportFormat::kJsonl;
  else if (format == "csv")
    f = lxdb::ExportFormat::kCsv;
  else if (format == "ontolex")
    f = lxdb::ExportFormat::kOntolex;
  else {
    std::fprintf(stderr, "lxdb export: --format must be jsonl, csv or ontolex\n");
    return usage();
  }
  if (db.empty()) return usage();
  lxdb::Diagnostics diag;
  bool ok = false;
  // Without -o the export goes straight to stdout; write errors still held in the buffer surface
  // in main's final flush.
  if (file.empty()) {
    ok = lxdb::export_database(db, f, stdout, diag);
  } else {
    // Written beside FILE and renamed over it when complete.
    const std::string tmp = file + ".lxdb-" + std::to_string(::getpid()) + ".tmp";
    // The x mode makes fopen fail if the temporary name already exists, so a file left there is
    // not overwritten. In that case the remove below is not reached either, as this run did not
    // create the file.
    std::FILE* out = std::fopen(tmp.c_str(), "wbx");
    if (out == nullptr) {
      diag.error(lxdb::Loc{tmp, 0}, std::string("cannot write: ") + std::strerror(errno));
    } else {
      ok = lxdb::export_database(db, f, out, diag);
      // fclose writes out the last buffered bytes, so a full disk may show only here; its result
      // must be known before the rename puts the new file in place of the old one.
      if (std::fclose(out) != 0) {
        ok = false;
        diag.error(lxdb::Loc{tmp, 0}, std::string("cannot write: ") + std::strerror(errno));
      }
      if (ok && std::rename(tmp.c_str(), file.c_str()) != 0) {
        ok = false;
        diag.error(lxdb::Loc{file, 0}, std::string("cannot write: ") + std::strerror(errno));
      }
      // Any failure after the open ends here: the temporary file is deleted and an existing target
      // keeps its content.
      if (!ok) std::remove(tmp.c_str());
    }
  }
  report(diag, "lxdb export: ");
  return ok ? kExitOk : kExitFailed;
}

// Writes the suggestion index of the database in `dir` (which build and synth
// leave beside the index files, and `lxdb index` writes anew).
bool write_suggest_index(const std::string& dir, const char* prefix) {
  std::string error;
  std::unique_ptr<lexora::Database> db = lexora::Database::Open(dir, &error);
  if (db == nullptr) {
    std::fprintf(stderr, "%s%s", prefix, error.c_str());
    std::fprintf(stderr, "%scannot open the database in '%s'\n", prefix, dir.c_str());
    return false;
  }
  if (!db->WriteSuggestIndex(&error)) {
    std::fprintf(stderr, "%scannot write the suggestion index: %s\n", prefix, error.c_str());
    return false;
  }
  return true;
}

int do_build(const std::string& src, const std::string& out) {
  lxdb::Lexicon lex;
  lxdb::Diagnostics diag;
  lxdb::read_source(src, lex, diag);
  // A source with errors never reaches write_database, so an existing output directory stays as it
  // was. Warnings alone do not stop the build.
  if (diag.errors.empty()) lxdb::write_database(lex, out, diag);
  report(diag);
  if (!diag.errors.empty()) {
    std::fprintf(stderr, "lxdb build: %zu error%s, nothing written\n", diag.errors.size(),
                 diag.errors.size() == 1 ? "" : "s");
    return kExitFailed;
  }
  return write_suggest_index(out, "lxdb build: ") ? kExitOk : kExitFailed;
}

bool parse_number(const char* s, unsigned long long& v) {
  // strtoull accepts a minus sign and wraps the value, so "-1" would become a huge number; it is
  // refused before parsing.
  if (s == nullptr || *s == '\0' || *s == '-') return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtoull(s, &end, 10);
  // errno was cleared because strtoull sets it on overflow but does not reset it on success. The
  // end test refuses trailing text: "12x" stops at 'x'.
  return errno == 0 && *end == '\0';
}

int do_synth(int argc, char** argv) {
  std::string out = argv[2];
  // The seed is fixed at 1 unless given, so runs without --seed all pass the same seed to
  // synth_lexicon.
  unsigned long long seed = 1, synsets = lxdb::kDefaultSynthSynsets;
  // Options come in name and value pairs after the directory: for "--seed 7 --synsets 500" i is 3,
  // then 5. The value is parsed before the name is looked at, so a bad number is reported even for
  // an unknown option.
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
      // The upper bound is itself a long, so the later cast of synsets to long cannot change the
      // value.
      if (v < 1 || v > static_cast<unsigned long long>(lxdb::kMaxSynthSynsets)) {
        std::fprintf(stderr,
                     "lxdb synth: --synsets must be 1..%ld (more would not fit 8-digit offsets)\n",
                     lxdb::kMaxSynthSynsets);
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
  report(diag, "lxdb synth: ");
  if (!diag.errors.empty()) return kExitFailed;
  return write_suggest_index(out, "lxdb synth: ") ? kExitOk : kExitFailed;
}

int run(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "build") {
    if (argc != 4) return usage();
    return do_build(argv[2], argv[3]);
  }
  if (cmd == "decompile") {
    std::vector<std::string> pos;
    bool force = false;
    for (int i = 2; i < argc; ++i) {
      // The flag may stand before, between or after the two directories; any other argument
      // starting with '-' is an error.
      if (std::strcmp(argv[i], "--force") == 0)
        force = true;
      else if (argv[i][0] == '-')
        return usage();
      else
        pos.emplace_back(argv[i]);
    }
    if (pos.size() != 2) return usage();
    return do_decompile(pos[0], pos[1], force);
  }
  if (cmd == "export") return do_export(argc, argv);
  if (cmd == "diff") {
    std::vector<std::string> dirs;
    bool json = false;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--json") == 0)
        json = true;
      else if (argv[i][0] == '-')
        return usage();
      else
        dirs.emplace_back(argv[i]);
    }
    if (dirs.size() != 2) return usage();
    std::string out;
    lxdb::Diagnostics diag;
    const int status = lxdb::diff_databases(dirs[0], dirs[1], json, out, diag);
    std::fputs(out.c_str(), stdout);
    report(diag, "lxdb diff: ");
    // The status of diff_databases becomes the exit status unchanged, as a difference has its own
    // code apart from trouble (0, 1 and 2 in the help text).
    return status;
  }
  if (cmd == "check") {
    if (argc != 3) return usage();
    return lxdb::check_database(argv[2], stdout) == 0 ? kExitOk : kExitFailed;
  }
  if (cmd == "index") {
    if (argc != 3) return usage();
    return write_suggest_index(argv[2], "lxdb index: ") ? kExitOk : kExitFailed;
  }
  if (cmd == "synth") {
    // The first argument must be the directory; the '-' test keeps "lxdb synth --seed 7" from
    // using "--seed" as its name.
    if (argc < 3 || argv[2][0] == '-') return usage();
    return do_synth(argc, argv);
  }
  if (cmd == "-h" || cmd == "--help") {
    // The status from usage() is dropped, since asking for help is a success.
    usage();
    std::fputs(kWorkflow, stderr);
    return kExitOk;
  }
  std::fprintf(stderr, "lxdb: unknown command '%s'\n", cmd.c_str());
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  lxdb::install_interrupt_cleanup();
  int status = run(argc, argv);
  // Output that did not reach its destination is a failure, whatever the
  // command found.
  errno = 0;
  // ferror catches a write that failed earlier, when the final flush has nothing left to write and
  // succeeds. errno is then still 0, and EIO stands in for the lost cause.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    int err = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "lxdb: write error: %s\n", std::strerror(err));
    return kExitWriteError;
  }
  return status;
}
