// Helpers shared by the test programs.
#ifndef LEXORA_TESTS_SUPPORT_TEST_SUPPORT_H_
#define LEXORA_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lexora/database.h"
#include "lexora/lexora.h"

namespace testing_support {

// Replaces the stopsearch rule of this test program (empty: never stop).
void set_stopsearch(std::function<int16_t()> fn);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

// Result of running a program: its exit status as the platform reports it
// (0..255), and what it wrote.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] is the program path) with extra environment settings
// "NAME=value" (or "NAME" alone to remove NAME), standard input closed.
// A program still running after `timeout_seconds` is killed (status 128+14).
RunResult run_program(const std::vector<std::string>& argv,
                      const std::vector<std::string>& env = {}, unsigned timeout_seconds = 60);

// Sample database built from data/lexicon, and the paths of the programs.
inline const char* sample_dict() { return LEXORA_SAMPLE_DICT; }
inline const char* lx_binary() { return LX_BINARY; }
inline const char* lxdb_binary() { return LXDB_BINARY; }
inline const char* source_dir() { return LEXORA_SOURCE_DIR; }

// Writes the smallest database that start-up accepts into `dir`: every file
// start-up and the morphology open, empty but for noun.dat, which carries the
// 1738-byte notice, the given name lines (each written as given, newline
// added) and one synset line beginning with "0".
void write_minimal_database(const std::string& dir,
                            const std::vector<std::string>& name_lines = {
                                "adj.all 0", "adj.pert 1", "adv.all 2", "noun.Tops 3"});
// The notice text of exactly 1738 bytes that heads a noun data file.
std::string notice_1738();

// Points LXSEARCHDIR at `dir` and (re)opens the database there; returns lxinit's
// or re_lxinit's result.
int16_t open_database(const std::string& dir);

// A session on the database in `dir`; null, the test failed with the reason,
// when it does not open.
std::unique_ptr<lexora::Database> open_session(const std::string& dir);

}  // namespace testing_support

#endif  // LEXORA_TESTS_SUPPORT_TEST_SUPPORT_H_
