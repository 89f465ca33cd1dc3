// A program on the session API alone: only the session headers, no
// stopsearch() of its own, errors as values. Built against the static and
// the shared library; each run must find the sample database's "dog".
#include <atomic>
#include <cstdio>
#include <string>

#include "lexora/database.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string error;
  if (lexora::Database::Open(std::string(argv[1]) + "/no-such-dir", &error) != nullptr ||
      error.empty()) {
    std::fputs("a missing directory must give an error value\n", stderr);
    return 1;
  }
  auto db = lexora::Database::Open(argv[1], &error);
  if (db == nullptr) {
    std::fprintf(stderr, "open: %s", error.c_str());
    return 1;
  }
  if (db->Describe("dogs").empty()) return 1;
  lexora::SearchOptions options;
  lexora::StopToken token;
  options.StopOn(token);
  if (db->Search("dog", 1, 2, options).text.empty()) return 1;  // the noun's hypernyms
  token.RequestStop();
  if (!db->Search("dog", 1, 2, options).aborted) return 1;
  lexora::LxOutput lx = db->RunLx({"dog", "-synsn"});
  if (lx.status == 0 || lx.out.find("dog") == std::string::npos) return 1;
  std::printf("lexora %s: %zu bytes\n", lexora::Release(), lx.out.size());
  return 0;
}
