// Synset records: reading the data-file line at a byte offset into a Synset.
//
// What is kept of oversized input:
// - A data line holds at most 15358 characters before its newline (the line,
//   its newline and a terminator fit 15360 bytes).  Of a longer line the
//   first 15358 characters are parsed, less a field cut in two at that
//   boundary; the rest of the line is skipped.
// - The gloss is kept whole, however long, within that line.
//
// A damaged line never makes the parser read past it.  The offset, file
// number and synset type are required (without them there is no record).
// After them, fields are read in order until the first that is missing or
// malformed, and everything after it stays empty; every array holds exactly
// what was read and its count says so.  Pointers with a symbol the table does
// not know and frames with a number outside the frame table are skipped.
// An unknown part-of-speech letter in a pointer ends the pointers there
// instead of ending the program: one damaged line should not take the
// browser down.  An unknown synset type letter ends the program, as getsstype
// does for every caller.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/globals.h"
#include "lexora/lxassert.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "search/fields.h"

namespace {

using lexora::copy_text;

constexpr size_t kLineMax = LX_DATA_LINE - 2;  // characters of a data line before its newline
constexpr int kFrames = 35;                    // frame numbers 1..35 of frametext

struct SynsetState {
  std::string line;
  std::vector<std::string_view> fields;
  std::string scratch;  // a word lowered for comparison, a symbol, a letter
};

SynsetState& synset_state() {
  static SynsetState s;
  return s;
}

// Reads one line (without its newline) into `out`, keeping at most kLineMax
// characters; the rest of a longer line is skipped, and so is its last field
// kept when the limit cut it in two.  False when nothing could be read.
bool read_line(FILE* fp, std::string& out) {
  out.clear();
  int c = getc_unlocked(fp);
  if (c == EOF) return false;
  while (c != EOF && c != '\n' && out.size() < kLineMax) {
    out.push_back(static_cast<char>(c));
    c = getc_unlocked(fp);
  }
  if (c == EOF || c == '\n') return true;
  const bool field_cut = c != ' ';
  while (c != EOF && c != '\n') c = getc_unlocked(fp);
  if (field_cut) {
    size_t blank = out.find_last_of(' ');
    out.resize(blank == std::string::npos ? 0 : blank);
  }
  return true;
}

bool is_pos_letter(std::string_view f) {
  return f.size() == 1 && std::strchr("nvasr", f[0]) != nullptr;
}

// Reads the fields after the head of a line, in order; `ok` falls to false
// at the first field missing or malformed, and nothing after it is read.
struct Parser {
  const std::vector<std::string_view>& f;
  SynsetPtr synptr_;
  int dbase_;
  const char* word_;
  size_t at_ = 0;
  bool ok_ = true;

