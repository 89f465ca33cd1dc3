// Finding and running the server program in place of this one.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command.h"

// The file name of the server program, its path relative to the directory of
// the installed lexora, and its configured place, for when the running
// program's own place cannot be told.
#ifndef LEXORA_SERVER_NAME
#define LEXORA_SERVER_NAME "lexora-serve"
#endif
#ifndef LEXORA_BIN_TO_SERVER
#define LEXORA_BIN_TO_SERVER "../libexec/lexora/" LEXORA_SERVER_NAME
#endif
#ifndef LEXORA_SERVER_PATH
#define LEXORA_SERVER_PATH "/usr/local/libexec/lexora/" LEXORA_SERVER_NAME
#endif

namespace lexora::cli {
namespace {

// The directory of the running program, "" when it cannot be told.
std::string ProgramDirectory() {
  char buf[PATH_MAX];
  if (realpath("/proc/self/exe", buf) == nullptr) return {};
  std::string exe = buf;
  std::string::size_type slash = exe.find_last_of('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

int RunServerProgram(char** argv) {
  // Beside this program in a build tree; at its installed place otherwise.
  const std::string dir = ProgramDirectory();
  std::string program = LEXORA_SERVER_PATH;
  if (!dir.empty()) {
    program = dir + "/" LEXORA_SERVER_NAME;
    if (access(program.c_str(), X_OK) != 0) program = dir + "/" LEXORA_BIN_TO_SERVER;
  }
  execv(program.c_str(), argv);
  std::fprintf(stderr, "lexora: cannot run the server program %s: %s\n", program.c_str(),
               std::strerror(errno));
  return kExitFailure;
}

}  // namespace lexora::cli
