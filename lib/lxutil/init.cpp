// Database start-up: find the directory, open every file once, read the
// lexicographer file names from the head of the noun data file.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "lexora/globals.h"
#include "lexora/lxassert.h"
#include "lexora/lxutil.h"
#include "lexora/morph.h"
#include "lxutil/defaultdir.h"
#include "lxutil/startup_files.h"

FILE* datafps[5] = {};
FILE* indexfps[5] = {};
FILE* sensefp = nullptr;
FILE* cousinfp = nullptr;
FILE* cousinexcfp = nullptr;
char** lx_filenames = nullptr;
int16_t lx_filename_count = 0;
int16_t datastart = 0;

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

constexpr int kNameLine = 1024;  // a name line holds at most 1023 characters

struct FileCloser {
  void operator()(FILE* fp) const { std::fclose(fp); }
};

constexpr const char* kExceptionFiles[5] = {nullptr, "noun.exc", "verb.exc", "adj.exc", "adv.exc"};

struct StartupState {
  int16_t done = 0;
  int16_t openerr = 0;
  char searchdir[LX_MAXSTR + 1] = {};
  // Resolved once per opening: every file is opened relative to it, so one
  // start-up sees one version of a directory that a writer swaps.
  lexora::DbDir dir;
  std::unique_ptr<FILE, FileCloser> exceptions[5];
  bool exceptions_open = false;
  std::vector<std::pair<uint32_t, uint32_t>> cousin_tops;
  bool cousin_tops_read = false;
  unsigned generation = 0;
};

StartupState& startup() {
  static StartupState state;
  return state;
}

// Without LXSEARCHDIR: the sample database beside the program in a build tree,
// then the installed one relative to the library or the program, then the
// configured default.
std::string default_directory() { return lexora::DefaultDatabaseDirectory(); }

// Writes one start-up message: into `sink` when given, else on the error
// stream. A refused file gets its reason before the message's closing
// newlines.
void report(std::string* sink, const char* message, const char* path,
            const lexora::FileError* error = nullptr) {
  char line[2 * LX_MAXSTR + 64];
  std::snprintf(line, sizeof line, message, path);
  std::string text = line;
  if (error != nullptr && error->refused()) {
    size_t end = text.find_last_not_of('\n');
    text.insert(end == std::string::npos ? 0 : end + 1, ": " + error->reason);
  }
  if (sink != nullptr) *sink += text;
  else std::fputs(text.c_str(), stderr);
}

// The directory file paths are formed in: paths are "DIR/NAME", so an empty
// directory text means the root.
std::string directory_of(const char* searchdir) {
  return searchdir[0] == '\0' ? std::string(1, kSeparator) : std::string(searchdir);
}

FILE* open_db_file(const char* name, const char* message, std::string* sink,
                   std::int64_t max_bytes = lexora::kMaxDbFileBytes) {
  return lx_open_db_stream(name, message, sink, max_bytes);
}

// The sense index is optional: missing, it is not reported; present but not
// a file we read, it is reported and left closed, without failing start-up.
FILE* open_sense_index(std::string* sink) {
  char path[LX_MAXSTR + 1];
  if (!lx_dbpath("sense.idx", path, sizeof path)) return nullptr;
  lexora::FileError error;
  FILE* fp = startup().dir.open_stream("sense.idx", &error);
  if (fp == nullptr && error.refused())
    report(sink, "Error: can't open sense index file(%s)\n", path, &error);
  return fp;
}

std::string directory_to_open() {
  if (const char* env = std::getenv("LXSEARCHDIR")) return env;
  return default_directory();
}

int16_t do_init(const std::string& dir, std::string* sink) {
  int16_t result = 0;
  std::snprintf(startup().searchdir, sizeof startup().searchdir, "%s", dir.c_str());
  startup().dir = lexora::DbDir::open(directory_of(startup().searchdir));

  for (int pos = 1; pos <= NUMPARTS; ++pos) {
    std::string dat = std::string(partnames[pos]) + ".dat";
    std::string idx = std::string(partnames[pos]) + ".idx";
    datafps[pos] = open_db_file(dat.c_str(), "Error: can't open datafile(%s)\n", sink);
    if (datafps[pos] == nullptr) result = -1;
    indexfps[pos] = open_db_file(idx.c_str(), "Error: can't open indexfile(%s)\n", sink);
    if (indexfps[pos] == nullptr) result = -1;
  }
  sensefp = open_sense_index(sink);
  // The cousin tops pairs are read whole into a table: a small file.
  cousinfp = open_db_file("cousin.tps", "Error: can't open cousin tops file(%s)\n", sink,
                          lexora::kMaxTableFileBytes);
  if (cousinfp == nullptr) result = -1;
  cousinexcfp = open_db_file("cousin.exc", "Error: can't open exception file(%s)\n", sink);
  if (cousinexcfp == nullptr) result = -1;
  return result;
}

void free_filenames() {
  if (lx_filenames == nullptr) return;
  for (int i = 0; i < lx_filename_count; ++i) std::free(lx_filenames[i]);
  std::free(lx_filenames);
  lx_filenames = nullptr;
  lx_filename_count = 0;
}

