// lxkeys WORD [noun|verb|adj|adv]
//
// For each sense of WORD (or of its first base form found) in each part of
// speech, prints the sense key, the synset offset the sense index gives for it,
// and whether the key leads back to the same sense: the synset read through the
// key is the sense's synset, and the sense index numbers it as this sense.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lexora/lexora.h"

int16_t stopsearch() { return 0; }

namespace {

int usage() {
  std::printf("usage: lxkeys WORD [noun|verb|adj|adv]\n");
  return 2;
}

// Prints the keys of one part of speech; returns the number of senses whose key
// does not lead back to them.
int show(const std::string& word, int pos) {
  IndexPtr idx = GetValidIndexPointer(word.c_str(), pos);
  if (idx == nullptr) return 0;
  int bad = 0;
  std::printf("%s %s: %d sense%s\n", partnames[pos], idx->wd, idx->off_cnt,
              idx->off_cnt == 1 ? "" : "s");
  for (int s = 1; s <= idx->off_cnt; ++s) {
    char* key = LXSnsToStr(idx, s);
    if (key == nullptr) {
      std::printf("  %2d  (no key)\n", s);
      ++bad;
      continue;
    }
    int32_t offset = GetDataOffset(key);
    SynsetPtr syn = GetSynsetForSense(key);
    const char* lexsn = std::strchr(key, '%') + 1;
    std::string lemma = GetWORD(key);
    int number = GetLXSense(lemma.c_str(), lexsn);
    bool same = syn != nullptr && syn->hereiam == idx->offset[s - 1] && syn->whichword != 0 &&
                GetPOS(key) == pos && lemma == idx->wd && number == s;
    std::printf("  %2d  %-40s %08ld  sense %-3d %s\n", s, key, static_cast<long>(offset), number,
                same ? "round trip ok" : "ROUND TRIP FAILED");
    if (!same) ++bad;
    if (syn != nullptr) free_synset(syn);
    std::free(key);
  }
  free_index(idx);
  return bad;
}

int run(int argc, char** argv) {
  if (argc < 2 || argc > 3) return usage();
  int only = 0;
  if (argc == 3) {
    only = StrToPos(argv[2]);
    if (only < 0) return usage();
  }
  if (lxinit() != 0) {
    std::printf("lxkeys: cannot open the database\n");
    return 1;
  }
  if (sensefp == nullptr) {
    std::printf("lxkeys: the database has no sense index\n");
    return 1;
  }
  std::string word = argv[1];
  strsubst(word.data(), ' ', '_');
  strtolower(word.data());
  word.resize(std::strlen(word.c_str()));
  int bad = 0;
  for (int pos = NOUN; pos <= ADV; ++pos)
    if (only == 0 || only == pos) bad += show(word, pos);
  return bad == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int status = run(argc, argv);
  // A report that did not reach its destination is a failure.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "lxkeys: write error: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return 255;
  }
  return status;
}