  size_t remaining() const { return f.size() - at_; }
  void words();
  void pointers();
  void frames();
  void gloss();
};

void Parser::words() {
  using lexora::parse_number;
  SynsetPtr synptr = synptr_;
  if (remaining() == 0) return void(ok_ = false);
  auto wcount = parse_number(f[at_], 16, 0, INT16_MAX);
  if (!wcount) return void(ok_ = false);
  ++at_;
  size_t want = static_cast<size_t>(*wcount);
  if (want > remaining() / 2) {
    want = remaining() / 2;
    ok_ = false;  // the count runs past the line
  }
  if (want == 0) return;
  synptr->words = static_cast<char**>(std::calloc(want, sizeof(char*)));
  LX_ASSERT(synptr->words, "search");
  synptr->lxsense = static_cast<int16_t*>(std::malloc(want * sizeof(int16_t)));
  LX_ASSERT(synptr->lxsense, "search");
  std::string& lowered = synset_state().scratch;
  for (int16_t i = 0; static_cast<size_t>(i) < want; ++i) {
    auto lexid = parse_number(f[at_ + 1], 16, 0, INT16_MAX);
    if (!lexid) {
      ok_ = false;
      break;
    }
    synptr->words[i] = copy_text(f[at_]);
    LX_ASSERT(synptr->words[i], "search");
    synptr->lxsense[i] = static_cast<int16_t>(*lexid);
    lowered.assign(f[at_]);
    strtolower(lowered.data());
    if (word_[0] != '\0' && std::strcmp(lowered.c_str(), word_) == 0) synptr->whichword = i + 1;
    synptr->wcount = i + 1;
    at_ += 2;
  }
  lexora::fit_array(synptr->words, static_cast<size_t>(synptr->wcount), want);
  lexora::fit_array(synptr->lxsense, static_cast<size_t>(synptr->wcount), want);
}

void Parser::pointers() {
  using lexora::parse_number;
  SynsetPtr synptr = synptr_;
  if (!ok_) return;
  if (remaining() == 0) return void(ok_ = false);
  auto count = parse_number(f[at_], 10, 0, INT16_MAX);
  if (!count) return void(ok_ = false);
  ++at_;
  size_t want = static_cast<size_t>(*count);
  if (want > remaining() / 4) {
    want = remaining() / 4;
    ok_ = false;
  }
  if (want == 0) return;
  synptr->ptrtyp = static_cast<int16_t*>(std::malloc(want * sizeof(int16_t)));
  LX_ASSERT(synptr->ptrtyp, "search");
  synptr->ptroff = static_cast<int32_t*>(std::malloc(want * sizeof(int32_t)));
  LX_ASSERT(synptr->ptroff, "search");
  synptr->ppos = static_cast<int16_t*>(std::malloc(want * sizeof(int16_t)));
  LX_ASSERT(synptr->ppos, "search");
  synptr->pto = static_cast<int16_t*>(std::malloc(want * sizeof(int16_t)));
  LX_ASSERT(synptr->pto, "search");
  synptr->pfrm = static_cast<int16_t*>(std::malloc(want * sizeof(int16_t)));
  LX_ASSERT(synptr->pfrm, "search");
  std::string& text = synset_state().scratch;
  int16_t n = 0;
  for (size_t i = 0; i < want; ++i, at_ += 4) {
    std::string_view sym = f[at_], srcdst = f[at_ + 3];
    auto off = parse_number(f[at_ + 1], 10, 0, INT32_MAX);
    if (!off || !is_pos_letter(f[at_ + 2]) || srcdst.size() != 4) {
      ok_ = false;
      break;
    }
    auto from = parse_number(srcdst.substr(0, 2), 16, 0, 255);
    auto to = parse_number(srcdst.substr(2, 2), 16, 0, 255);
    if (!from || !to) {
      ok_ = false;
      break;
    }
    text.assign(sym);
    int16_t type = getptrtype(text.c_str());
    if (type < 1 || type >= MAXSEARCH) continue;  // a symbol the table does not know
    if (dbase_ == ADJ && synptr->sstype == 0) {
      if (type == PTR_ANTONYM) synptr->sstype = ADJ_CLASS_HEAD;
      else if (type == PTR_PERTAINS) synptr->sstype = ADJ_CLASS_PERTAINYM;
    }
    text.assign(f[at_ + 2]);
    synptr->ptrtyp[n] = type;
    synptr->ptroff[n] = static_cast<int32_t>(*off);
    synptr->ppos[n] = getpos(text.c_str());
    synptr->pfrm[n] = static_cast<int16_t>(*from);
    synptr->pto[n] = static_cast<int16_t>(*to);
    ++n;
  }
  synptr->ptrcount = n;
  const size_t used = static_cast<size_t>(n);
  lexora::fit_array(synptr->ptrtyp, used, want);
  lexora::fit_array(synptr->ptroff, used, want);
  lexora::fit_array(synptr->ppos, used, want);
  lexora::fit_array(synptr->pto, used, want);
  lexora::fit_array(synptr->pfrm, used, want);
}

void Parser::frames() {
  using lexora::parse_number;
  SynsetPtr synptr = synptr_;
  if (!ok_ || dbase_ != VERB) return;
  if (remaining() == 0) return void(ok_ = false);
  auto count = parse_number(f[at_], 10, 0, INT16_MAX);
  if (!count) return void(ok_ = false);
  ++at_;
  size_t want = static_cast<size_t>(*count);
  if (want > remaining() / 3) {
    want = remaining() / 3;
    ok_ = false;
  }
  if (want == 0) return;
  synptr->frmid = static_cast<int16_t*>(std::malloc(want * sizeof(int16_t)));
  LX_ASSERT(synptr->frmid, "search");
  synptr->frmto = static_cast<int16_t*>(std::malloc(want * sizeof(int16_t)));
  LX_ASSERT(synptr->frmto, "search");
  int16_t n = 0;
  for (size_t i = 0; i < want; ++i, at_ += 3) {
    // f[at_] is the "+" marker, not checked.
    auto id = parse_number(f[at_ + 1], 10, 0, INT16_MAX);
    auto to = parse_number(f[at_ + 2], 10, 0, INT16_MAX);
    if (!id || !to) {
      ok_ = false;
      break;
    }
    if (*id < 1 || *id > kFrames) continue;  // no such frame text
    synptr->frmid[n] = static_cast<int16_t>(*id);
    synptr->frmto[n] = static_cast<int16_t>(*to);
    ++n;
  }
  synptr->fcount = n;
  lexora::fit_array(synptr->frmid, static_cast<size_t>(n), want);
  lexora::fit_array(synptr->frmto, static_cast<size_t>(n), want);
}

void Parser::gloss() {
  SynsetPtr synptr = synptr_;
  if (!ok_ || remaining() == 0) return;
  ++at_;  // the separator, not checked
  std::string& text = synset_state().scratch;
  text.clear();
  text.push_back('(');
  for (size_t i = at_; i < f.size(); ++i) {
    if (i > at_) text.push_back(' ');
    text.append(f[i]);
  }
  text.push_back(')');
  at_ = f.size();
  synptr->defn = copy_text(text);
  LX_ASSERT(synptr->defn, "search");
}

}  // namespace

