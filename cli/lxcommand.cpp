// The lx program's body: the database start-up chooses, the command run on
// it, and its output written out. Kept apart from the program's entry so that
// it can be driven in-process.
#include "lxcommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lexora/database.h"
#include "lexora/lxassert.h"

namespace {

constexpr int kFailure = 255;  // the status of every error of the command itself

// The session of a run that ends with the process: reachable, never freed.
// Volatile, so that the store is made although nothing reads it back.
lexora::Database* volatile g_kept_session = nullptr;

// Writes `text` to `fp`; false when the write or the flush failed.
bool write_all(const std::string& text, FILE* fp) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), fp) != text.size()) return false;
  return std::fflush(fp) == 0;
}

// Writes the command's output; a lost standard output is an error of its own.
int finish(const lexora::LxOutput& r) {
  write_all(r.err, stderr);
  errno = 0;
  if (!write_all(r.out, stdout)) {
    int e = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
    std::fprintf(stderr, "lx: write error: %s\n", std::strerror(e));
    std::fflush(stderr);
    return kFailure;
  }
  return r.status;
}

}  // namespace

int lx_main(int argc, char** argv, LxSession session) {
  lexora::LxOutput r;
  if (argc < 2) {
    r.out = lexora::Database::LxUsage();
    r.status = kFailure;
    return finish(r);
  }
  std::string error;
  // One command reads few of the files: each is mapped when first read.
  std::unique_ptr<lexora::Database> db = lexora::Database::Open(
      lexora::Database::DefaultDirectory(), &error, lexora::Database::Mapping::kOnFirstRead);
  if (db == nullptr) {
    r.err = error;
    r.out = "lx: error - cannot open Lexora database\n";
    r.status = kFailure;
    return finish(r);
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    r = db->RunLx(args);
  } catch (const lexora::AllocationFailure& e) {
    lx_assert_failed(e.expr, e.module, e.line);  // lx's report of it, as ever
  }
  r.err.insert(0, error);  // what start-up said about optional files
  int status = finish(r);
  if (session == LxSession::kKeepToExit) g_kept_session = db.release();
  return status;
}