// Reads the name lines that follow the notice; the table grows past 100 names,
// and a file that ends before the first synset line ends the list there.
// `datastart` is 16-bit, so the list lies within the file's first 32767
// bytes: nothing past them is read, whatever the file holds.
void readfnames() {
  free_filenames();
  FILE* fp = datafps[NOUN];
  std::vector<std::string> names;
  if (fp != nullptr && std::fseek(fp, LX_NOTICE_BYTES, SEEK_SET) == 0) {
    lexora::LineReader reader(fp, lexora::kNameListEnd - LX_NOTICE_BYTES);
    std::string line;
    while (!reader.exhausted()) {
      int c = std::fgetc(fp);
      if (c == EOF) break;
      std::ungetc(c, fp);
      if (c == '0') break;
      if (!reader.next(line, kNameLine - 1)) break;
      names.emplace_back(line, 0, std::min(line.find(' '), line.size()));
    }
    long here = std::ftell(fp);
    datastart = static_cast<int16_t>(here < 0 ? 0 : (here > INT16_MAX ? INT16_MAX : here));
  }
  lx_filenames = static_cast<char**>(std::calloc(names.size() + 1, sizeof(char*)));
  LX_ASSERT(lx_filenames, "lxutil");
  std::vector<char*> tmpptrs(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    tmpptrs[i] = strdup(names[i].c_str());
    LX_ASSERT(tmpptrs[i], "lxutil");
    lx_filenames[i] = tmpptrs[i];
  }
  lx_filename_count = static_cast<int16_t>(names.size() > INT16_MAX ? INT16_MAX : names.size());
}

}  // namespace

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
  StartupState& st = startup();
  if (!st.dir.valid()) st.dir = lexora::DbDir::open(directory_of(lx_searchdir()));
  lexora::FileError error;
  FILE* fp = st.dir.open_stream(name, &error, max_bytes);
  if (fp == nullptr && message != nullptr) report(sink, message, path, &error);
  return fp;
}

const char* lx_searchdir() {
  if (startup().searchdir[0] == '\0')
    std::snprintf(startup().searchdir, sizeof startup().searchdir, "%s",
                  directory_to_open().c_str());
  return startup().searchdir;
}

namespace lexora::detail {
std::string default_database_directory() { return directory_to_open(); }
}  // namespace lexora::detail

bool lx_dbpath(const char* name, char* out, int outsize) {
  int n = std::snprintf(out, static_cast<size_t>(outsize), "%s%c%s", lx_searchdir(), kSeparator,
                        name);
  return n >= 0 && n < outsize && n <= LX_MAXSTR;
}

const char* lx_filename(int fnum) {
  if (lx_filenames == nullptr || fnum < 0 || fnum >= lx_filename_count) return "";
  return lx_filenames[fnum];
}

int16_t lxinit() {
  StartupState& st = startup();
  if (st.done) return st.openerr;
  std::string dir = directory_to_open();  // looked up afresh on every attempt
  st.openerr = do_init(dir, nullptr);
  if (st.openerr != 0) return st.openerr;
  st.done = 1;
  OpenDB = 1;
  readfnames();
  st.openerr = lx_open_exception_lists();
  return st.openerr;
}

int16_t re_lxinit() {
  closefps();
  startup().searchdir[0] = '\0';
  std::string dir = directory_to_open();
  int16_t result = do_init(dir, nullptr);
  if (result != 0) return result;
  OpenDB = 1;
  readfnames();
  lx_close_exception_lists();
  return lx_open_exception_lists();
}


void closefps() {
  auto close = [](FILE*& fp) {
    if (fp != nullptr) std::fclose(fp);
    fp = nullptr;
  };
  for (int pos = 1; pos <= NUMPARTS; ++pos) {
    close(datafps[pos]);
    close(indexfps[pos]);
  }
  close(sensefp);
  close(cousinfp);
  close(cousinexcfp);
  startup().cousin_tops.clear();  // the pairs read from them
  startup().cousin_tops_read = false;
  ++startup().generation;
}

FILE* lx_exception_stream(int pos) {
  if (pos < NOUN || pos > ADV) return nullptr;
  return startup().exceptions[pos].get();
}

int16_t lx_open_exception_lists(std::string* sink) {
  StartupState& st = startup();
  int16_t result = 0;
  for (int pos = NOUN; pos <= ADV; ++pos) {
    FILE* fp = lx_open_db_stream(kExceptionFiles[pos], "Error in opening exception file(%s)\n\n", sink);
    if (fp == nullptr) result = -1;
    st.exceptions[pos].reset(fp);
  }
  st.exceptions_open = result == 0;
  ++st.generation;
  return result;
}

void lx_close_exception_lists() {
  StartupState& st = startup();
  for (auto& fp : st.exceptions) fp.reset();
  st.exceptions_open = false;
  ++st.generation;
}

bool lx_exception_lists_open() { return startup().exceptions_open; }

std::optional<std::pair<uint32_t, uint32_t>> lx_parse_cousin_pair(const std::string& line) {
  long long a = 0, b = 0;
  if (std::sscanf(line.c_str(), "%lld %lld", &a, &b) == 2 && a >= 0 && b >= 0 &&
      a <= UINT32_MAX && b <= UINT32_MAX)
    return std::make_pair(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
  return std::nullopt;
}

// Lines that do not hold two offsets are skipped; the table has no fixed
// size. Read within the size of a table file, a line at most a formatted
// line: whatever the stream holds, memory and time stay bounded.
const std::vector<std::pair<uint32_t, uint32_t>>& lx_cousin_tops() {
  StartupState& st = startup();
  if (st.cousin_tops_read) return st.cousin_tops;
  st.cousin_tops_read = true;
  if (cousinfp == nullptr) return st.cousin_tops;
  std::rewind(cousinfp);
  lexora::LineReader reader(cousinfp, lexora::kMaxTableFileBytes);
  std::string line;
  bool cut = false;
  while (reader.next(line, LX_MAXSTR, &cut)) {
    if (cut) continue;
    if (auto pair = lx_parse_cousin_pair(line)) st.cousin_tops.push_back(*pair);
  }
  return st.cousin_tops;
}

unsigned lx_stream_generation() { return startup().generation; }
