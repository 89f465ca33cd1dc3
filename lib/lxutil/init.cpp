// Database start-up: find the directory, open every file once, read the
// lexicographer file names from the head of the noun data file.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lexora/globals.h"
#include "lexora/lxassert.h"
#include "lexora/lxutil.h"
#include "lexora/morph.h"

#ifndef LEXORA_DICT_DIR
#define LEXORA_DICT_DIR "/usr/local/share/lexora/dict"
#endif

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

struct StartupState {
  int16_t done = 0;
  int16_t openerr = 0;
  char searchdir[LX_MAXSTR + 1] = {};
};

StartupState& startup() {
  static StartupState state;
  return state;
}

bool is_directory_with_db(const std::string& dir) {
  std::string probe = dir + kSeparator + "noun.idx";
  return access(probe.c_str(), R_OK) == 0;
}

// Without LXSEARCHDIR: the sample database beside the program in a build tree,
// then the installed one relative to the program, then the configured default.
std::string default_directory() {
#ifdef _WIN32
  return "c:\\lexora\\dict";
#else
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = '\0';
    std::string dir(exe);
    dir.erase(dir.find_last_of('/'));
    for (const std::string& candidate : {dir + "/dict", dir + "/../share/lexora/dict"})
      if (is_directory_with_db(candidate)) return candidate;
  }
  return LEXORA_DICT_DIR;
#endif
}

FILE* open_db_file(const char* name, const char* message) {
  char path[LX_MAXSTR + 1];
  if (!lx_dbpath(name, path, sizeof path)) {
    if (message != nullptr) {
      std::string full = std::string(lx_searchdir()) + kSeparator + name;
      std::fprintf(stderr, message, full.c_str());
    }
    return nullptr;
  }
  FILE* fp = std::fopen(path, "r");
  if (fp == nullptr && message != nullptr) std::fprintf(stderr, message, path);
  return fp;
}

int16_t do_init() {
  int16_t result = 0;
  // The directory is looked up afresh on every attempt.
  std::string dir;
  if (const char* env = std::getenv("LXSEARCHDIR")) dir = env;
  else dir = default_directory();
  std::snprintf(startup().searchdir, sizeof startup().searchdir, "%s", dir.c_str());

  for (int pos = 1; pos <= NUMPARTS; ++pos) {
    std::string dat = std::string(partnames[pos]) + ".dat";
    std::string idx = std::string(partnames[pos]) + ".idx";
    datafps[pos] = open_db_file(dat.c_str(), "Error: can't open datafile(%s)\n");
    if (datafps[pos] == nullptr) result = -1;
    indexfps[pos] = open_db_file(idx.c_str(), "Error: can't open indexfile(%s)\n");
    if (indexfps[pos] == nullptr) result = -1;
  }
  sensefp = open_db_file("sense.idx", nullptr);  // optional, never reported
  cousinfp = open_db_file("cousin.tps", "Error: can't open cousin tops file(%s)\n");
  if (cousinfp == nullptr) result = -1;
  cousinexcfp = open_db_file("cousin.exc", "Error: can't open exception file(%s)\n");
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
void readfnames() {
  free_filenames();
  FILE* fp = datafps[NOUN];
  std::vector<std::string> names;
  if (fp != nullptr && std::fseek(fp, LX_NOTICE_BYTES, SEEK_SET) == 0) {
    for (;;) {
      int c = std::fgetc(fp);
      if (c == EOF) break;
      if (c == '0') {
        std::ungetc(c, fp);
        break;
      }
      std::ungetc(c, fp);
      char buf[kNameLine];
      if (std::fgets(buf, sizeof buf, fp) == nullptr) break;
      size_t len = std::strlen(buf);
      bool whole = len > 0 && buf[len - 1] == '\n';
      if (!whole) {  // skip the rest of an overlong line
        int d;
        while ((d = std::fgetc(fp)) != EOF && d != '\n') {}
      }
      names.emplace_back(buf, std::strcspn(buf, " \n"));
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

const char* lx_searchdir() {
  if (startup().searchdir[0] == '\0') {
    if (const char* env = std::getenv("LXSEARCHDIR"))
      std::snprintf(startup().searchdir, sizeof startup().searchdir, "%s", env);
    else
      std::snprintf(startup().searchdir, sizeof startup().searchdir, "%s",
                    default_directory().c_str());
  }
  return startup().searchdir;
}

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
  st.openerr = do_init();
  if (st.openerr != 0) return st.openerr;
  st.done = 1;
  OpenDB = 1;
  readfnames();
  st.openerr = morphinit();
  return st.openerr;
}

int16_t re_lxinit() {
  closefps();
  startup().searchdir[0] = '\0';
  int16_t result = do_init();
  if (result != 0) return result;
  OpenDB = 1;
  readfnames();
  return re_morphinit();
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
}
