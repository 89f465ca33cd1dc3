// The databases a server serves, by name, each at its current version. A
// directory republished in place (lxdb build, or any one-step exchange or
// symlink switch) is opened anew, checked and swapped in; a request holds the
// version it started with until it ends, so the old version goes when its
// last request does.
#ifndef LEXORA_SERVER_CATALOG_H_
#define LEXORA_SERVER_CATALOG_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lemmas.h"
#include "lexora/database.h"

namespace lexora::server {

inline constexpr const char* kDefaultDatabaseName = "lexora";  // a bare --db DIR
inline constexpr std::size_t kMaxDatabases = 32;               // --db given at most this often
inline constexpr std::size_t kMaxDatabaseNameBytes = 64;
inline constexpr std::chrono::milliseconds kRepublishPoll{
    500};  // how often directories are looked at

// One version of one served database: its session and what is made from it
// before it is served.
struct DatabaseVersion {
  std::string name;
  std::string directory;
  std::string version;  // 16 hex digits from the files' names, sizes and times
  std::shared_ptr<const Database> db;
  std::shared_ptr<const LemmaIndex> lemmas;  // null unless the catalog was asked for them
  dev_t dev = 0;                             // the directory's identity when opened
  ino_t ino = 0;
};
using VersionRef = std::shared_ptr<const DatabaseVersion>;

struct NamedDirectory {
  std::string name;
  std::string directory;
};

// "NAME=DIR", or "DIR" for the database named lexora. NAME is letters,
// digits, '_', '-' and '.', at most kMaxDatabaseNameBytes; nothing otherwise.
std::optional<NamedDirectory> ParseNamedDirectory(const std::string& text);

class Catalog {
 public:
  // Opens every directory (names unique, at most kMaxDatabases). Null with
  // *error naming the database that failed. `with_lemmas`: make each version's
  // lemma list (DICT MATCH) before it is served.
  static std::unique_ptr<Catalog> Open(const std::vector<NamedDirectory>& named_dirs,
                                       bool with_lemmas, std::string* error);
  // One session the caller keeps alive, served as `name`; Refresh leaves it.
  static std::unique_ptr<Catalog> Borrow(const Database& db, bool with_lemmas,
                                         std::string name = kDefaultDatabaseName,
                                         const LemmaIndex* lemmas = nullptr);

  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  std::size_t size() const { return slots_.size(); }
  // The current version of the database `name` (the first one for ""); null
  // when there is no such database. Any thread.
  VersionRef Get(std::string_view name) const;
  // The current version of database `index` (< size()).
  VersionRef At(std::size_t index) const;
  // Position of `name` ("" is 0); size() when there is none.
  std::size_t IndexOf(std::string_view name) const;
  const std::string& NameAt(std::size_t index) const;

  // Looks at every directory now and swaps in each one replaced since it was
  // opened; a new version that cannot be opened or read is refused with a
  // line on the error stream and the old one kept. Returns how many were
  // swapped. Any thread; one refresh runs at a time.
  std::size_t Refresh();
  // Refreshes every `period`, and at once on SIGHUP when `handle_sighup`, on
  // a thread of its own until the catalog goes.
  void Watch(std::chrono::milliseconds period, bool handle_sighup);

  struct Slot;

 private:
  Catalog(bool with_lemmas);

  bool with_lemmas_;
  std::mutex refresh_mutex_;  // one Refresh at a time
  std::vector<std::unique_ptr<Slot>> slots_;
  struct Watcher;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace lexora::server

#endif  // LEXORA_SERVER_CATALOG_H_
