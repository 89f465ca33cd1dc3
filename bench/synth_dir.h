// The database directory of a benchmark: the one LEXORA_BENCH_DB names, or
// one `lxdb synth` makes (seed 1, the tool's default size unless
// LEXORA_BENCH_SYNSETS says otherwise) under the temporary directory.
#ifndef LEXORA_BENCH_SYNTH_DIR_H_
#define LEXORA_BENCH_SYNTH_DIR_H_

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "lexora/database.h"

namespace lexora::bench {

class SynthDir {
 public:
  // Chooses or makes the directory; `tag` goes into the name of a made one.
  explicit SynthDir(const std::string& tag) {
    if (const char* db = std::getenv("LEXORA_BENCH_DB")) {
      path_ = db;
      return;
    }
    made_ = (std::filesystem::temp_directory_path() /
             ("lexora-" + tag + "-bench-" + std::to_string(getpid())))
                .string();
    path_ = made_ + "/db";
    std::string cmd = std::string(LXDB_BINARY) + " synth '" + path_ + "'";
    if (const char* n = std::getenv("LEXORA_BENCH_SYNSETS")) cmd += std::string(" --synsets ") + n;
    cmd += " >/dev/null";
    if (std::system(cmd.c_str()) != 0) error_ = "lxdb synth failed";
  }
  // Removes the directory it made.
  ~SynthDir() {
    std::error_code ec;
    if (!made_.empty()) std::filesystem::remove_all(made_, ec);
  }
  SynthDir(SynthDir&& o) noexcept
      : path_(std::move(o.path_)), made_(std::exchange(o.made_, {})), error_(std::move(o.error_)) {}
  SynthDir(const SynthDir&) = delete;
  SynthDir& operator=(const SynthDir&) = delete;

  const std::string& path() const { return path_; }
  // Why there is no database to open; empty when there is one.
  const std::string& error() const { return error_; }
  // A session on the database; null, with the reason in `*error`, when there
  // is none or it does not open.
  std::unique_ptr<Database> Open(std::string* error) const {
    if (!error_.empty()) {
      *error = error_;
      return nullptr;
    }
    return Database::Open(path_, error);
  }

 private:
  std::string path_;
  std::string made_;  // the temporary directory made, removed at the end
  std::string error_;
};

}  // namespace lexora::bench

#endif  // LEXORA_BENCH_SYNTH_DIR_H_
