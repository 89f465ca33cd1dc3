// The classic start-up (lxinit, re_lxinit, closefps, morphinit, re_morphinit):
// it opens the process's default Database on the directory LXSEARCHDIR names
// (else the built-in default), writes the messages of that opening to the
// error stream, and hands out the streams of globals.h on the very files it
// opened. Every search of the classic interface reads that
// Database (search/classic.cpp); bin_search on a stream handed out here is
// answered from the Database's copy of the same file.
#include "classic/facade.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "binsearch/stream.h"
#include "lexora/database.h"
#include "lexora/globals.h"
#include "lexora/lxassert.h"
#include "lexora/lxutil.h"
#include "lexora/morph.h"
#include "lxutil/defaultdir.h"
#include "search/context.h"
#include "session/access.h"
#include "session/database_impl.h"

namespace {

using lexora::detail::DatabaseAccess;
using lexora::detail::SessionSource;

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

struct Facade {
  int16_t done = 0;     // a start-up succeeded
  int16_t openerr = 0;  // what the last start-up lxinit made returned
  char searchdir[LX_MAXSTR + 1] = {};
  std::unique_ptr<lexora::Database> db;
  bool exceptions_open = false;  // every exception list of `db` opened
  // The streams handed out, as they were handed out (a program may change
  // the globals).
  FILE* index[5] = {};
  FILE* sense = nullptr;
  FILE* cousin_exceptions = nullptr;
};

Facade& facade() {
  static Facade f;
  return f;
}

const SessionSource* session() {
  const Facade& f = facade();
  return f.db != nullptr ? &DatabaseAccess::impl(*f.db).source : nullptr;
}

// Writes one message: into `sink` when given, else on the error stream. A
// refused file gets its reason before the message's closing newlines.
void report(std::string* sink, const char* message, const char* path,
            const lexora::FileError* error = nullptr) {
  char line[2 * LX_MAXSTR + 64];
  std::snprintf(line, sizeof line, message, path);
  std::string text = line;
  if (error != nullptr && error->refused()) {
    size_t end = text.find_last_not_of('\n');
    text.insert(end == std::string::npos ? 0 : end + 1, ": " + error->reason);
  }
  if (sink != nullptr)
    *sink += text;
  else
    std::fputs(text.c_str(), stderr);
}

// bin_search on a stream handed out here: the Database's search of the
// same file (the bisection's answers, through its memo and key table).
int answer_from_database(FILE* fp, const char* word, char (&line)[LX_INDEX_LINE]) {
  const Facade& f = facade();
  const SessionSource* src = session();
  if (src == nullptr || fp == nullptr) return -1;
  for (int pos = NOUN; pos <= ADV; ++pos) {
    if (fp != f.index[pos]) continue;
    std::string_view found;
    if (!src->index_line_copy(pos, word, line, found)) return 0;
    line[found.size()] = '\0';
    return 1;
  }
  if (fp != f.sense && fp != f.cousin_exceptions) return -1;
  std::string found;
  bool ok = fp == f.sense ? src->sense_line(word, found) : src->cousin_exception_line(word, found);
  if (!ok) return 0;
  size_t n = std::min(found.size(), sizeof line - 1);
  std::memcpy(line, found.data(), n);
  line[n] = '\0';
  return 1;
}

void close_streams() {
  Facade& f = facade();
  auto close = [](FILE*& fp) {
    if (fp != nullptr) std::fclose(fp);
    fp = nullptr;
  };
  for (int pos = NOUN; pos <= ADV; ++pos) {
    close(datafps[pos]);
    close(indexfps[pos]);
    f.index[pos] = nullptr;
  }
  close(sensefp);
  close(cousinfp);
  close(cousinexcfp);
  f.sense = nullptr;
  f.cousin_exceptions = nullptr;
}

// Streams of the very files the Database opened (none of which is mapped
// yet), for the programs that read them.
void hand_out_streams(const SessionSource& src) {
  Facade& f = facade();
  for (int pos = NOUN; pos <= ADV; ++pos) {
    datafps[pos] = src.data_stream(pos);
    indexfps[pos] = f.index[pos] = src.index_stream(pos);
  }
  sensefp = f.sense = src.sense_stream();
  cousinfp = src.cousin_tops_stream();
  cousinexcfp = f.cousin_exceptions = src.cousin_exceptions_stream();
}

// Opens the default Database afresh, replacing the one open; 0 when every
// file but the exception lists opened, else -1.
int16_t open_default() {
  Facade& f = facade();
  close_streams();
  std::snprintf(f.searchdir, sizeof f.searchdir, "%s",
                lexora::detail::default_database_directory().c_str());
  std::string messages;
  bool opened = false;
  bool required = false;
  std::unique_ptr<lexora::Database> db =
      DatabaseAccess::open_partial(f.searchdir, &messages, &opened, &required);
  std::fputs(messages.c_str(), stderr);
  const SessionSource& src = DatabaseAccess::impl(*db).source;
  hand_out_streams(src);
  lexora::detail::set_classic_source(&src);
  lexora::detail::sorted::set_stream_answer(answer_from_database);
  f.db = std::move(db);
  f.exceptions_open = opened;
  return required ? 0 : -1;
}

void free_filenames() {
  if (lx_filenames == nullptr) return;
  for (int i = 0; i < lx_filename_count; ++i) std::free(lx_filenames[i]);
  std::free(lx_filenames);
  lx_filenames = nullptr;
  lx_filename_count = 0;
}

// The lexicographer file names the Database read from the head of the noun
// data file, copied into lx_filenames; `datastart` is where their list ends.
void readfnames() {
  free_filenames();
  const SessionSource* src = session();
  const std::vector<std::string>& names = src->lexfiles();
  size_t end = src->lexfiles_end();
  datastart = static_cast<int16_t>(std::min<size_t>(end, INT16_MAX));
  lx_filenames = static_cast<char**>(std::calloc(names.size() + 1, sizeof(char*)));
  LX_ASSERT(lx_filenames, "lxutil");
  std::vector<char*> tmpptrs(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    tmpptrs[i] = strdup(names[i].c_str());
    LX_ASSERT(tmpptrs[i], "lxutil");
    lx_filenames[i] = tmpptrs[i];
  }
  lx_filename_count = static_cast<int16_t>(std::min<size_t>(names.size(), INT16_MAX));
}

}  // namespace

