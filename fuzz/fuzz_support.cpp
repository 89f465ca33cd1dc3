#include "fuzz_support.h"

#include <cstdlib>

#include "lexora/lexora.h"

// Fuzzed searches are never abandoned.
int16_t stopsearch() { return 0; }

namespace fuzz {

void open_sample_database() {
  static bool opened = false;
  if (opened) return;
  opened = true;
  setenv("LXSEARCHDIR", LEXORA_SAMPLE_DICT, 1);
  if (lxinit() != 0) std::abort();  // the sample database must exist
}

ByteFile::ByteFile(const uint8_t* data, size_t size) : fp_(std::tmpfile()) {
  if (fp_ == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, fp_);
  std::fflush(fp_);
  std::rewind(fp_);
}

ByteFile::~ByteFile() { std::fclose(fp_); }

}  // namespace fuzz
