// What one open database session holds: its directory, every database file
// opened at Open and mapped read-only on its first use, and the tables derived
// from them on first use. What is made later is made once, under call_once,
// and never changes after, so any number of threads read a session at once.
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
class SortedHash;
struct LemmaList;

// A sorted file of a session and, once it has been searched often, the memo
// of its first bisection levels, then the table of its keys (each made by one
// thread, then shared). Searches are counted until the table was tried.
struct SortedFile {
  LazyMapping file;
  mutable std::atomic<const SortedMemo*> memo{nullptr};
  mutable std::atomic<const SortedHash*> hash{nullptr};
  mutable std::atomic<unsigned> searches{0};
  mutable std::atomic<bool> settled{false};  // the table was made, or cannot be
  mutable std::once_flag once;
  mutable std::once_flag hash_once;
  mutable std::shared_ptr<const SortedMemo> owner;
  mutable std::shared_ptr<const SortedHash> hash_owner;
};

class SessionSource : public Source {
 public:
  // Opens every file of `dir`, mapping each at once when `map_now`, else
  // when it is first read; false with the start-up's lines in *messages when
  // a file start-up requires cannot be opened (or mapped, when `map_now`);
  // *required_opened (when given) says whether those all opened, so that only
  // exception lists failed.
  bool open(const std::string& dir, bool map_now, std::string* messages,
            bool* required_opened = nullptr);

  bool index_line(int pos, std::string_view key, std::string& scratch,
                  std::string_view& line) const override;
  bool data_line(int pos, long offset, std::string& out) const override;
  void prefetch_data(int pos, long offset) const override;
  void prefetch_index(int pos, std::string_view key) const override;
  bool exception_line(int pos, std::string_view key, std::string& out) const override;
  bool cousin_exception_line(std::string_view key, std::string& out) const override;
  // A file that opened but cannot be mapped is absent, as a closed one is.
  bool has_index(int pos) const override { return index_[pos].file.get().valid(); }
  bool has_data(int pos) const override { return data_[pos].get().valid(); }
  bool has_exceptions(int pos) const override { return exceptions_[pos].file.get().valid(); }
  bool has_cousin_exceptions() const override { return cousin_exceptions_.file.get().valid(); }
  bool index_bytes(int pos, std::string_view& bytes) const override;
  const CousinTops& cousin_tops() const override;
  const char* lexfile_name(int fnum) const override;

  std::string_view index_file(int pos) const { return index_[pos].file.get().bytes(); }
  std::string_view data_file(int pos) const { return data_[pos].get().bytes(); }
  // The mapping of index file `pos` (with the identity the file had) and the
  // directory, for the tables derived from the index files.
  const MappedFile& index_mapping(int pos) const { return index_[pos].file.get(); }
  const DbDir& directory() const { return dir_; }
  // index_line into `buf` (room for a whole line as index_line cuts it).
  bool index_line_copy(int pos, std::string_view key, char (&buf)[LX_INDEX_LINE],
                       std::string_view& line) const;
  bool has_sense_index() const { return sense_.file.get().valid(); }
  // Streams of the files as opened (LazyMapping::stream): data or index file
  // `pos`, the sense index, the cousin tops and the cousin exceptions.
  FILE* data_stream(int pos) const { return data_[pos].stream(); }
  FILE* index_stream(int pos) const { return index_[pos].file.stream(); }
  FILE* sense_stream() const { return sense_.file.stream(); }
  FILE* cousin_tops_stream() const { return cousin_tops_.stream(); }
  FILE* cousin_exceptions_stream() const { return cousin_exceptions_.file.stream(); }
  bool sense_line(std::string_view key, std::string& out) const;
  // The lexicographer file names of the noun data file's head, and the
  // offset at which their list ends (read on first use).
  const std::vector<std::string>& lexfiles() const;
  size_t lexfiles_end() const {
    lexfiles();
    return lexfiles_end_;
  }

 private:
  DbDir dir_;
  LazyMapping data_[5];
  SortedFile index_[5];
  SortedFile exceptions_[5];
  SortedFile sense_;
  LazyMapping cousin_tops_;
  SortedFile cousin_exceptions_;
  mutable CousinTops tops_;  // read on first use
  mutable std::once_flag tops_once_;
  mutable std::vector<std::string> lexfiles_;  // read on first use
  mutable size_t lexfiles_end_ = 0;
  mutable std::once_flag lexfiles_once_;
};

// The searches of one lx command on one context, reused from search to
// search: each gives what Database::Search and Database::BaseForms give.
class CommandSearches {
 public:
  explicit CommandSearches(const Database& db);
  SearchResult Search(std::string_view word, int pos, int search_type,
                      const SearchOptions& options);
  std::vector<std::string> BaseForms(std::string_view word, int pos);

 private:
  Ctx c_;
};

}  // namespace detail

struct alignas(kCacheLineBytes) Database::Impl {
  std::string dir;  // as given to Open
  detail::SessionSource source;
  // The full-text index (lib/fulltext), made on first use.
  mutable std::once_flag fulltext_once;
  mutable std::shared_ptr<const void> fulltext;
  // The hypernym taxonomies of nouns and verbs (lib/taxonomy), made on first use.
  mutable std::once_flag taxonomy_once[2];
  mutable std::shared_ptr<const void> taxonomy[2];
  mutable std::atomic<const void*> taxonomy_built[2] = {nullptr, nullptr};
  // Every lemma of the index files (session/lemmas.h), and the match
  // module's folded table over them, made on first use.
  mutable std::once_flag lemmas_once;
  mutable std::shared_ptr<const detail::LemmaList> lemmas;
  mutable std::once_flag folded_once;
  mutable std::shared_ptr<const void> folded;
};

}  // namespace lexora

#endif  // LEXORA_LIB_SESSION_DATABASE_IMPL_H_
