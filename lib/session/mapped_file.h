// A read-only mapping of one whole database file, owned by a session.
#ifndef LEXORA_LIB_SESSION_MAPPED_FILE_H_
#define LEXORA_LIB_SESSION_MAPPED_FILE_H_

#include <string>
#include <string_view>

namespace lexora::detail {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps `path`; false (and *reason set) when it cannot be opened or mapped.
  // An empty file maps to no bytes.
  bool open(const std::string& path, std::string* reason);
  bool is_open() const { return open_; }
  std::string_view bytes() const { return {data_, size_}; }

 private:
  void close();
  const char* data_ = nullptr;
  size_t size_ = 0;
  bool open_ = false;
};

}  // namespace lexora::detail

#endif  // LEXORA_LIB_SESSION_MAPPED_FILE_H_
