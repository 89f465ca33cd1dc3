// Reduction of inflected words and collocations to the base forms the index
// files list: exception lists, detachable endings, verb phrases with a
// preposition, and word-by-word reduction of collocations.
#include "lexora/morph.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "lexora/binsearch.h"
#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "lexora/types.h"
#include "search/internal.h"

namespace lexora::detail {
namespace {

// Ending rules: detach sufx[i], append addr[i]. offsets/cnts pick each part
// of speech's slice; adverbs have none.
constexpr const char* sufx[18] = {
    "s",  "ses", "xes", "zes", "ches", "shes",                // noun
    "s",  "ies", "es",  "es",  "ed",   "ed",   "ing", "ing",  // verb
    "er", "est", "er",  "est",                                // adjective
};
constexpr const char* addr[18] = {
    "", "s", "x", "z", "ch", "sh",           // noun
    "", "y", "e", "",  "e",  "",   "e", "",  // verb
    "", "",  "e", "e",                       // adjective
};
constexpr int offsets[5] = {0, 0, 6, 14, 0};
constexpr int cnts[5] = {0, 6, 8, 4, 0};

struct Preposition {
  const char* str;
  int16_t strlen;
};
constexpr Preposition prepositions[15] = {
    {"to", 2},   {"at", 2},   {"of", 2},  {"on", 2},    {"off", 3},
    {"in", 2},   {"out", 3},  {"up", 2},  {"down", 4},  {"from", 4},
    {"with", 4}, {"into", 4}, {"for", 3}, {"about", 5}, {"between", 7},
};

std::string limited(std::string_view s) {
  return std::string(s.substr(0, static_cast<size_t>(LX_MAXSTR)));
}

void append_limited(std::string& to, std::string_view s) {
  size_t room = to.size() < static_cast<size_t>(LX_MAXSTR) ? LX_MAXSTR - to.size() : 0;
  to.append(s.substr(0, room));
}

char* text(std::string& s) { return s.data(); }

bool strend(std::string_view str1, std::string_view str2) {
  return str2.size() < str1.size() && str1.substr(str1.size() - str2.size()) == str2;
}

bool is_form_end(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\0'; }

// With a word: the first base form its exception line gives; with null: the
// next base form of that line. Null when there is none.
char* exc_lookup(Ctx& c, const char* word, int pos) {
  MorphState& m = c.morph;
  if (pos < NOUN || pos > ADV || !c.src.has_exceptions(pos)) return nullptr;
  if (word != nullptr) {
    m.endlp = std::string::npos;
    m.line.clear();
    if (*word == '\0') return nullptr;
    std::string key = limited(word);
    // One reduction looks the same word up more than once: the line found
    // last is kept for the length of that reduction.
    if (!m.exc_cached || m.exc_cached_pos != pos || m.exc_cached_key != key) {
      m.exc_cached_found = c.src.exception_line(pos, key, m.exc_cached_line);
      m.exc_cached_key = key;
      m.exc_cached_pos = pos;
      m.exc_cached = true;
    }
    if (m.exc_cached_found) {
      std::string_view whole(m.exc_cached_line.c_str());
      if (whole.size() > static_cast<size_t>(LX_MAXSTR)) {
        // An overlong line keeps only the base forms that fit whole.
        size_t cut = whole.find_last_of(" \n", LX_MAXSTR);
        whole = whole.substr(0, cut == std::string_view::npos ? 0 : cut);
      }
      m.line.assign(whole);
      m.endlp = m.line.find(' ');
    }
  }
  const size_t n = m.line.size();
  if (m.endlp != std::string::npos && m.endlp + 1 < n && m.line[m.endlp + 1] != '\0') {
    size_t b = m.endlp + 1;
    while (b < n && m.line[b] == ' ') ++b;
    size_t e = b;
    while (e < n && !is_form_end(m.line[e])) ++e;
    if (e != b) {
      m.beglp = b;
      if (e < n) {
        m.line[e] = '\0';
        m.endlp = e;
      } else {
        m.endlp = std::string::npos;  // the line ended without a newline
      }
      return m.line.data() + b;
    }
  }
  m.beglp = m.endlp = std::string::npos;
  return nullptr;
}

// `word` with rule `ender` applied; unchanged when it lacks that ending.
const std::string& wordbase(Ctx& c, std::string_view word, int ender) {
  MorphState& m = c.morph;
  m.copy.assign(word.substr(0, static_cast<size_t>(LX_MAXSTR)));  // its room is kept
  if (strend(m.copy, sufx[ender])) {
    m.copy.resize(m.copy.size() - std::strlen(sufx[ender]));
    m.copy += addr[ender];
  }
  return m.copy;
}

// Number (2..wdcnt) of the first word after the first that is a preposition.
int hasprep(const char* s, int wdcnt) {
  for (int wdnum = 2; wdnum <= wdcnt; ++wdnum) {
    s = std::strchr(s, '_');
    if (s == nullptr) return 0;
    ++s;
    for (const Preposition& p : prepositions) {
      if (std::strncmp(s, p.str, static_cast<size_t>(p.strlen)) == 0 &&
          (s[p.strlen] == '_' || s[p.strlen] == '\0'))
        return wdnum;
    }
  }
  return 0;
}

bool defined(Ctx& c, const std::string& s, int pos) { return is_defined(c, s.c_str(), pos) != 0; }

// Base form of a verb phrase holding a preposition, e.g. looking_for_clues.
char* morphprep(Ctx& c, const char* s) {
  MorphState& m = c.morph;
  std::string_view phrase(s);
  size_t rest = phrase.find('_');
  size_t last = phrase.rfind('_');
  if (rest == std::string_view::npos) return nullptr;

  bool have_lastwd = false;
  std::string end;
  if (rest != last) {
    std::string lastword(phrase.substr(last + 1));
    if (const char* lastwd = morphword(c, lastword.c_str(), NOUN)) {
      have_lastwd = true;
      end = std::string(phrase.substr(rest, last - rest + 1)) + lastwd;
    }
  }
  const std::string reststr(phrase.substr(rest));
  const std::string word(phrase.substr(0, rest));
  for (unsigned char c : word)
    if (!std::isalnum(c)) return nullptr;

  auto accept = [&](const std::string& base) -> char* {
    m.prepval = limited(base + reststr);
    if (defined(c, m.prepval, VERB)) return text(m.prepval);
    if (have_lastwd) {
      m.prepval = limited(base + end);
      if (defined(c, m.prepval, VERB)) return text(m.prepval);
    }
    return nullptr;
  };

  if (const char* exc_word = exc_lookup(c, word.c_str(), VERB);
      exc_word != nullptr && word != exc_word) {
    if (char* r = accept(exc_word)) return r;
  }
  for (int rule = offsets[VERB]; rule < offsets[VERB] + cnts[VERB]; ++rule) {
    std::string exc_word = wordbase(c, word, rule);
    if (exc_word != word) {
      if (char* r = accept(exc_word)) return r;
    }
  }
  if (have_lastwd) {
    m.prepval = limited(word + end);
    if (m.prepval != phrase) return text(m.prepval);
  }
  return nullptr;
}

int normal_pos(int pos) { return pos == SATELLITE ? ADJ : pos; }

}  // namespace

char* morphword(Ctx& c, const char* word, int pos) {
  MorphState& m = c.morph;
  m.retval.clear();
  pos = normal_pos(pos);
  if (word == nullptr || pos < NOUN || pos > ADV) return nullptr;
  const std::string w = limited(word);

  if (char* exc = exc_lookup(c, w.c_str(), pos)) return exc;
  if (pos == ADV) return nullptr;

  std::string tmpbuf;
  std::string end;
  if (pos == NOUN) {
    if (strend(w, "ful")) {
      tmpbuf = w.substr(0, w.rfind('f'));
      end = "ful";
    } else if (strend(w, "ss") || w.size() <= 2) {
      return nullptr;
    }
  }
  if (tmpbuf.empty()) tmpbuf = w;

  for (int rule = offsets[pos]; rule < offsets[pos] + cnts[pos]; ++rule) {
    if (!strend(tmpbuf, sufx[rule])) continue;  // the rule would give the word itself
    const std::string& candidate = wordbase(c, tmpbuf, rule);
    if (candidate != tmpbuf && defined(c, candidate, pos)) {
      m.retval = limited(candidate + end);
      return text(m.retval);
    }
  }
  return nullptr;
}

char* morphstr(Ctx& c, const char* origstr, int pos) {
  MorphState& m = c.morph;
  pos = normal_pos(pos);
  if (pos < NOUN || pos > ADV) return nullptr;

  if (origstr == nullptr) {
    if (m.svprep) {
      m.svprep = 0;
      return nullptr;  // a verb phrase yields one form at most
    }
    if (m.svcnt == 1) return exc_lookup(c, nullptr, pos);
    m.svcnt = 1;
    char* tmp = exc_lookup(c, m.str.c_str(), pos);
    return (tmp != nullptr && m.str != tmp) ? tmp : nullptr;
  }

  m.exc_cached = false;
  m.str = limited(origstr);
  strsubst(m.str.data(), ' ', '_');
  strtolower(m.str.data());
  m.str.resize(std::strlen(m.str.c_str()));
  m.searchstr.clear();
  m.svprep = 0;
  m.svcnt = 0;
  int cnt = cntwords(m.str.c_str(), '_');

  if (char* tmp = exc_lookup(c, m.str.c_str(), pos); tmp != nullptr && m.str != tmp) {
    m.svcnt = 1;
    return tmp;
  }
  if (pos != VERB) {
    if (char* tmp = morphword(c, m.str.c_str(), pos); tmp != nullptr && m.str != tmp) return tmp;
  }
  if (pos == VERB && cnt > 1) {
    if (int prep = hasprep(m.str.c_str(), cnt)) {
      m.svprep = static_cast<int16_t>(prep);
      return morphprep(c, m.str.c_str());
    }
  }

  // Word by word: reduce each word of a collocation joined by '_' or '-'.
  cnt = cntwords(m.str.c_str(), '-');
  m.svcnt = static_cast<int16_t>(cnt);
  // A single word was reduced above already (as a verb it was not): the same
  // reduction again would give the word itself, which is no base form.
  if (cnt == 1 && pos != VERB) return nullptr;
  size_t st_idx = 0;
  auto append_word = [&](const std::string& word) {
    const char* tmp = morphword(c, word.c_str(), pos);
    append_limited(m.searchstr, tmp != nullptr ? std::string_view(tmp) : std::string_view(word));
  };
  for (int i = 0; i < cnt - 1; ++i) {
    size_t sep = m.str.find_first_of("_-", st_idx);
    if (sep == std::string::npos) return nullptr;
    append_word(m.str.substr(st_idx, sep - st_idx));
    append_limited(m.searchstr, std::string_view(&m.str[sep], 1));
    st_idx = sep + 1;
  }
  append_word(m.str.substr(st_idx));

  if (m.searchstr != m.str && defined(c, m.searchstr, pos)) return text(m.searchstr);
  return nullptr;
}

}  // namespace lexora::detail

// --- the classic interface -------------------------------------------------------

char* morphword(const char* word, int pos) {
  lexora::detail::ClassicCall call;
  call.ctx().morph.exc_cached = false;
  return lexora::detail::morphword(call.ctx(), word, pos);
}

char* morphstr(const char* origstr, int pos) {
  lexora::detail::ClassicCall call;
  return lexora::detail::morphstr(call.ctx(), origstr, pos);
}
