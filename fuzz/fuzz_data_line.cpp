// Data lines of any content, read as each part of speech at the start and at
// an offset chosen by the input.
#include <string>

#include "fuzz_support.h"
#include "lexora/lexora.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::open_sample_database();
  int pos = 1 + data[0] % 4;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::ByteFile file(text);
  fuzz::StreamSwap swap(datafps[pos], file.get());
  for (long offset : {0L, static_cast<long>(size / 2), static_cast<long>(size) + 10}) {
    if (SynsetPtr s = read_synset(pos, offset, "dog")) {
      for (int i = 0; i < s->wcount; ++i) (void)s->words[i][0];
      for (int i = 0; i < s->ptrcount; ++i) (void)(s->ptrtyp[i] + s->ppos[i] + s->pto[i] + s->pfrm[i]);
      for (int i = 0; i < s->fcount; ++i) (void)(s->frmid[i] + s->frmto[i]);
      free_synset(s);
    }
  }
  return 0;
}
