// Sense keys and the sense index.
//
// A sense key names one word sense: lemma%ss_type:lex_filenum:lex_id:head_word:head_id,
// where the head fields are filled for adjective satellites only. The sense
// index (sense.idx) is a sorted file of lines "key offset sense_number".
//
// Returned texts live in the module's buffers below and are overwritten by the
// next call of the same routine; overlong texts are cut to the buffer sizes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lexora/binsearch.h"
#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/morph.h"
#include "lexora/search.h"
#include "search/internal.h"

namespace {

// Converts between sense keys, synsets and index entries, and picks the spelling of a search
// string that an index holds. From a key, GetDataOffset bisects the open sense index for the
// synset's offset, and GetSynsetForSense joins that offset with the part of speech and lemma cut
// from the key to read the synset. LXSnsToStr goes the other way, from an index entry and a sense
// number to a newly allocated key. GetSynsetForSense and GetPolyCount call GetWORD themselves, so
// they overwrite a lemma the caller got from it earlier.
constexpr int kVariants = 5;
constexpr size_t kStringSize = 256;  // a written variant: 255 characters
constexpr size_t kWordSize = 100;    // a lemma from a key: 99 characters
constexpr size_t kSynsetSize = 512;  // a brace form: 511 characters

struct SenseKeyState {
  char strings[kVariants][kStringSize] = {};
  char word[kWordSize] = {};
  char synset[kSynsetSize] = {};
};

// Built on the first call and kept until the program ends, so pointers into it stay valid although
// their text changes.
SenseKeyState& skstate() {
  static SenseKeyState state;
  return state;
}

// Copies `src` into the buffer `dst` of `size` bytes, cut to fit.
void copy_cut(char* dst, size_t size, const std::string& src) {
  // `size` must be at least 1, since size - 1 would wrap round for 0.
  size_t n = src.size() < size - 1 ? src.size() : size - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

bool valid_pos(int pos) { return pos >= NOUN && pos <= ADV; }

// The range test comes first because dbase indexes an array.
FILE* index_stream(int dbase) { return valid_pos(dbase) ? indexfps[dbase] : nullptr; }

std::string without(const std::string& s, const char* drop) {
  std::string out;
  for (char c : s)
    if (std::strchr(drop, c) == nullptr) out.push_back(c);
  return out;
}

std::string replaced(std::string s, char from, char to) {
  for (char& c : s)
    if (c == from) c = to;
  return s;
}

using lexora::detail::SynsetOwner;

// A newly allocated key, formatted whole whatever its length; null when the
// allocation fails.
template <typename... Args>
char* format_key(const char* fmt, Args... args) {
  // The first pass only measures and the second fills n + 1 bytes. The arguments travel as C
  // varargs, so text must be passed as char pointers. The key is released with free.
  int n = std::snprintf(nullptr, 0, fmt, args...);
  if (n < 0) return nullptr;
  char* key = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
  if (key != nullptr) std::snprintf(key, static_cast<size_t>(n) + 1, fmt, args...);
  return key;
}

}  // namespace

char* GetLXStr(char* searchstr, int dbase) {
  SenseKeyState& st = skstate();
  if (searchstr == nullptr) {
    st.strings[0][0] = '\0';
    return st.strings[0];
  }
  // Lowercases the caller's own buffer, so the argument must be writable.
  ToLowerCase(searchstr);
  const std::string s(searchstr);
  if (s.find_first_of("_-.") == std::string::npos) {
    copy_cut(st.strings[0], kStringSize, s);
    return st.strings[0];
  }
  // For "a-b.c" these are "a-b.c", "a-b.c", "a_b.c", "ab.c" and "a-bc"; the second equals the
  // first and is blanked below, which keeps it from being searched again.
  const std::string variants[kVariants] = {
      s, replaced(s, '_', '-'), replaced(s, '-', '_'), without(s, "_-"), without(s, "."),
  };
  for (int n = 0; n < kVariants; ++n) copy_cut(st.strings[n], kStringSize, variants[n]);
  for (int n = 1; n < kVariants; ++n)
    if (std::strcmp(st.strings[n], st.strings[0]) == 0) st.strings[n][0] = '\0';

  int found = 0;
  if (FILE* fp = index_stream(dbase)) {
    // Runs downwards without stopping at a match, so the lowest matching number wins and the
    // spelling as given beats the altered ones. With no match, found stays 0 and that spelling is
    // returned.
    for (int n = kVariants - 1; n >= 0; --n)
      if (st.strings[n][0] != '\0' && bin_search(st.strings[n], fp) != nullptr) found = n;
  }
  return st.strings[found];
}

int32_t GetDataOffset(const char* sense) {
  if (sensefp == nullptr) {
    std::fprintf(stderr, "Error: Sense index file not open\n");
    return 0;
  }
  if (sense == nullptr) return 0;
  const char* line = bin_search(sense, sensefp);
  if (line == nullptr) return 0;
  const char* blank = std::strchr(line, ' ');
  if (blank == nullptr) return 0;
  long off = std::strtol(blank + 1, nullptr, 10);
  // 0 stands for every failure, so callers test for it before reading a synset; the range test
  // keeps the cast from changing the value.
  return off > 0 && off <= INT32_MAX ? static_cast<int32_t>(off) : 0;
}

SynsetPtr GetSynsetForSense(const char* sense) {
  int32_t offset = GetDataOffset(sense);
  if (offset == 0) return nullptr;
  int pos = GetPOS(sense);
  if (!valid_pos(pos)) return nullptr;
  // Ownership of the synset passes to the caller.
  return read_synset(pos, offset, GetWORD(sense));
}

int GetLXSense(const char* word, const char* lexsn) {
  if (sensefp == nullptr) {
    std::fprintf(stderr, "Error: Sense index file not open\n");
    return 0;
  }
  if (word == nullptr || lexsn == nullptr) return 0;
  const std::string key = std::string(word) + "%" + lexsn;
  const char* line = bin_search(key.c_str(), sensefp);
  if (line == nullptr) return 0;
  // Fields: key, offset, sense number.
  const char* p = std::strchr(line, ' ');
  if (p == nullptr) return 0;
  while (*p == ' ') ++p;
  // Moves from the offset to the blank behind it. In "w%1:05:00:: 1740 2" p then stands before the
  // 2, and strtol skips the blank itself.
  p = std::strchr(p, ' ');
  if (p == nullptr) return 0;
  char* end = nullptr;
  long n = std::strtol(p, &end, 10);
  // end == p means that no digits followed, which would otherwise pass for a parsed 0.
  if (end == p || n < 0 || n > INT16_MAX) return 0;
  return static_cast<int>(n);
}

char* GetWORD(const char* sense) {
  SenseKeyState& st = skstate();
  if (sense == nullptr) {
    st.word[0] = '\0';
    return st.word;
  }
  const char* pct = std::strchr(sense, '%');
  // Text without a '%' is taken whole as the lemma.
  size_t n = pct != nullptr ? static_cast<size_t>(pct - sense) : std::strlen(sense);
  copy_cut(st.word, kWordSize, std::string(sense, n));
  return st.word;
}

int GetPOS(const char* sense) {
  if (sense == nullptr) return 0;
  const char* pct = std::strchr(sense, '%');
  if (pct == nullptr || pct[1] < '0' || pct[1] > '9') return 0;
  int pos = pct[1] - '0';
  // Satellites share the adjective files, so they map to ADJ. Other digits come back unchecked:
  // "w%7:" gives 7, which is why callers apply valid_pos.
  return pos == SATELLITE ? ADJ : pos;
}

int GetPolyCount(const char* sense) {
  int pos = GetPOS(sense);
  if (!valid_pos(pos)) return 0;
  IndexPtr idx = index_lookup(GetWORD(sense), pos);
  if (idx == nullptr) return 0;
  // The count must be taken before the entry is freed.
  int count = idx->sense_cnt;
  free_index(idx);
  return count;
}

char* FmtSynset(SynsetPtr synptr, int defn) {
  SenseKeyState& st = skstate();
  if (synptr == nullptr) {
    st.synset[0] = '\0';
    return st.synset;
  }
  // Words a and b with gloss g give "{ a, b (g)  }", with two blanks before the brace, or "{ a, b
  // }" without the gloss. A form that is cut loses its closing brace.
  std::string s = "{ ";
  for (int i = 0; i < synptr->wcount; ++i) {
    if (i > 0) s += ", ";
    if (synptr->words[i] != nullptr) s += synptr->words[i];
  }
  if (defn != 0 && synptr->defn != nullptr) {
    s += " (";
    s += synptr->defn;
    s += ") ";
  }
  s += " }";
  copy_cut(st.synset, kSynsetSize, s);
  return st.synset;
}

char* LXSnsToStr(IndexPtr idx, int sense) {
  if (idx == nullptr || idx->pos == nullptr || idx->wd == nullptr || idx->offset == nullptr ||
      sense < 1 || sense > idx->off_cnt)
    return nullptr;
  const int pos = lexora::detail::pos_of_letter(idx->pos);
  if (pos == 0) return nullptr;  // a damaged index line names no sense
  // Senses count from 1 and offsets from 0; the check above keeps the subscript within off_cnt.
  SynsetOwner syn(read_synset(pos, idx->offset[sense - 1], ""));
  if (!syn || syn->pos == nullptr) return nullptr;

  const bool satellite = lexora::detail::sstype_of_letter(syn->pos) == SATELLITE;
  if (satellite) {
    for (int i = 0; i < syn->ptrcount; ++i) {
      if (syn->ptrtyp[i] != PTR_SIMILAR) continue;
      SynsetOwner head(read_synset(syn->ppos[i], syn->ptroff[i], ""));
      if (head && head->wcount > 0) {
        // The synset owns its headword, so the old text is freed before the copy replaces it. A
        // copy is needed because `head` is released at the end of this block.
        std::free(syn->headword);
        syn->headword = strdup(head->words[0]);
        if (syn->headword == nullptr) return nullptr;
        syn->headsense = head->lxsense[0];
      }
      // Only the first similar pointer is tried, even when its target cannot be read.
      break;
    }
    // A satellite key names its head; without one there is no valid key.
    if (syn->headword == nullptr) return nullptr;
  }

  // The key needs the lex_id of the very word the index entry names, so that word is looked for
  // among the synset's words, lowercased in a copy to match. The first match ends the loop;
  // without one there is no key.
  int j = -1;
  for (int i = 0; i < syn->wcount && j < 0; ++i)
    if (syn->words[i] != nullptr) {
      std::string w(syn->words[i]);
      strtolower(w.data());
      if (std::strcmp(w.c_str(), idx->wd) == 0) j = i;
    }
  if (j < 0) return nullptr;

  char* key = nullptr;
  // The precision pads with zeros: lemma w, part of speech 1, file 5 and lex_id 0 give
  // "w%1:05:00::". A satellite writes SATELLITE, not the ADJ that pos holds.
  if (satellite)
    key = format_key("%s%%%-1.1d:%-2.2d:%-2.2d:%s:%-2.2d", idx->wd, static_cast<int>(SATELLITE),
                     syn->fnum, syn->lxsense[j], syn->headword, syn->headsense);
  else
    key = format_key("%s%%%-1.1d:%-2.2d:%-2.2d::", idx->wd, pos, syn->fnum, syn->lxsense[j]);
  return key;
}

IndexPtr GetValidIndexPointer(const char* word, int pos) {
  if (word == nullptr || !valid_pos(pos)) return nullptr;
  if (IndexPtr idx = getindex(word, pos)) return idx;
  // The word as written has priority over its base forms. Passing the word starts the series of
  // base forms and passing null continues it, so no other morphstr call may come in between.
  for (const char* base = morphstr(word, pos); base != nullptr; base = morphstr(nullptr, pos)) {
    const std::string form(base);
    if (IndexPtr idx = getindex(form.c_str(), pos)) return idx;
  }
  return nullptr;
}
