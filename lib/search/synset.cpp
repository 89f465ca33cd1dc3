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
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/globals.h"
#include "lexora/lines.h"
#include "lexora/lxassert.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "search/fields.h"
#include "search/internal.h"

namespace lexora::detail {
namespace {

constexpr size_t kLineMax = LX_DATA_LINE - 2;  // characters of a data line before its newline
constexpr int kFrames = format::kFrameMax;     // frame numbers 1..35 of frametext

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

// True when `field`, lower-cased and cut at an adjective marker (and at a NUL,
// as a C string is), is `word`.
bool is_word(std::string_view field, const char* word) {
  size_t i = 0;
  for (; i < field.size(); ++i) {
    char ch = field[i];
    if (ch == '\0' || ch == '(') break;
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (word[i] != ch) return false;
  }
  return word[i] == '\0';
}

// Takes the fields format::ReadDataFields reads from a line after its head,
// and makes of them what the record holds: the looked-up word's position,
// the adjective class of the first antonym or pertainym, the pointers whose
// symbol the table knows and the frames of the frame table.
struct Parser {
  std::span<const std::string_view> f;
  SynsetRead& r;
  int dbase_;
  const char* word_;
  int16_t sstype = 0;
  int16_t whichword = 0;
  size_t gloss_from = 0;  // the gloss's fields: [gloss_from, f.size()) when has_gloss
  bool has_gloss = false;

  void word(std::string_view text, int16_t lexid) {
    r.words.push_back({text, lexid});
    if (word_[0] != '\0' && is_word(text, word_)) whichword = static_cast<int16_t>(r.words.size());
  }
  void pointer(std::string_view symbol, int32_t offset, int16_t pos, int16_t from, int16_t to) {
    int16_t type = pointer_type(symbol);
    if (type < 1 || type >= MAXSEARCH) return;  // a symbol the table does not know
    if (dbase_ == ADJ && sstype == 0) {
      if (type == PTR_ANTONYM)
        sstype = ADJ_CLASS_HEAD;
      else if (type == PTR_PERTAINS)
        sstype = ADJ_CLASS_PERTAINYM;
    }
    r.pointers.push_back({type, offset, pos, from, to});
  }
  void frame(int16_t id, int16_t to) {
    if (id < 1 || id > kFrames) return;  // no such frame text
    r.frames.push_back({id, to});
  }
  void gloss(size_t first) {
    gloss_from = first;
    has_gloss = true;
  }
};

// Lays out one block: each part at the next offset aligned for it.
class Layout {
 public:
  template <typename T>
  size_t take(size_t count) {
    size_t at = (size_ + alignof(T) - 1) & ~(alignof(T) - 1);
    size_ = at + count * sizeof(T);
    return at;
  }
  size_t size() const { return size_; }