SynsetPtr read_synset(int dbase, long boffset, const char* word) {
  if (dbase == SATELLITE) dbase = ADJ;  // satellites live in the adjective file
  if (dbase < NOUN || dbase > ADV) return nullptr;
  FILE* fp = datafps[dbase];
  if (fp == nullptr) {
    std::fprintf(stderr, "Error: %s datafile not open\n", partnames[dbase]);
    return nullptr;
  }
  if (boffset < 0) return nullptr;
  if (std::fseek(fp, boffset, SEEK_SET) != 0) return nullptr;
  return parse_synset(fp, dbase, word);
}

SynsetPtr parse_synset(FILE* fp, int dbase, const char* word) {
  using lexora::parse_number;
  if (fp == nullptr) return nullptr;
  if (word == nullptr) word = "";
  SynsetState& st = synset_state();
  if (!read_line(fp, st.line)) return nullptr;
  std::vector<std::string_view>& f = st.fields;
  lexora::split_fields(st.line, f);

  // The head of the line: without it there is no synset.
  if (f.size() < 3) return nullptr;
  auto here = parse_number(f[0], 10, 0, INT32_MAX);
  auto fnum = parse_number(f[1], 10, 0, INT16_MAX);
  if (!here || !fnum) return nullptr;

  SynsetPtr synptr = static_cast<SynsetPtr>(std::calloc(1, sizeof(Synset)));
  LX_ASSERT(synptr, "search");
  synptr->searchtype = -1;
  synptr->hereiam = static_cast<int32_t>(*here);
  synptr->fnum = static_cast<int16_t>(*fnum);
  synptr->pos = copy_text(f[2]);
  LX_ASSERT(synptr->pos, "search");
  if (getsstype(synptr->pos) == SATELLITE) synptr->sstype = ADJ_CLASS_SATELLITE;

  Parser parser{f, synptr, dbase, word};
  parser.at_ = 3;
  parser.words();
  parser.pointers();
  parser.frames();
  parser.gloss();
  return synptr;
}

void free_synset(SynsetPtr synptr) {
  if (synptr == nullptr) return;
  std::free(synptr->pos);
  for (int i = 0; i < synptr->wcount; ++i) std::free(synptr->words[i]);
  std::free(synptr->words);
  std::free(synptr->lxsense);
  std::free(synptr->ptrtyp);
  std::free(synptr->ptroff);
  std::free(synptr->ppos);
  std::free(synptr->pto);
  std::free(synptr->pfrm);
  std::free(synptr->frmid);
  std::free(synptr->frmto);
  std::free(synptr->defn);
  std::free(synptr->headword);
  free_syns(synptr->ptrlist);
  std::free(synptr);
}

void free_syns(SynsetPtr synptr) {
  while (synptr != nullptr) {
    SynsetPtr next = synptr->nextss;
    free_synset(synptr);
    synptr = next;
  }
}
