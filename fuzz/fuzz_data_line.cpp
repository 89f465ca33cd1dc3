// Data lines of any content, read as each part of speech at the start and at
// an offset chosen by the input. A line the reader cannot take (an unknown
// synset type letter among them) gives no record, never an end.
#include <string>

#include "fuzz_support.h"
#include "lexora/lexora.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int pos = 1 + data[0] % 4;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  for (char& c : text)
    if (c == '\0') c = ' ';  // a line is text
  fuzz::open_database_with(std::string(partnames[pos]) + ".dat", text);
  for (size_t offset : {size_t{0}, text.size() / 2, text.size() + 10}) {
    if (SynsetPtr s = read_synset(pos, static_cast<long>(offset), "dog")) {
      for (int i = 0; i < s->wcount; ++i) (void)s->words[i][0];
      for (int i = 0; i < s->ptrcount; ++i)
        (void)(s->ptrtyp[i] + s->ppos[i] + s->pto[i] + s->pfrm[i]);
      for (int i = 0; i < s->fcount; ++i) (void)(s->frmid[i] + s->frmto[i]);
      free_synset(s);
    }
  }
  return 0;
}
