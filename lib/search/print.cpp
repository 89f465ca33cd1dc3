// Synset and word printing: one report line per synset, with adjective
// markers, direct antonyms, and (with LXDEBUG) file names and lexical ids.
//
// Line limits: a word is taken with at most 255 characters, one formatted
// antonym with at most 255, an antonym list and a synset line with at most
// 1023. Longer text is cut at the limit; a synset line keeps its tail (the
// line end), so a cut line never runs into the next one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "search/internal.h"

namespace lexora::detail {
namespace {

constexpr size_t kWordMax = 255;   // a word being printed
constexpr size_t kLineMax = 1023;  // a synset line, an antonym list

const char* const markers[4] = {"", "(prenominal)", "(postnominal)", "(predicate)"};

// Appends word `i` (0-based) cut to the word limit, marker removed (sets
// adj_marker as deadjify does on the cut word).
void append_plain_word(Ctx& c, std::string& out, SynsetPtr synptr, int i) {
  const char* text = synptr->words[i] != nullptr ? synptr->words[i] : "";
  std::string_view w(text, strnlen(text, kWordMax));
  c.adj_marker = 0;
  if (size_t paren = w.find('('); paren != std::string_view::npos) {
    const std::string_view marker = w.substr(paren);
    if (marker.starts_with("(a)"))
      c.adj_marker = 1;
    else if (marker.starts_with("(ip)"))
      c.adj_marker = 2;
    else if (marker.starts_with("(p)"))
      c.adj_marker = 3;
    w = w.substr(0, paren);
  }
  out.append(w);
}

void append_number(std::string& s, int n) {
  char num[16];
  std::snprintf(num, sizeof num, "%d", n);
  s += num;
}

// `templ` with its first "%s" replaced by `word`, cut to 255 characters.
std::string fill_template(const char* templ, const std::string& word) {
  std::string t(templ != nullptr ? templ : "%s");
  size_t at = t.find("%s");
  std::string out = at == std::string::npos ? t : t.substr(0, at) + word + t.substr(at + 2);
  if (out.size() > kWordMax) out.resize(kWordMax);
  return out;
}

// Starts `line` afresh: the lexicographer file name in angle brackets with
// LXDEBUG.
void start_line(Ctx& c, SynsetPtr synptr, std::string& line) {
  line.clear();
  if (c.lexical_ids) {
    line = "<";
    line += c.src.lexfile_name(synptr->fnum);
    line += ">";
    c.prsense = 1;
  } else {
    c.prsense = 0;
  }
}

void append_gloss(Ctx& c, std::string& line, SynsetPtr synptr, int definition) {
  if (definition != 0 && c.glosses != 0 && synptr->defn != nullptr) {
    line += " -- ";
    line += synptr->defn;
  }
}

void finish_line(Ctx& c, std::string& line, const char* tail) {
  std::string_view t(tail != nullptr ? tail : "");
  if (t.size() > kLineMax) t = t.substr(0, kLineMax);
  if (line.size() + t.size() > kLineMax) line.resize(kLineMax - t.size());
  line += t;
  printbuffer(c, line.c_str());
}

bool is_adjective(SynsetPtr synptr) {
  return synptr->pos != nullptr && pos_of_letter(synptr->pos) == ADJ;
}

}  // namespace

void printword(Ctx& c, std::string& buf, SynsetPtr synptr, int wdnum, int adjmarker, int antflag) {
  if (wdnum < 0 || wdnum >= synptr->wcount) return;  // no such word
  append_plain_word(c, buf, synptr, wdnum);
  if (c.prsense && synptr->lxsense[wdnum] != 0) append_number(buf, synptr->lxsense[wdnum]);
  if (is_adjective(synptr)) {
    if (adjmarker != 0 && c.adj_marker != 0) buf += markers[c.adj_marker];
    if (antflag == 1) buf += printant(c, ADJ, synptr, wdnum + 1, " (vs. %s)", "");
  }
}

std::string printant(Ctx& c, int dbase, SynsetPtr synptr, int wdnum, const char* templ,
                     const char* tail) {
  std::string result;
  bool first = true;
  for (int i = 0; i < synptr->ptrcount; ++i) {
    if (synptr->ptrtyp[i] != PTR_ANTONYM || synptr->pfrm[i] != wdnum) continue;
    SynsetPtr ant = read_synset(c, dbase, synptr->ptroff[i], "");
    if (ant == nullptr) continue;  // unreadable target: nothing for this pointer
    for (int j = 0; j < ant->ptrcount; ++j) {
      if (ant->ptrtyp[j] != PTR_ANTONYM || ant->pto[j] != wdnum ||
          ant->ptroff[j] != synptr->hereiam)
        continue;
      int k = ant->pfrm[j] == 0 ? 0 : ant->pfrm[j] - 1;
      if (k < 0 || k >= ant->wcount) continue;
      std::string word;
      append_plain_word(c, word, ant, k);
      if (c.prsense && ant->lxsense[k] != 0) append_number(word, ant->lxsense[k]);
      if (!first && tail != nullptr) result += tail;
      result += fill_template(templ, word);
      first = false;
    }
    free_synset(ant);
  }
  if (result.size() > kLineMax) result.resize(kLineMax);
  return result;
}

void printsynset(Ctx& c, const char* head, SynsetPtr synptr, const char* tail, int definition,
                 int wdnum, int antflag) {
  if (synptr == nullptr || c.overflag) return;  // nothing more is shown
  std::string& line = c.synset_line;
  start_line(c, synptr, line);
  if (head != nullptr) line += head;
  if (wdnum != 0) {
    printword(c, line, synptr, wdnum - 1, 1, antflag);
  } else {
    for (int i = 0; i < synptr->wcount; ++i) {
      printword(c, line, synptr, i, 1, antflag);
      if (i + 1 < synptr->wcount) line += ", ";
    }
  }
  append_gloss(c, line, synptr, definition);
  finish_line(c, line, tail);
}

void printantsynset(Ctx& c, SynsetPtr synptr, const char* tail, int /*anttype*/, int definition) {
  if (synptr == nullptr || c.overflag) return;
  std::string& line = c.synset_line;
  start_line(c, synptr, line);
  line += "INDIRECT (VIA ";
  bool any = false;
  for (int i = 0; i < synptr->wcount; ++i) {
    std::string ants = printant(c, ADJ, synptr, i + 1, "%s", ", ");
    if (ants.empty()) continue;
    if (any) line += ", ";
    line += ants;
    any = true;
  }
  line += ") -> ";
  for (int i = 0; i < synptr->wcount; ++i) {
    printword(c, line, synptr, i, 0, 0);
    if (i + 1 < synptr->wcount) line += ", ";
  }
  append_gloss(c, line, synptr, definition);
  finish_line(c, line, tail);
}

char* deadjify(Ctx& c, char* word) {
  c.adj_marker = 0;
  if (word == nullptr) return word;
  char* paren = std::strchr(word, '(');
  if (paren != nullptr) {
    if (std::strncmp(paren, "(a)", 3) == 0)
      c.adj_marker = 1;
    else if (std::strncmp(paren, "(ip)", 4) == 0)
      c.adj_marker = 2;
    else if (std::strncmp(paren, "(p)", 3) == 0)
      c.adj_marker = 3;
    *paren = '\0';
  }
  return word;
}

int getsearchsense(Ctx& c, SynsetPtr synptr, int whichword) {
  if (synptr == nullptr || whichword < 1 || whichword > synptr->wcount || synptr->pos == nullptr)
    return 0;
  std::string wd(synptr->words[whichword - 1] != nullptr ? synptr->words[whichword - 1] : "");
  if (wd.size() > kWordMax) wd.resize(kWordMax);
  strtolower(wd.data());
  wd.resize(std::strlen(wd.c_str()));
  int pos = pos_of_letter(synptr->pos);
  if (pos == 0) return 0;
  IndexPtr idx = index_lookup(c, wd.c_str(), pos);
  if (idx == nullptr) return 0;
  int found = 0;
  for (int i = 0; i < idx->off_cnt; ++i) {
    if (idx->offset[i] == synptr->hereiam) {
      found = i + 1;
      break;
    }
  }
  free_index(idx);
  return found;
}

}  // namespace lexora::detail

// --- the classic interface -------------------------------------------------------

using lexora::detail::ClassicCall;

void printsynset(const char* head, SynsetPtr synptr, const char* tail, int definition, int wdnum,
                 int antflag) {
  ClassicCall call;
  lexora::detail::printsynset(call.ctx(), head, synptr, tail, definition, wdnum, antflag);
}

void printantsynset(SynsetPtr synptr, const char* tail, int anttype, int definition) {
  ClassicCall call;
  lexora::detail::printantsynset(call.ctx(), synptr, tail, anttype, definition);
}

char* deadjify(char* word) {
  ClassicCall call;
  return lexora::detail::deadjify(call.ctx(), word);
}

int getsearchsense(SynsetPtr synptr, int whichword) {
  ClassicCall call;
  return lexora::detail::getsearchsense(call.ctx(), synptr, whichword);
}
