// lxdb decompile on a copy of the sample database one of whose data lines is
// replaced by the input (the first byte picks the data file, the line and
// whether damaged records are to be left out). Whatever the line holds, the
// decompiler refuses it or leaves it out, and never ends the process.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "decompile.h"
#include "lexora/globals.h"
#include "publish.h"

namespace fs = std::filesystem;

namespace {

struct Copy {
  std::string dir;
  std::vector<std::vector<std::string>> lines;  // each data file's lines, by part of speech
  Copy() {
    dir = (fs::temp_directory_path() / ("fuzz-decompile-" + std::to_string(::getpid()))).string();
    fs::remove_all(dir);
    fs::copy(LEXORA_SAMPLE_DICT, dir);
    lines.resize(5);
    for (int pos = 1; pos <= 4; ++pos) {
      std::ifstream in(dir + "/" + partnames[pos] + ".dat", std::ios::binary);
      for (std::string l; std::getline(in, l);) lines[static_cast<std::size_t>(pos)].push_back(l);
    }
  }
  ~Copy() { fs::remove_all(dir); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Copy copy;
  if (size < 2) return 0;
  const int pos = 1 + data[0] % 4;
  const bool force = (data[0] & 0x80) != 0;
  auto& lines = copy.lines[static_cast<std::size_t>(pos)];
  std::size_t first_synset = 0;
  while (first_synset < lines.size() &&
         (lines[first_synset].empty() || lines[first_synset][0] != '0'))
    ++first_synset;
  if (first_synset == lines.size()) return 0;
  const std::size_t which = first_synset + data[1] % (lines.size() - first_synset);
  std::string line(reinterpret_cast<const char*>(data + 2), size - 2);
  for (char& c : line)
    if (c == '\n') c = ' ';
  const std::string path = copy.dir + "/" + partnames[pos] + ".dat";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < lines.size(); ++i) out << (i == which ? line : lines[i]) << '\n';
  }
  std::map<std::string, std::string> files;
  lxdb::Diagnostics diag;
  const bool ok = lxdb::decompile_database(copy.dir, force, files, diag);
  if (ok != diag.errors.empty()) std::abort();  // success is a success with nothing refused
  for (const auto& [name, text] : files)
    if (!lxdb::source_file_name(name)) std::abort();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l << '\n';
  }
  return 0;
}
