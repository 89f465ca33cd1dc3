// Shared pieces of the fuzz targets.
#ifndef LEXORA_FUZZ_FUZZ_SUPPORT_H_
#define LEXORA_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

// Opens the sample database once per process.
void open_sample_database();

// A stream over `bytes` backed by a real unnamed file, so that the library's
// file mapping is exercised like on a database file. Closed by the destructor.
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

// Swaps `slot` to `replacement` for the life of the object.
class StreamSwap {
 public:
  StreamSwap(FILE*& slot, FILE* replacement) : slot_(slot), saved_(slot) { slot_ = replacement; }
  ~StreamSwap() { slot_ = saved_; }
  StreamSwap(const StreamSwap&) = delete;
  StreamSwap& operator=(const StreamSwap&) = delete;

 private:
  FILE*& slot_;
  FILE* saved_;
};

}  // namespace fuzz

#endif  // LEXORA_FUZZ_FUZZ_SUPPORT_H_
