// Data lines of any content, read as each part of speech at the start and at
// an offset chosen by the input.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "lexora/lexora.h"

namespace {

// An unknown synset type letter ends the program by design; such lines are
// left out, everything else about them is fuzzed.
bool type_letter_known(const std::string& text, size_t offset) {
  if (offset >= text.size()) return true;  // nothing to read
  std::string_view line(text);
  line = line.substr(offset, line.find('\n', offset) - offset);
  int field = 0;
  for (size_t i = 0; i < line.size();) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) break;
    if (++field == 3) return std::string_view("nvasr").find(line[i]) != std::string_view::npos;
    while (i < line.size() && line[i] != ' ') ++i;
  }
  return true;  // fewer than three fields: no record at all
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::open_sample_database();
  int pos = 1 + data[0] % 4;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  for (char& c : text)
    if (c == '\0') c = ' ';  // a line is text
  fuzz::ByteFile file(text);
  fuzz::StreamSwap swap(datafps[pos], file.get());
  for (size_t offset : {size_t{0}, text.size() / 2, text.size() + 10}) {
    if (!type_letter_known(text, offset)) continue;
    if (SynsetPtr s = read_synset(pos, static_cast<long>(offset), "dog")) {
      for (int i = 0; i < s->wcount; ++i) (void)s->words[i][0];
      for (int i = 0; i < s->ptrcount; ++i) (void)(s->ptrtyp[i] + s->ppos[i] + s->pto[i] + s->pfrm[i]);
      for (int i = 0; i < s->fcount; ++i) (void)(s->frmid[i] + s->frmto[i]);
      free_synset(s);
    }
  }
  return 0;
}
