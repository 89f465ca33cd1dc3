// The default database directory, found relative to where the library and the
// program are installed, so that a moved prefix keeps working.
#include "lxutil/defaultdir.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdlib>
#include <string>

#ifndef LEXORA_DICT_DIR
#define LEXORA_DICT_DIR "/usr/local/share/lexora/dict"
#endif
// The database directory relative to the installed library directory, e.g.
// "../../share/lexora/dict" for a multiarch library directory.
#ifndef LEXORA_LIB_TO_DICT
#define LEXORA_LIB_TO_DICT "../share/lexora/dict"
#endif
// The same relative to the installed program directory.
#ifndef LEXORA_BIN_TO_DICT
#define LEXORA_BIN_TO_DICT "../share/lexora/dict"
#endif

namespace lexora {
namespace {

#ifndef _WIN32
bool holds_database(const std::string& dir) {
  return access((dir + "/noun.idx").c_str(), R_OK) == 0;
}

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string real_path(const char* path) {
  char buf[PATH_MAX];
  return realpath(path, buf) != nullptr ? std::string(buf) : std::string();
}

// The file of the shared object holding this function, or "" when the code is
// linked into the program itself.
std::string shared_object_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DefaultDatabaseDirectory), &info) == 0 ||
      info.dli_fname == nullptr)
    return {};
  std::string object = real_path(info.dli_fname);
  if (object.empty() || object == real_path("/proc/self/exe")) return {};
  return object;
}
#endif

}  // namespace

std::string DefaultDatabaseDirectory() {
#ifdef _WIN32
  return "c:\\lexora\\dict";
#else
  std::string exe = real_path("/proc/self/exe");
  if (!exe.empty()) {
    std::string beside = directory_of(exe) + "/dict";  // a build tree
    if (holds_database(beside)) return beside;
  }
  std::string object = shared_object_path();
  if (!object.empty()) {
    std::string dir = directory_of(object) + "/" + LEXORA_LIB_TO_DICT;
    if (holds_database(dir)) return dir;
  }
  if (!exe.empty()) {
    std::string dir = directory_of(exe) + "/" + LEXORA_BIN_TO_DICT;
    if (holds_database(dir)) return dir;
  }
  return LEXORA_DICT_DIR;
#endif
}

}  // namespace lexora
