// What one open database session holds: its directory, a read-only mapping of
// every database file, and the tables derived from them at Open. Nothing here
// changes after Open, so any number of threads read it at once.
#ifndef LEXORA_LIB_SESSION_DATABASE_IMPL_H_
#define LEXORA_LIB_SESSION_DATABASE_IMPL_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dbfile/dbfile.h"
#include "lexora/database.h"
#include "search/context.h"

namespace lexora {

namespace detail {

class SortedMemo;

// A sorted file of a session and, once it has been searched often, the memo
// of its first bisection levels (made by one thread, then shared).
struct SortedFile {
  MappedFile file;
  mutable std::atomic<const SortedMemo*> memo{nullptr};
  mutable std::atomic<unsigned> searches{0};
  mutable std::once_flag once;
  mutable std::shared_ptr<const SortedMemo> owner;
};

class SessionSource : public Source {
 public:
  // Opens and maps every file of `dir`; false with the start-up's lines in
  // *messages when a file start-up requires cannot be opened.
  bool open(const std::string& dir, std::string* messages);

  bool index_line(int pos, std::string_view key, std::string& out) const override;
  bool data_line(int pos, long offset, std::string& out) const override;
  bool exception_line(int pos, std::string_view key, std::string& out) const override;
  bool cousin_exception_line(std::string_view key, std::string& out) const override;
  bool has_index(int pos) const override { return index_[pos].file.valid(); }
  bool has_data(int pos) const override { return data_[pos].valid(); }
  bool has_exceptions(int pos) const override { return exceptions_[pos].file.valid(); }
  bool has_cousin_exceptions() const override { return cousin_exceptions_.file.valid(); }
  bool index_bytes(int pos, std::string_view& bytes) const override;
  FILE* index_stream(int) const override { return nullptr; }
  const CousinTops& cousin_tops() const override { return tops_; }
  const char* lexfile_name(int fnum) const override;

  std::string_view index_file(int pos) const { return index_[pos].file.bytes(); }
  bool has_sense_index() const { return sense_.file.valid(); }
  bool sense_line(std::string_view key, std::string& out) const;

 private:
  DbDir dir_;
  MappedFile data_[5];
  SortedFile index_[5];
  SortedFile exceptions_[5];
  SortedFile sense_;
  MappedFile cousin_tops_;
  SortedFile cousin_exceptions_;
  CousinTops tops_;
  std::vector<std::string> lexfiles_;
};

}  // namespace detail

struct Database::Impl {
  std::string dir;  // as given to Open
  detail::SessionSource source;
};

}  // namespace lexora

#endif  // LEXORA_LIB_SESSION_DATABASE_IMPL_H_
