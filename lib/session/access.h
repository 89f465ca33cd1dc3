// The library's own way into a session's private parts, for its modules,
// tests and benchmarks; no front end includes it.
#ifndef LEXORA_LIB_SESSION_ACCESS_H_
#define LEXORA_LIB_SESSION_ACCESS_H_

#include <memory>
#include <string>
#include <string_view>

#include "lexora/database.h"

namespace lexora::detail {

struct DatabaseAccess {
  // Opens `dir` as Database::Open does (files mapped on first read), but
  // keeps the session whatever failed: the files that opened are read, the
  // others are absent. *opened: every file opened; *required_opened: every
  // file but the exception lists did. Start-up's messages go to *messages.
  static std::unique_ptr<Database> open_partial(const std::string& dir, std::string* messages,
                                                bool* opened, bool* required_opened);
  static const Database::Impl& impl(const Database& db) { return db.impl(); }
  // The mapped bytes of index file `pos` (1-4), valid while `db` lives; empty
  // for another `pos`. The file may shrink under the mapping, and a read of a
  // page it no longer backs raises SIGBUS: read them only where the file is
  // known to stay as it is, or under the library's SIGBUS guard
  // (guarded_read, guarded_copy).
  static std::string_view index_bytes(const Database& db, int pos) {
    return db.IndexFileBytes(pos);
  }
};

}  // namespace lexora::detail

#endif  // LEXORA_LIB_SESSION_ACCESS_H_
