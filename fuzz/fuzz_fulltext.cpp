// Full-text search on hostile input. The first byte chooses:
//   even: the rest is a query of the sample database (the second byte gives
//         the limit and the part of speech); the hits must be in order, within
//         the limit, with positive scores, and their document must parse;
//   odd:  the rest is the noun data file of a database otherwise the
//         sample's; building its index and searching it must not fault, and
//         every hit must be a noun line that starts at its offset.
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "lexora/database.h"
#include "lexora/fulltext.h"
#include "lexora/render.h"

namespace {

namespace fs = std::filesystem;

// A directory whose files are the sample database's, noun.dat a copy to
// rewrite; removed at exit.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    path =
        (fs::temp_directory_path() / ("lexora-fuzz-fulltext-" + std::to_string(getpid()))).string();
    fs::create_directories(path);
    for (const auto& f : fs::directory_iterator(LEXORA_SAMPLE_DICT)) {
      if (f.path().filename() != "noun.dat")
        fs::copy_file(f.path(), fs::path(path) / f.path().filename(),
                      fs::copy_options::overwrite_existing);
    }
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const std::string& Scratch() {
  static ScratchDir dir;
  return dir.path;
}

void CheckOrder(const std::vector<lexora::FullTextMatch>& hits, std::size_t limit) {
  if (hits.size() > limit) std::abort();
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (!(hits[i].score > 0)) std::abort();
    if (i == 0) continue;
    const auto& a = hits[i - 1];
    const auto& b = hits[i];
    const bool ordered =
        a.score > b.score ||
        (a.score == b.score && (a.pos < b.pos || (a.pos == b.pos && a.offset < b.offset)));
    if (!ordered) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t limit = 1 + data[1] % 16;
  const int pos = (data[1] >> 4) % 5;
  if (data[0] % 2 == 0) {
    const lexora::Database& db = fuzz::sample_session();
    std::vector<lexora::FullTextMatch> hits = lexora::FullTextMatches(db, rest, limit, pos);
    CheckOrder(hits, limit);
    for (const auto& h : hits)
      if (pos != 0 && h.pos != pos) std::abort();
    if (!nlohmann::json::accept(
            lexora::render::SearchJson(rest, lexora::FullTextSearch(db, rest, limit, pos))))
      std::abort();
    return 0;
  }
  const std::string noun = Scratch() + "/noun.dat";
  std::ofstream(noun, std::ios::binary | std::ios::trunc) << rest;
  std::string error;
  auto db = lexora::Database::Open(Scratch(), &error);
  if (!db) return 0;
  // Query the words of the file itself, so that its documents are found.
  std::vector<lexora::FullTextMatch> hits =
      lexora::FullTextMatches(*db, rest.substr(0, 200), limit, pos);
  CheckOrder(hits, limit);
  for (const auto& h : hits) {
    if (h.pos != 1) continue;
    const auto at = static_cast<std::size_t>(h.offset);
    if (at >= rest.size() || (at > 0 && rest[at - 1] != '\n') || rest[at] < '0' || rest[at] > '9')
      std::abort();
  }
  lexora::FullTextSearch(*db, "a the of", limit, 0);
  return 0;
}
