// The familiarity search (how familiar a word is, from its polysemy count)
// and the grep search (every lemma of one part of speech holding the string).
#include <cstdio>
#include <cstring>
#include <string>

#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "lexora/types.h"
#include "pcgrep/lxgrep_scan.h"
#include "search/internal.h"

namespace lexora::detail {
namespace {

const char* const freqcats[8] = {
    "extremely rare", "very rare", "rare",          "uncommon",
    "common",         "familiar",  "very familiar", "extremely familiar",
};

const char* const a_an[5] = {"", "a noun", "a verb", "an adjective", "an adverb"};

constexpr size_t kLine = 256;       // one report line: at most 255 characters
constexpr size_t kGrepLemma = 253;  // a tab, the lemma and a newline fill a line
constexpr size_t kSearchString = LX_MAXSTR;

int familiarity(int cnt) {
  if (cnt <= 0) return 0;
  if (cnt == 1) return 1;
  if (cnt == 2) return 2;
  if (cnt <= 4) return 3;
  if (cnt <= 8) return 4;
  if (cnt <= 16) return 5;
  if (cnt <= 32) return 6;
  return 7;
}

}  // namespace

void freq_word(Ctx& c, IndexPtr index) {
  if (index == nullptr || index->wd == nullptr || index->pos == nullptr) return;
  int cnt = index->sense_cnt < 0 ? 0 : index->sense_cnt;
  int pos = pos_of_letter(index->pos);
  if (pos == 0) {  // a damaged index line: no familiarity to tell
    c.error("Error: unknown part of speech " + std::string(index->pos) + " in the index entry of " +
            index->wd + "\n");
    return;
  }
  char line[kLine];
  int n = std::snprintf(line, sizeof line, "%s used as %s is %s (polysemy count = %d)\n", index->wd,
                        a_an[pos], freqcats[familiarity(cnt)], cnt);
  // A line too long for the buffer is cut, but still ends the line.
  if (n < 0) return;
  if (static_cast<size_t>(n) >= sizeof line) line[sizeof line - 2] = '\n';
  printbuffer(c, line);
}

void lxgrep(Ctx& c, const char* string, int dbase) {
  if (string == nullptr) return;
  // wdbuf: the search string, at most 255 characters, matched with blanks.
  std::string wdbuf(string, strnlen(string, kSearchString));
  strsubst(wdbuf.data(), '_', ' ');
  // The matches go straight into the report: no file is shared with anyone.
  auto sink = [&c](const char* field, size_t len) {
    char line[kLine];
    int shown = static_cast<int>(len < kGrepLemma ? len : kGrepLemma);
    std::snprintf(line, sizeof line, "\t%.*s\n", shown, field);
    printbuffer(c, line);
  };
  auto stop = [&c] { return c.poll_stop() != 0 || c.overflag != 0; };
  std::string_view bytes;
  if (c.src.index_bytes(dbase, bytes)) grep::scan_bytes(wdbuf.c_str(), bytes, stop, sink);
}

}  // namespace lexora::detail

void freq_word(IndexPtr index) {
  lexora::detail::ClassicCall call;
  lexora::detail::freq_word(call.ctx(), index);
}

void lxgrep(const char* string, int dbase) {
  lexora::detail::ClassicCall call;
  lexora::detail::lxgrep(call.ctx(), string, dbase);
}
