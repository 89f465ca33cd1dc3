// Publishing a database directory: written beside its destination, then put
// in place in one step; only a directory that lxdb made is ever replaced.
#ifndef LEXORA_TOOLS_LXDB_PUBLISH_H_
#define LEXORA_TOOLS_LXDB_PUBLISH_H_

#include <map>
#include <string>

#include "model.h"

namespace lxdb {

// The file every database that lxdb writes carries, marking it as replaceable.
inline constexpr const char* kStampName = ".lxdb-stamp";

// True for the name of a file lxdb writes into a database directory (the
// stamp included).
bool database_file_name(const std::string& name);

// True for the name of a file of a lexicon source directory that lxdb
// decompile writes.
bool source_file_name(const std::string& name);

// What is published: a database (files named by database_file_name, with the
// stamp), or a lexicon source (source_file_name, no stamp), which replaces
// only an empty directory, or with `force` one holding nothing but such files.
struct PublishAs {
  bool source = false;
  bool force = false;
};

// Writes `files` (name -> bytes) and the stamp into a temporary directory
// beside `out_dir`, then puts it in place of `out_dir` in one rename. An
// existing `out_dir` is replaced only when it holds the stamp, is empty, or
// holds nothing but database files; a symlink as `out_dir` stays a symlink
// and its target directory is replaced. Stale temporaries of dead runs beside
// it are removed first. Returns false with the reasons in `diag`, with
// `out_dir` left as it was and no temporary left behind.
bool publish_database(const std::map<std::string, std::string>& files, const std::string& out_dir,
                      Diagnostics& diag, PublishAs as = {});

// Makes SIGINT and SIGTERM remove the temporary directory of a publication
// under way before the process ends by the signal.
void install_interrupt_cleanup();

}  // namespace lxdb

#endif  // LEXORA_TOOLS_LXDB_PUBLISH_H_