 private:
  size_t size_ = sizeof(Synset);
};

// Copies `text` to `at` and ends it there; returns it.
char* put_text(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  return at;
}

// The record of what `p` read, with everything it points to in one block:
// the header, the arrays, then the texts. free_synset frees what lies outside
// that block, so a record whose parts a program replaced is freed as before.
SynsetPtr make_synset_record(const Parser& p, std::string_view type, int32_t here, int16_t fnum,
                             bool satellite) {
  const SynsetRead& r = p.r;
  const size_t nw = r.words.size(), np = r.pointers.size(), nf = r.frames.size();
  size_t gloss_len = 0;
  if (p.has_gloss) {
    gloss_len = 2;  // the parentheses
    for (size_t i = p.gloss_from; i < p.f.size(); ++i)
      gloss_len += p.f[i].size() + (i > p.gloss_from ? 1 : 0);
  }
  size_t texts = type.size() + 1 + (p.has_gloss ? gloss_len + 1 : 0);
  for (const SynsetRead::Word& w : r.words) texts += w.text.size() + 1;

  Layout layout;
  const size_t words_at = layout.take<char*>(nw);
  const size_t ptroff_at = layout.take<int32_t>(np);
  const size_t lxsense_at = layout.take<int16_t>(nw);
  const size_t ptrtyp_at = layout.take<int16_t>(np);
  const size_t ppos_at = layout.take<int16_t>(np);
  const size_t pto_at = layout.take<int16_t>(np);
  const size_t pfrm_at = layout.take<int16_t>(np);
  const size_t frmid_at = layout.take<int16_t>(nf);
  const size_t frmto_at = layout.take<int16_t>(nf);
  const size_t texts_at = layout.take<char>(texts);

  char* block = static_cast<char*>(std::malloc(layout.size()));
  LX_ASSERT(block, "search");
  SynsetPtr s = new (block) Synset{};
  s->searchtype = -1;
  s->hereiam = here;
  s->fnum = fnum;
  s->sstype = satellite ? static_cast<int16_t>(ADJ_CLASS_SATELLITE) : p.sstype;
  s->whichword = p.whichword;
  char* text = block + texts_at;
  s->pos = put_text(text, type);
  text += type.size() + 1;
  if (nw != 0) {
    s->wcount = static_cast<int16_t>(nw);
    s->words = reinterpret_cast<char**>(block + words_at);
    s->lxsense = reinterpret_cast<int16_t*>(block + lxsense_at);
    for (size_t i = 0; i < nw; ++i) {
      s->words[i] = put_text(text, r.words[i].text);
      text += r.words[i].text.size() + 1;
      s->lxsense[i] = r.words[i].lexid;
    }
  }
  if (np != 0) {
    s->ptrcount = static_cast<int16_t>(np);
    s->ptroff = reinterpret_cast<int32_t*>(block + ptroff_at);
    s->ptrtyp = reinterpret_cast<int16_t*>(block + ptrtyp_at);
    s->ppos = reinterpret_cast<int16_t*>(block + ppos_at);
    s->pto = reinterpret_cast<int16_t*>(block + pto_at);
    s->pfrm = reinterpret_cast<int16_t*>(block + pfrm_at);
    for (size_t i = 0; i < np; ++i) {
      const SynsetRead::Pointer& ptr = r.pointers[i];
      s->ptrtyp[i] = ptr.type;
      s->ptroff[i] = ptr.offset;
      s->ppos[i] = ptr.pos;
      s->pfrm[i] = ptr.from;
      s->pto[i] = ptr.to;
    }
  }
  if (nf != 0) {
    s->fcount = static_cast<int16_t>(nf);
    s->frmid = reinterpret_cast<int16_t*>(block + frmid_at);
    s->frmto = reinterpret_cast<int16_t*>(block + frmto_at);
    for (size_t i = 0; i < nf; ++i) {
      s->frmid[i] = r.frames[i].id;
      s->frmto[i] = r.frames[i].to;
    }
  }
  if (p.has_gloss) {
    s->defn = text;
    char* at = text;
    *at++ = '(';
    for (size_t i = p.gloss_from; i < p.f.size(); ++i) {
      if (i > p.gloss_from) *at++ = ' ';
      std::memcpy(at, p.f[i].data(), p.f[i].size());
      at += p.f[i].size();
    }
    *at++ = ')';
    *at = '\0';
  }
  return s;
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

int sstype_of_letter(const char* s) { return format::sstype_of_letter(s != nullptr ? *s : '\0'); }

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
  std::string_view* room = c.field_room(max_fields(line.size()));
  const std::span<const std::string_view> f(room, split_fields(line, room));

  // The head of the line: without it there is no synset.
  if (f.size() < 3) return nullptr;
  auto here = parse_number(f[0], 10, 0, INT32_MAX);
  auto fnum = parse_number(f[1], 10, 0, INT16_MAX);
  if (!here || !fnum) return nullptr;
  int sstype = format::sstype_of_letter(f[2].empty() ? '\0' : f[2][0]);
  if (sstype == 0) {
    c.error("Error: unknown synset type " + std::string(f[2]) + " at offset " + std::string(f[0]) +
            " of " + (dbase >= NOUN && dbase <= ADV ? partnames[dbase] : "the") + " data file\n");
    return nullptr;
  }

  Parser parser{f, c.synset_read, dbase, word};
  parser.r.words.clear();
  parser.r.pointers.clear();
  parser.r.frames.clear();
  format::ReadDataFields(f, dbase == VERB, parser);
  return make_synset_record(parser, f[2], static_cast<int32_t>(*here), static_cast<int16_t>(*fnum),
                            sstype == SATELLITE);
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
  const lexora::detail::RecordBlock block(synptr);
  auto release = [&block](void* part) { block.release(part); };
  release(synptr->pos);
  for (int i = 0; i < synptr->wcount; ++i) release(synptr->words[i]);
  release(synptr->words);
  release(synptr->lxsense);
  release(synptr->ptrtyp);
  release(synptr->ptroff);
  release(synptr->ppos);
  release(synptr->pto);
  release(synptr->pfrm);
  release(synptr->frmid);
  release(synptr->frmto);
  release(synptr->defn);
  release(synptr->headword);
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
