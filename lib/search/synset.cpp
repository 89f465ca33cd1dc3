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
// An unknown part-of-speech letter in a pointer ends the pointers there, and
// an unknown synset type letter makes the line unreadable (one message on the
// error stream): a damaged line never ends the program.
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
#include "search/internal.h"

namespace lexora::detail {
namespace {

constexpr size_t kLineMax = LX_DATA_LINE - 2;  // characters of a data line before its newline
constexpr int kFrames = 35;                    // frame numbers 1..35 of frametext

// Reads one line (without its newline) into `out`, keeping at most kLineMax
// characters; the rest of a longer line is skipped, and so is its last field
// kept when the limit cut it in two.  False when nothing could be read.
}  // namespace

bool read_data_line(FILE* fp, std::string& out) {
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

namespace {

bool is_pos_letter(std::string_view f) {
  return f.size() == 1 && std::strchr("nvasr", f[0]) != nullptr;
}

// Reads the fields after the head of a line, in order; `ok` falls to false
// at the first field missing or malformed, and nothing after it is read.
struct Parser {
  Ctx& c_;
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
  std::string& lowered = c_.word_scratch;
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
  fit_array(synptr->words, static_cast<size_t>(synptr->wcount), want);
  fit_array(synptr->lxsense, static_cast<size_t>(synptr->wcount), want);
}

void Parser::pointers() {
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
    int16_t type = pointer_type(sym);
    if (type < 1 || type >= MAXSEARCH) continue;  // a symbol the table does not know
    if (dbase_ == ADJ && synptr->sstype == 0) {
      if (type == PTR_ANTONYM) synptr->sstype = ADJ_CLASS_HEAD;
      else if (type == PTR_PERTAINS) synptr->sstype = ADJ_CLASS_PERTAINYM;
    }
    synptr->ptrtyp[n] = type;
    synptr->ptroff[n] = static_cast<int32_t>(*off);
    synptr->ppos[n] = static_cast<int16_t>(pos_of_letter(f[at_ + 2].data()));  // one letter
    synptr->pfrm[n] = static_cast<int16_t>(*from);
    synptr->pto[n] = static_cast<int16_t>(*to);
    ++n;
  }
  synptr->ptrcount = n;
  const size_t used = static_cast<size_t>(n);
  fit_array(synptr->ptrtyp, used, want);
  fit_array(synptr->ptroff, used, want);
  fit_array(synptr->ppos, used, want);
  fit_array(synptr->pto, used, want);
  fit_array(synptr->pfrm, used, want);
}

void Parser::frames() {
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
  fit_array(synptr->frmid, static_cast<size_t>(n), want);
  fit_array(synptr->frmto, static_cast<size_t>(n), want);
}

void Parser::gloss() {
  SynsetPtr synptr = synptr_;
  if (!ok_ || remaining() == 0) return;
  ++at_;  // the separator, not checked
  std::string& text = c_.word_scratch;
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


bool cut_data_line(std::string_view rest, std::string& out) {
  out.clear();
  if (rest.empty()) return false;
  size_t n = rest.size() < kLineMax ? rest.size() : kLineMax;
  const void* nl = std::memchr(rest.data(), '\n', n);
  if (nl != nullptr) {
    out.assign(rest.data(), static_cast<size_t>(static_cast<const char*>(nl) - rest.data()));
    return true;
  }
  out.assign(rest.data(), n);
  if (n == rest.size() || rest[n] == '\n' || rest[n] == ' ') return true;
  // The limit cut a field in two: drop it.
  size_t blank = out.find_last_of(' ');
  out.resize(blank == std::string::npos ? 0 : blank);
  return true;
}

int pos_of_letter(const char* s) { return format::pos_of_letter(s != nullptr ? *s : '\0'); }

int sstype_of_letter(const char* s) {
  switch (s != nullptr ? *s : '\0') {
    case 'n': return NOUN;
    case 'v': return VERB;
    case 'a': return ADJ;
    case 's': return SATELLITE;
    case 'r': return ADV;
    default: return 0;
  }
}

SynsetPtr read_synset(Ctx& c, int dbase, long boffset, const char* word) {
  if (dbase == SATELLITE) dbase = ADJ;  // satellites live in the adjective file
  if (dbase < NOUN || dbase > ADV) return nullptr;
  if (!c.src.has_data(dbase)) {
    c.error(std::string("Error: ") + partnames[dbase] + " datafile not open\n");
    return nullptr;
  }
  if (boffset < 0) return nullptr;
  if (!c.src.data_line(dbase, boffset, c.parse_line)) return nullptr;
  return parse_synset_line(c, c.parse_line, dbase, word);
}

SynsetPtr parse_synset_line(Ctx& c, std::string_view line, int dbase, const char* word) {
  if (word == nullptr) word = "";
  std::vector<std::string_view>& f = c.fields;
  split_fields(line, f);

  // The head of the line: without it there is no synset.
  if (f.size() < 3) return nullptr;
  auto here = parse_number(f[0], 10, 0, INT32_MAX);
  auto fnum = parse_number(f[1], 10, 0, INT16_MAX);
  if (!here || !fnum) return nullptr;
  int sstype = sstype_of_letter(std::string(f[2]).c_str());
  if (sstype == 0) {
    c.error("Error: unknown synset type " + std::string(f[2]) + " at offset " + std::string(f[0]) +
            " of " + (dbase >= NOUN && dbase <= ADV ? partnames[dbase] : "the") + " data file\n");
    return nullptr;
  }

  SynsetPtr synptr = static_cast<SynsetPtr>(std::calloc(1, sizeof(Synset)));
  LX_ASSERT(synptr, "search");
  synptr->searchtype = -1;
  synptr->hereiam = static_cast<int32_t>(*here);
  synptr->fnum = static_cast<int16_t>(*fnum);
  synptr->pos = copy_text(f[2]);
  LX_ASSERT(synptr->pos, "search");
  if (sstype == SATELLITE) synptr->sstype = ADJ_CLASS_SATELLITE;

  Parser parser{c, f, synptr, dbase, word};
  parser.at_ = 3;
  parser.words();
  parser.pointers();
  parser.frames();
  parser.gloss();
  return synptr;
}

void SynsetFree::operator()(SynsetPtr p) const { free_synset(p); }

}  // namespace lexora::detail

// --- the classic interface -------------------------------------------------------

SynsetPtr read_synset(int dbase, long boffset, const char* word) {
  lexora::detail::ClassicCall call;
  return lexora::detail::read_synset(call.ctx(), dbase, boffset, word);
}

SynsetPtr parse_synset(FILE* fp, int dbase, const char* word) {
  if (fp == nullptr) return nullptr;
  lexora::detail::ClassicCall call;
  lexora::detail::Ctx& c = call.ctx();
  if (!lexora::detail::read_data_line(fp, c.parse_line)) return nullptr;
  return lexora::detail::parse_synset_line(c, c.parse_line, dbase, word);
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
