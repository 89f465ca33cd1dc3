// The default database directory, found relative to where the running code
// is installed, so that an install to any prefix, moved or not, finds it.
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
// The same relative to the install prefix.
#ifndef LEXORA_PREFIX_TO_DICT
#define LEXORA_PREFIX_TO_DICT "share/lexora/dict"
#endif

namespace lexora {
namespace {

#ifndef _WIN32
// How far above the directory of the running code its prefix may be: the
// Python module lies four levels down (lib/python3/dist-packages/lexora).
constexpr int kMaxLevelsToPrefix = 6;

bool holds_database(const std::string& dir) {
  return access((dir + "/noun.idx").c_str(), R_OK) == 0;
}

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string real_path(const char* path) {
  char buf[PATH_MAX];
  return realpath(path, buf) != nullptr ? std::string(buf) : std::string();
}

// The file of the shared object holding this function (the shared library,
// or a module that linked the static one, such as Python's), or "" when the
// code is linked into the program itself.
std::string shared_object_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DefaultDatabaseDirectory), &info) == 0 ||
      info.dli_fname == nullptr)
    return {};
  std::string object = real_path(info.dli_fname);
  if (object.empty() || object == real_path("/proc/self/exe")) return {};
  return object;
}

// The installed database for code in directory `dir`: at the configured
// place relative to it, else in the nearest directory above it that holds
// one at the prefix's place; "" when none does.
std::string installed_near(const std::string& dir, const char* relative) {
  std::string configured = dir + "/" + relative;
  if (holds_database(configured)) return configured;
  std::string above = dir;
  for (int level = 0; level < kMaxLevelsToPrefix && above != "/"; ++level) {
    above = directory_of(above);
    std::string candidate = (above == "/" ? std::string() : above) + "/" + LEXORA_PREFIX_TO_DICT;
    if (holds_database(candidate)) return candidate;
  }
  return {};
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
    std::string dir = installed_near(directory_of(object), LEXORA_LIB_TO_DICT);
    if (!dir.empty()) return dir;
  }
  if (!exe.empty()) {
    std::string dir = installed_near(directory_of(exe), LEXORA_BIN_TO_DICT);
    if (!dir.empty()) return dir;
  }
  return LEXORA_DICT_DIR;
#endif
}

}  // namespace lexora

namespace lexora::detail {
// LXSEARCHDIR when set (even empty), else the built-in default.
std::string default_database_directory() {
  if (const char* env = std::getenv("LXSEARCHDIR")) return env;
  return DefaultDatabaseDirectory();
}
}  // namespace lexora::detail
