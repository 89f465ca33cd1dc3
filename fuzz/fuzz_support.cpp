#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "lexora/database.h"
#include "lexora/lexora.h"

// Fuzzed searches are never abandoned.
int16_t stopsearch() { return 0; }

namespace fuzz {

const lexora::Database& sample_session() {
  static const std::unique_ptr<lexora::Database> db = [] {
    std::string error;
    std::unique_ptr<lexora::Database> opened = lexora::Database::Open(LEXORA_SAMPLE_DICT, &error);
    if (!opened) std::abort();  // the sample database must exist
    return opened;
  }();
  return *db;
}

void open_sample_database() {
  static bool opened = false;
  if (opened) return;
  opened = true;
  setenv("LXSEARCHDIR", LEXORA_SAMPLE_DICT, 1);
  if (lxinit() != 0) std::abort();  // the sample database must exist
}

namespace {

void put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) std::abort();
}

// The small database's directory, made once and removed at exit (the text
// lives on past the static destructors, which run before the removal).
const std::string& small_database() {
  static const std::string* dir = [] {
    auto* made =
        new std::string((std::filesystem::temp_directory_path() / "lxfuzz.XXXXXX").string());
    if (mkdtemp(made->data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(small_database()); });
    return made;
  }();
  return *dir;
}

}  // namespace

void open_database_with(const std::string& name, const std::string& bytes) {
  const std::string& dir = small_database();
  for (const char* f :
       {"noun.dat", "verb.dat", "adj.dat", "adv.dat", "noun.idx", "verb.idx", "adj.idx", "adv.idx",
        "sense.idx", "cousin.tps", "cousin.exc", "noun.exc", "verb.exc", "adj.exc", "adv.exc"})
    put(dir + "/" + f, "");
  put(dir + "/" + name, bytes);
  open_sample_database();
  setenv("LXSEARCHDIR", dir.c_str(), 1);
  if (re_lxinit() != 0) std::abort();  // every file is there
}

ByteFile::ByteFile(const uint8_t* data, size_t size) : fp_(std::tmpfile()) {
  if (fp_ == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, fp_);
  std::fflush(fp_);
  std::rewind(fp_);
}

ByteFile::~ByteFile() { std::fclose(fp_); }

}  // namespace fuzz