int16_t lxinit() {
  Facade& f = facade();
  if (f.done) return f.openerr;
  f.openerr = open_default();  // the directory is looked up afresh on every attempt
  if (f.openerr != 0) return f.openerr;
  f.done = 1;
  OpenDB = 1;
  readfnames();
  f.openerr = morphinit();
  return f.openerr;
}

int16_t re_lxinit() {
  closefps();
  int16_t result = open_default();
  if (result != 0) return result;
  OpenDB = 1;
  readfnames();
  return re_morphinit();
}

// The Database stays: the exception lists it holds are the morphology's,
// which closing the streams leaves open.
void closefps() { close_streams(); }

// The exception lists are the default Database's, opened with it.
int16_t morphinit() {
  if (facade().exceptions_open) return 0;
  return int16_t{-1};
}

int16_t re_morphinit() { return OpenDB && facade().exceptions_open ? 0 : int16_t{-1}; }

const char* lx_searchdir() {
  Facade& f = facade();
  if (f.searchdir[0] == '\0')
    std::snprintf(f.searchdir, sizeof f.searchdir, "%s",
                  lexora::detail::default_database_directory().c_str());
  return f.searchdir;
}

bool lx_dbpath(const char* name, char* out, int outsize) {
  int n =
      std::snprintf(out, static_cast<size_t>(outsize), "%s%c%s", lx_searchdir(), kSeparator, name);
  return n >= 0 && n < outsize && n <= LX_MAXSTR;
}

const char* lx_filename(int fnum) {
  if (lx_filenames == nullptr || fnum < 0 || fnum >= lx_filename_count) return "";
  return lx_filenames[fnum];
}

FILE* lx_open_db_stream(const char* name, const char* message, std::string* sink,
                        std::int64_t max_bytes) {
  char path[LX_MAXSTR + 1];
  if (!lx_dbpath(name, path, sizeof path)) {
    if (message != nullptr) {
      std::string full = std::string(lx_searchdir()) + kSeparator + name;
      report(sink, message, full.c_str());
    }
    return nullptr;
  }
  const SessionSource* src = session();
  lexora::DbDir own;
  if (src == nullptr) {
    const char* dir = lx_searchdir();
    own = lexora::DbDir::open(dir[0] == '\0' ? std::string(1, kSeparator) : std::string(dir));
  }
  const lexora::DbDir& dir = src != nullptr ? src->directory() : own;
  lexora::FileError error;
  FILE* fp = dir.open_stream(name, &error, max_bytes);
  if (fp == nullptr && message != nullptr) report(sink, message, path, &error);
  return fp;
}
