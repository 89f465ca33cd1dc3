// Shared pieces of the fuzz targets.
#ifndef LEXORA_FUZZ_FUZZ_SUPPORT_H_
#define LEXORA_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace lexora {
class Database;
}

namespace fuzz {

// The sample database as a session, opened once per process.
const lexora::Database& sample_session();

// Opens the sample database once per process.
void open_sample_database();

// Opens (re_lxinit) a small database of the process's own whose file `name`
// holds `bytes`; every other file holds nothing but what start-up needs.
void open_database_with(const std::string& name, const std::string& bytes);

// A stream over `bytes` backed by a real unnamed file, read like a database
// file. Closed by the destructor.
class ByteFile {
 public:
  ByteFile(const uint8_t* data, size_t size);
  explicit ByteFile(const std::string& bytes)
      : ByteFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
  ~ByteFile();
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  FILE* get() const { return fp_; }

 private:
  FILE* fp_;
};

}  // namespace fuzz

#endif  // LEXORA_FUZZ_FUZZ_SUPPORT_H_
