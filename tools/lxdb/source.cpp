// Reader of the lexicon source directory: lexicographer files with synset
// records, exception lists and the two cousin lists.
#include "source.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "lexora/globals.h"
#include "lexora/lines.h"
#include "lexora/lxutil.h"
#include "lexora/types.h"
#include "linereader.h"

namespace fs = std::filesystem;

namespace lxdb {

namespace {

// Bounds the scan of lexfiles in read_source; the index found there becomes the file number, so
// table order matters.
constexpr int kLexfileCount = 45;

// One target as written, "ID" or "ID:WORD". The word is already in lemma form, so find_word can
// compare it directly.
struct RawTarget {
  std::string id;
  std::string word;  // empty: whole synset
};

// One pointer line. It may name several targets, which share the type, the source word and the
// location for messages.
struct RawPointer {
  int type = 0;
  std::vector<RawTarget> targets;
  std::string from;  // empty: whole synset
  Loc loc;
};

struct RawFrames {
  std::vector<int> frames;
  std::string word;  // empty: every word
  Loc loc;
};

// What a record says before its references can be resolved.
struct RawRecord {
  // An index into Lexicon::synsets rather than a reference, because that vector still grows while
  // files are read.
  int synset = 0;
  std::vector<RawPointer> ptrs;
  std::vector<RawFrames> frames;
  std::string head;
  Loc head_loc;
  bool has_gloss = false;
};

// A similar pointer written out: allowed only between a satellite and its
// head, which is known once every record is read.
struct SimilarPointer {
  int from = 0, to = 0;
  Loc loc;
};

// Working state of one read_source run. Each accepted header adds one entry to records and one to
// lex.synsets, so records.back() is the record whose body lines are being read. ids and similar
// are filled on the way and used once all files are read.
struct SourceState {
  Lexicon& lex;
  Diagnostics& diag;
  std::vector<RawRecord> records;
  std::unordered_map<std::string, int> ids;  // synset id -> synset number
  std::vector<SimilarPointer> similar;
};

std::string trim(const std::string& s) {
  // The half-open range [b, e) shrinks from both ends; a string of blanks ends with b == e and
  // gives an empty result.
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

std::vector<std::string> split_blanks(const std::string& s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // If only blanks were left, b is already at the end and nothing is pushed, so the result never
    // holds an empty token.
    std::size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

bool valid_id(const std::string& id) {
  // ':' is not accepted, which lets parse_header cut at the first colon and lets a pointer target
  // be written as "ID:WORD".
  if (id.empty()) return false;
  for (unsigned char c : id)
    if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-')) return false;
  return true;
}

bool parse_small_number(const std::string& s, int& value, int max) {
  // On failure value is left as it was; callers add their own lower limit where 0 is not
  // acceptable.
  auto v = lexora::parse_unsigned(s, 10, 0, max, 4);
  if (!v) return false;
  value = static_cast<int>(*v);
  return true;
}

// Blanks (runs of them) become one underscore.
std::string underscored(const std::string& s) {
  // An underscore is written only when a character follows the blanks, so trailing blanks vanish
  // while a leading run still gives one: "  a  b " becomes "_a_b". Callers trim first to avoid the
  // leading one.
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank) out += '_';
    blank = false;
    out += c;
  }
  return out;
}

int pos_of_lexfile(int fnum) {
  // The part of speech comes from the file name before its first dot, so entries of lexfiles must
  // begin with a name that StrToPos knows.
  std::string name = lexfiles[fnum];
  std::string prefix = name.substr(0, name.find('.'));
  return StrToPos(prefix.c_str());
}

// One entry of the header's word list.
bool parse_word(const std::string& raw, int pos, const Loc& loc, Word& w, Diagnostics& diag) {
  // Suffixes are peeled from the right in a fixed order: rank, lexical id, marker. In an adjective
  // file "big cat(p)#1[3]" gives rank 3, lexid 1, marker 1 and text "big_cat". A suffix in another
  // place stays in the word and meets the character check below.
  std::string s = trim(raw);
  if (s.empty()) {
    diag.error(loc, "empty word in the word list");
    return false;
  }
  if (s.back() == ']') {
    std::size_t open = s.rfind('[');
    int rank = 0;
    // The digits lie between the brackets: for "cat[12]" the size is 7 and open is 3, so two
    // characters are taken from position 4. The lower limit is tested apart because rank 0 means
    // that none was given.
    if (open == std::string::npos ||
        !parse_small_number(s.substr(open + 1, s.size() - open - 2), rank, 999) || rank < 1) {
      diag.error(loc, "bad sense rank in '" + s + "' (expected [N] with N from 1)");
      return false;
    }
    w.rank = rank;
    s = trim(s.substr(0, open));
  }
  std::size_t hash = s.rfind('#');
  // Only a '#' followed by nothing but digits starts a lexical id. In "c#" it remains part of the
  // word.
  if (hash != std::string::npos && hash + 1 < s.size() &&
      std::all_of(s.begin() + static_cast<long>(hash) + 1, s.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    int id = 0;
    if (!parse_small_number(s.substr(hash + 1), id, fmt::kLexIdMax)) {
      diag.error(loc, "lexical id of '" + s + "' out of range (0.." +
                          std::to_string(fmt::kLexIdMax) + ")");
      return false;
    }
    w.lexid = id;
    s = trim(s.substr(0, hash));
  }
  if (!s.empty() && s.back() == ')') {
    std::size_t open = s.rfind('(');
    std::string marker = open == std::string::npos ? "" : s.substr(open);
    int m = 0;
    // The index found is what Word::marker stores, so it must keep matching adjclass. 0 stays
    // reserved for "no marker" and here signals an unknown one.
    for (int i = 1; i <= 3; ++i)
      if (marker == adjclass[i]) m = i;
    if (m == 0) {
      diag.error(loc, "unknown adjective marker in '" + s + "' (expected (a), (p) or (ip))");
      return false;
    }
    if (pos != ADJ) {
      diag.error(loc, "adjective marker on '" + s + "' outside an adjective file");
      return false;
    }
    w.marker = m;
    s = trim(s.substr(0, open));
  }
  if (s.empty()) {
    diag.error(loc, "empty word in the word list");
    return false;
  }
  // These characters have a meaning in the source syntax. The check also catches misplaced
  // suffixes: "cat[2]#1" loses "#1" first, and the "[2]" still there is refused.
  if (s.find_first_of(",()[]:%") != std::string::npos) {
    diag.error(loc, "word '" + s + "' holds one of , ( ) [ ] : %");
    return false;
  }
  w.text = underscored(s);
  // The marker counts towards the limit although it is stored apart from the text.
  if (w.text.size() + std::strlen(adjclass[w.marker]) > fmt::kWordMax) {
    diag.error(loc, "word longer than " + std::to_string(fmt::kWordMax) + " characters");
    return false;
  }
  // The lemma is made from the underscored text, so words that differ only in A-Z case or in the
  // length of blank runs share one key.
  w.lemma = make_lemma(w.text);
  return true;
}

// False when the header is refused: no record was begun for its body lines.
bool parse_header(SourceState& st, const std::string& line, int fnum, const Loc& loc) {
  std::size_t colon = line.find(':');
  if (colon == std::string::npos) {
    st.diag.error(loc, "record header needs 'ID: word, word, ...'");
    return false;
  }
  std::string id = trim(line.substr(0, colon));
  if (!valid_id(id)) {
    st.diag.error(loc, "bad synset id '" + id + "' (letters, digits, '.', '_', '-')");
    return false;
  }
  Synset s;
  s.id = id;
  s.fnum = fnum;
  s.pos = pos_of_lexfile(fnum);
  s.loc = loc;
  std::string list = line.substr(colon + 1);
  std::size_t start = 0;
  // Parsing goes on after a bad word, so one pass reports every bad entry of the header. A
  // trailing comma yields a last empty entry, which is an error as well.
  bool ok = true;
  while (true) {
    std::size_t comma = list.find(',', start);
    Word w;
    if (!parse_word(
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
            s.pos, loc, w, st.diag))
      ok = false;
    else
      s.words.push_back(std::move(w));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!ok) {
    // Keep the id known so later references do not cascade into more errors.
    s.words.clear();
  }
  // Lemmas are compared, so "Cat" and "cat" count as the same word. The break leaves only the
  // inner loop; clearing ok ends the outer one, giving at most one such message for a header.
  for (std::size_t i = 0; ok && i < s.words.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (s.words[i].lemma == s.words[j].lemma) {
        st.diag.error(loc, "word '" + s.words[i].lemma + "' twice in synset '" + id + "'");
        ok = false;
        break;
      }
  if (ok && s.words.size() > 255) st.diag.error(loc, "more than 255 words in one synset");
  // The number is the index this synset takes when it is pushed below. For a repeated id emplace
  // changes nothing, so references keep leading to the first definition.
  auto [it, fresh] = st.ids.emplace(id, static_cast<int>(st.lex.synsets.size()));
  if (!fresh) {
    // This reference points into the vector that grows below, so it must be used before the
    // push_back.
    const Loc& first = st.lex.synsets[static_cast<std::size_t>(it->second)].loc;
    st.diag.error(loc, "duplicate synset id '" + id + "' (first defined at " + first.file + ":" +
                           std::to_string(first.line) + ")");
  }
  RawRecord rec;
  // Record and synset are added even after errors in the word list or a duplicate id. The body
  // lines then have a place to go, and the true result tells read_lexfile to parse them.
  rec.synset = static_cast<int>(st.lex.synsets.size());
  st.records.push_back(std::move(rec));
  st.lex.synsets.push_back(std::move(s));
  return true;
}

int symbol_type(const std::string& sym) {
  if (sym.empty()) return 0;
  int t = getptrtype(sym.c_str());
  // The two PTR_ALL values are refused even though they lie inside the accepted range. 0 stands
  // for any symbol that a source line may not use.
  if (t < 1 || t > PTR_ATTRIBUTE || t == PTR_ALL_MERONYMS || t == PTR_ALL_HOLONYMS) return 0;
  return t;
}

void parse_body_line(SourceState& st, const std::string& text, const Loc& loc) {
  // Valid only after parse_header has returned true, since it works on the last record. Both
  // references stay good throughout because nothing here adds a record or a synset.
  RawRecord& rec = st.records.back();
  Synset& syn = st.lex.synsets[static_cast<std::size_t>(rec.synset)];
  if (text.rfind("gloss:", 0) == 0) {
    std::string g = trim(text.substr(6));
    for (char& c : g)
      if (c == '\t') c = ' ';
    // Several gloss lines are joined by one blank each; an empty one adds nothing. The length is
    // checked on the joined text, not on the single line.
    if (!syn.gloss.empty() && !g.empty()) syn.gloss += ' ';
    syn.gloss += g;
    if (syn.gloss.size() > fmt::kGlossMax)
      st.diag.error(loc, "gloss longer than " + std::to_string(fmt::kGlossMax) + " characters");
    return;
  }
  if (text.rfind("head:", 0) == 0) {
    if (!rec.head.empty()) {
      st.diag.error(loc, "second head: line in one record");
      return;
    }
    rec.head = trim(text.substr(5));
    rec.head_loc = loc;
    if (syn.pos != ADJ) st.diag.error(loc, "head: outside an adjective file");
    return;
  }
  // The character after "frames" must be a colon or a blank, so a longer word with the same
  // beginning falls through to the pointer symbols.
  if (text.rfind("frames", 0) == 0 && text.size() > 6 && (text[6] == ':' || text[6] == ' ')) {
    std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
      st.diag.error(loc, "frames line needs 'frames: N ...' or 'frames WORD: N ...'");
      return;
    }
    RawFrames fr;
    // Takes what stands between "frames" and the colon: "frames give up: 8 9" yields the word
    // "give_up", and "frames: 8" an empty one, meaning every word.
    fr.word = make_lemma(underscored(trim(text.substr(6, colon - 6))));
    fr.loc = loc;
    if (syn.pos != VERB) {
      st.diag.error(loc, "verb frames outside a verb file");
      return;
    }
    auto nums = split_blanks(text.substr(colon + 1));
    if (nums.empty()) st.diag.error(loc, "frames line without frame numbers");
    for (const auto& n : nums) {
      int f = 0;
      if (!parse_small_number(n, f, 35) || f < 1) {
        st.diag.error(loc, "bad frame number '" + n + "' (1..35)");
        // One bad number drops the whole line, since fr is added to the record only after the
        // loop.
        return;
      }
      fr.frames.push_back(f);
    }
    rec.frames.push_back(std::move(fr));
    return;
  }
  auto toks = split_blanks(text);
  // toks[0] exists because read_lexfile passes on only trimmed, non-empty text.
  int type = symbol_type(toks[0]);
  if (type == 0) {
    if (toks[0] == "&")
      st.diag.error(loc,
                    "similar pointers are not written by hand: use 'head: ID' in the satellite");
    else
      st.diag.error(loc, "unknown line '" + toks[0] +
                             "' (expected gloss:, head:, frames or a pointer symbol)");
    return;
  }
  if (type == PTR_SIMILAR && syn.pos != ADJ) {
    st.diag.error(loc, "similar pointers are not written by hand: use 'head: ID' in the satellite");
    return;
  }
  // Looks at the source side only; the target's part of speech is tested in resolve_record, once
  // its synset is known.
  if (!pointer_allowed_from(type, syn.pos)) {
    st.diag.error(loc, std::string("pointer '") + ptrtyp[type] + "' not allowed in a " +
                           partnames[syn.pos] + " synset");
    return;
  }
  RawPointer p;
  p.type = type;
  p.loc = loc;
  std::size_t n = toks.size();
  // A closing "from WORD" names the source word. With "SYM b.1:cold from hot" n drops from 4 to 2,
  // leaving the one target b.1 with word "cold". "SYM from hot" leaves n at 1 and is reported as
  // having no target.
  if (n >= 3 && toks[n - 2] == "from") {
    p.from = make_lemma(toks[n - 1]);
    n -= 2;
  }
  if (n < 2) {
    st.diag.error(loc, std::string("pointer '") + ptrtyp[type] + "' without a target");
    return;
  }
  for (std::size_t i = 1; i < n; ++i) {
    RawTarget t;
    std::size_t colon = toks[i].find(':');
    // Without a colon find gives npos, and substr then takes the whole token as the id.
    t.id = toks[i].substr(0, colon);
    if (colon != std::string::npos) {
      t.word = make_lemma(toks[i].substr(colon + 1));
      if (t.word.empty()) {
        st.diag.error(loc, "empty word after ':' in '" + toks[i] + "'");
        return;
      }
    }
    p.targets.push_back(std::move(t));
  }
  rec.ptrs.push_back(std::move(p));
}

// Calls `fn(line, loc)` for each line of a source file that is not a comment,
// with a trailing CR removed. An unreadable file, a line longer than any
// database line could be, or a failed read is one error, and nothing more of
// the file is read then.
template <typename Fn>
void for_each_source_line(SourceState& st, const fs::path& path, const std::string& shown,
                          Fn&& fn) {
  std::string reason;
  int fd = open_regular(path.string(), reason);
  if (fd < 0) {
    st.diag.error(Loc{shown, 0}, "cannot read: " + reason);
    return;
  }
  LineReader r(fd, fmt::kDataLineMax);
  r.stop_long = true;
  while (r.next()) {
    if (r.truncated()) {
      st.diag.error(Loc{shown, static_cast<int>(r.lineno)},
                    "line longer than " + std::to_string(fmt::kDataLineMax) + " bytes");
      return;
    }
    std::string& line = r.line;
    // Done before the control character check, so that files with CRLF line ends can be read.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only a '#' in the first column makes a comment; an indented line starting with '#' still
    // reaches fn. Comments are skipped before the control character check and may hold such bytes.
    if (!line.empty() && line[0] == '#') continue;
    Loc loc{shown, static_cast<int>(r.lineno)};
    auto bad = std::find_if(line.begin(), line.end(), [](char c) {
      return c != '\t' && fmt::is_control_byte(static_cast<unsigned char>(c));
    });
    if (bad != line.end()) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned char>(*bad));
      st.diag.error(loc, std::string("control character ") + hex + " in the line");
      // Only this line is lost; reading goes on, so later lines can still report their own errors.
      continue;
    }
    fn(line, loc);
  }
  // Lines handed to fn before the failure stay in the lexicon, so the error in diag is the only
  // sign that the file was not read to its end.
  if (r.error != 0)
    st.diag.error(Loc{shown, 0}, std::string("cannot read: ") + std::strerror(r.error));
}

void read_lexfile(SourceState& st, const fs::path& path, const std::string& shown, int fnum) {
  // The body lines of a refused header belong to no record: they are passed
  // over (the header's error stands for them), never read into the record
  // before it or into one that was not made.
  enum class Place { kOutside, kInRecord, kInRefusedRecord } place = Place::kOutside;
  for_each_source_line(st, path, shown, [&](const std::string& line, const Loc& loc) {
    std::string t = trim(line);
    // A blank line does not end a record; indented lines after it still belong to the last header.
    if (t.empty()) return;
    // Indentation is tested on the untrimmed line, since t has lost it. It alone separates body
    // lines from headers.
    if (line[0] == ' ' || line[0] == '\t') {
      if (place == Place::kOutside) {
        st.diag.error(loc, "indented line outside a record");
        return;
      }
      if (place == Place::kInRecord) parse_body_line(st, t, loc);
    } else {
      place = parse_header(st, t, fnum, loc) ? Place::kInRecord : Place::kInRefusedRecord;
    }
  });
}

void read_exceptions(SourceState& st, const fs::path& path, const std::string& shown, int pos) {
  // Lives for one file, so the same inflected form may appear in the lists of different parts of
  // speech.
  std::map<std::string, Loc> seen;
  for_each_source_line(st, path, shown, [&](const std::string& line, const Loc& loc) {
    auto toks = split_blanks(line);
    if (toks.empty()) return;
    if (toks.size() < 2) {
      st.diag.error(loc, "exception line needs an inflected form and at least one base form");
      return;
    }
    // Forms are refused rather than lowered. Only A-Z is tested, the same range that make_lemma
    // lowers.
    bool upper = false;
    for (const auto& t : toks)
      for (char c : t)
        if (c >= 'A' && c <= 'Z') upper = true;
    if (upper) {
      st.diag.error(loc, "exception forms must be lower case");
      return;
    }
    Exception e;
    e.inflected = toks[0];
    e.bases.assign(toks.begin() + 1, toks.end());
    e.loc = loc;
    // Counts the line as forms joined by single blanks plus a newline: "mice mouse" gives 5 + 6 =
    // 11. The message leaves out the newline, hence the limit minus one.
    std::size_t len = e.inflected.size() + 1;  // newline
    for (const auto& b : e.bases) len += b.size() + 1;
    if (len > fmt::kExcLineMax) {
      st.diag.error(loc, "exception line longer than " + std::to_string(fmt::kExcLineMax - 1) +
                             " characters");
      return;
    }
    auto [it, fresh] = seen.emplace(e.inflected, loc);
    if (!fresh) {
      st.diag.error(loc, "inflected form '" + e.inflected + "' already listed at line " +
                             std::to_string(it->second.line));
      return;
    }
    st.lex.exceptions[static_cast<std::size_t>(pos)].push_back(std::move(e));
  });
}

void read_pairs(SourceState& st, const fs::path& path, const std::string& shown,
                std::vector<SynsetPair>& out,
                std::vector<std::pair<std::string, std::string>>& raw) {
  for_each_source_line(st, path, shown, [&](const std::string& line, const Loc& loc) {
    auto toks = split_blanks(line);
    if (toks.empty()) return;
    if (toks.size() != 2) {
      st.diag.error(loc, "a pair line needs exactly two synset ids");
      return;
    }
    // Both numbers stay 0, which is also a valid synset number, until resolve_pairs fills them in.
    // out and raw get one entry each per line, so an index means the same line in both.
    SynsetPair p;
    p.loc = loc;
    out.push_back(p);
    raw.emplace_back(toks[0], toks[1]);
  });
}

// Word numbers start at 1. The 0 for "not found" equals the 0 for "whole synset" in Pointer, so
// callers look up only a word that was given and treat 0 as an error.
int find_word(const Synset& s, const std::string& lemma) {
  for (std::size_t i = 0; i < s.words.size(); ++i)
    if (s.words[i].lemma == lemma) return static_cast<int>(i) + 1;
  return 0;
}

void resolve_record(SourceState& st, const RawRecord& rec) {
  // Runs after all lexicographer files are read, so a record may refer to a later one or to
  // another file. No synset is added in this phase, which keeps references into the vector valid.
  Synset& syn = st.lex.synsets[static_cast<std::size_t>(rec.synset)];
  if (syn.words.empty()) return;  // header already reported
  for (const RawPointer& p : rec.ptrs) {
    int from = 0;
    if (!p.from.empty()) {
      from = find_word(syn, p.from);
      if (from == 0) {
        st.diag.error(p.loc, "'" + p.from + "' is not a word of '" + syn.id + "'");
        continue;
      }
    }
    for (const RawTarget& t : p.targets) {
      auto it = st.ids.find(t.id);
      if (it == st.ids.end()) {
        st.diag.error(p.loc, "unknown reference '" + t.id + "'");
        // An unusable target is skipped by itself; the other targets of the same line are still
        // resolved.
        continue;
      }
      int target = it->second;
      const Synset& ts = st.lex.synsets[static_cast<std::size_t>(target)];
      if (ts.words.empty()) continue;  // its header was reported
      if (!pointer_target_allowed(p.type, syn.pos, ts.pos)) {
        st.diag.error(p.loc, std::string("pointer '") + ptrtyp[p.type] + "' from a " +
                                 partnames[syn.pos] + " synset to the " + partnames[ts.pos] +
                                 " synset '" + t.id + "' not allowed");
        continue;
      }
      int to = 0;
      if (!t.word.empty()) {
        to = find_word(ts, t.word);
        if (to == 0) {
          st.diag.error(p.loc, "'" + t.word + "' is not a word of '" + t.id + "'");
          continue;
        }
      }
      // Whether this is allowed depends on the heads of both synsets, which may not be resolved
      // yet, so check_heads decides later. The pointer is still added below and keeps its place in
      // the order.
      if (p.type == PTR_SIMILAR) {
        if (from != 0 || to != 0) {
          st.diag.error(
              p.loc, "similar pointers are not written by hand: use 'head: ID' in the satellite");
          continue;
        }
        st.similar.push_back(SimilarPointer{rec.synset, target, p.loc});
      }
      int src = from;
      // A pointer to a word needs a source word too. If the synset has just one, it is taken: from
      // 0 and to 1 become source 1 and target 1. With several words the choice would be ambiguous.
      if (to != 0 && src == 0) {
        if (syn.words.size() != 1) {
          st.diag.error(p.loc, "lexical pointer from a synset of several words needs 'from WORD'");
          continue;
        }
        src = 1;
      }
      // Two different words of one synset may point at each other; only the same word, or the
      // whole synset to itself, is refused.
      if (target == rec.synset && src == to) {
        st.diag.error(p.loc, "pointer from '" + syn.id + "' to itself");
        continue;
      }
      Pointer ptr{p.type, target, src, to};
      // An exact repeat of type, target and both word numbers is dropped without a message; the
      // first occurrence fixes the order.
      if (std::find(syn.ptrs.begin(), syn.ptrs.end(), ptr) == syn.ptrs.end())
        syn.ptrs.push_back(ptr);
    }
  }
  for (const RawFrames& fr : rec.frames) {
    int word = 0;
    if (!fr.word.empty()) {
      word = find_word(syn, fr.word);
      if (word == 0) {
        st.diag.error(fr.loc, "'" + fr.word + "' is not a word of '" + syn.id + "'");
        continue;
      }
    }
    for (int f : fr.frames) syn.frames.push_back(Frame{f, word});
  }
  if (!rec.head.empty()) {
    auto it = st.ids.find(rec.head);
    if (it == st.ids.end()) {
      st.diag.error(rec.head_loc, "unknown reference '" + rec.head + "'");
      return;
    }
    if (it->second == rec.synset) {
      st.diag.error(rec.head_loc, "a satellite cannot be its own head");
      return;
    }
    // Flag and head are set together, after the id was found. On the early returns both keep their
    // defaults, so satellite implies a usable index in head, which check_heads relies on.
    syn.satellite = true;
    syn.head = it->second;
  }
}

void check_heads(SourceState& st) {
  // A similar pointer may be written (to keep its place among the others)
  // from a satellite to its head or from a head to one of its satellites.
  for (const SimilarPointer& p : st.similar) {
    // Needs resolve_record to have run for every record, as either end of the pointer may be the
    // satellite.
    const Synset& a = st.lex.synsets[static_cast<std::size_t>(p.from)];
    const Synset& b = st.lex.synsets[static_cast<std::size_t>(p.to)];
    if (!(a.satellite && a.head == p.to) && !(b.satellite && b.head == p.from))
      st.diag.error(p.loc,
                    "similar pointers are not written by hand: use 'head: ID' in the satellite");
  }
  for (const RawRecord& rec : st.records) {
    const Synset& s = st.lex.synsets[static_cast<std::size_t>(rec.synset)];
    if (!s.satellite) continue;
    const Synset& h = st.lex.synsets[static_cast<std::size_t>(s.head)];
    // Keeps the structure one level deep: a satellite's head is an adjective synset and has no
    // head of its own.
    if (h.pos != ADJ)
      st.diag.error(rec.head_loc, "head '" + h.id + "' is not an adjective synset");
    else if (h.satellite)
      st.diag.error(rec.head_loc, "head '" + h.id + "' is itself a satellite");
  }
}

void resolve_pairs(SourceState& st, std::vector<SynsetPair>& pairs,
                   const std::vector<std::pair<std::string, std::string>>& raw) {
  std::vector<SynsetPair> ok;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    int ends[2] = {-1, -1};
    const std::string* names[2] = {&raw[i].first, &raw[i].second};
    bool good = true;
    // Both ends are looked up even if the first fails, so a line with two bad ids gets two
    // messages.
    for (int k = 0; k < 2; ++k) {
      auto it = st.ids.find(*names[k]);
      if (it == st.ids.end()) {
        st.diag.error(pairs[i].loc, "unknown reference '" + *names[k] + "'");
        good = false;
      } else if (st.lex.synsets[static_cast<std::size_t>(it->second)].pos != NOUN) {
        st.diag.error(pairs[i].loc, "'" + *names[k] + "' is not a noun synset");
        good = false;
      } else {
        ends[k] = it->second;
      }
    }
    // ends is compared only when both lookups succeeded; otherwise two failed ends would match as
    // -1.
    if (good && ends[0] == ends[1]) {
      st.diag.error(pairs[i].loc, "a pair needs two different synsets");
      good = false;
    }
    if (!good) continue;
    pairs[i].first = ends[0];
    pairs[i].second = ends[1];
    ok.push_back(pairs[i]);
  }
  // Rejected pairs are gone after this, so pairs no longer lines up with raw. Call this once for
  // each list.
  pairs = std::move(ok);
}

void warn_unknown_bases(SourceState& st) {
  // Indexed by part of speech like Lexicon::exceptions, with slot 0 unused. A base must therefore
  // be a word of its own part of speech; the same lemma elsewhere does not count.
  std::array<std::set<std::string>, 5> lemmas;
  for (const Synset& s : st.lex.synsets)
    for (const Word& w : s.words) lemmas[static_cast<std::size_t>(s.pos)].insert(w.lemma);
  for (int pos = NOUN; pos <= ADV; ++pos)
    for (const Exception& e : st.lex.exceptions[static_cast<std::size_t>(pos)])
      for (const auto& b : e.bases)
        if (!lemmas[static_cast<std::size_t>(pos)].count(b))
          st.diag.warning(e.loc,
                          "base form '" + b + "' is not a " + partnames[pos] + " of the lexicon");
}

// The names in `dir`, sorted; false after reporting a directory that cannot
// be read (nothing of a half-read directory is used).
bool list_directory(const std::string& dir, std::vector<std::string>& names, Diagnostics& diag) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    diag.error(Loc{dir, 0}, std::string("cannot read: ") + std::strerror(errno));
    return false;
  }
  while (true) {
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (e == nullptr) break;
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  // Saved before closedir, which may change errno.
  int err = errno;
  ::closedir(d);
  if (err != 0) {
    diag.error(Loc{dir, 0}, std::string("cannot read: ") + std::strerror(err));
    return false;
  }
  // readdir promises no order; sorting makes the order of messages repeatable.
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

bool pointer_allowed_from(int type, int pos) {
  return lexora::format::PointerAllowedFrom(type, pos);
}

bool pointer_target_allowed(int type, int from, int to) {
  return lexora::format::PointerTargetAllowed(type, from, to);
}

void read_source(const std::string& dir, Lexicon& lex, Diagnostics& diag) {
  // Nothing is returned, so the caller must look at diag.errors to know whether lex is usable. If
  // the directory cannot be listed, lex is left untouched.
  SourceState st{lex, diag, {}, {}, {}};
  std::vector<std::string> names;
  if (!list_directory(dir, names, diag)) return;
  // Keyed by file number, so files are read in the order of lexfiles and not by name. Synset
  // numbers follow from that order.
  std::map<int, fs::path> lexfile_paths;
  std::array<fs::path, 5> exc_paths;
  fs::path tops_path, cexc_path;
  for (const std::string& name : names) {
    fs::path p = fs::path(dir) / name;
    // Hidden files, editor backups and README files are passed over silently; other unknown file
    // names are errors below, so a misspelt name does not go unnoticed.
    if (name.empty() || name[0] == '.' || name.back() == '~' || name.rfind("README", 0) == 0)
      continue;
    struct stat sb {};
    // stat follows symbolic links, so a link to a source file is judged by what it points to.
    if (::stat(p.c_str(), &sb) != 0) {
      diag.error(Loc{p.string(), 0}, std::string("cannot read: ") + std::strerror(errno));
      continue;
    }
    if (S_ISDIR(sb.st_mode)) continue;
    int fnum = -1;
    for (int i = 0; i < kLexfileCount; ++i)
      if (name == lexfiles[i]) fnum = i;
    if (fnum >= 0) {
      lexfile_paths[fnum] = p;
      continue;
    }
    bool known = false;
    for (int pos = NOUN; pos <= ADV; ++pos)
      if (name == std::string(partnames[pos]) + ".exc") {
        exc_paths[static_cast<std::size_t>(pos)] = p;
        known = true;
      }
    if (name == "cousin.tps") {
      tops_path = p;
      known = true;
    } else if (name == "cousin.exc") {
      cexc_path = p;
      known = true;
    }
    if (!known) diag.error(Loc{p.string(), 0}, "unknown source file name");
  }
  for (const auto& [fnum, p] : lexfile_paths) read_lexfile(st, p, p.string(), fnum);
  // The order of these phases matters: all synsets first, then references between them, then the
  // checks that need every head.
  for (const RawRecord& rec : st.records) resolve_record(st, rec);
  check_heads(st);
  for (int pos = NOUN; pos <= ADV; ++pos) {
    const fs::path& p = exc_paths[static_cast<std::size_t>(pos)];
    // An empty path means the file was not in the directory; exception and cousin lists are
    // optional.
    if (!p.empty()) read_exceptions(st, p, p.string(), pos);
  }
  std::vector<std::pair<std::string, std::string>> raw_tops, raw_exc;
  if (!tops_path.empty()) read_pairs(st, tops_path, tops_path.string(), lex.cousin_tops, raw_tops);
  if (!cexc_path.empty()) read_pairs(st, cexc_path, cexc_path.string(), lex.cousin_exc, raw_exc);
  resolve_pairs(st, lex.cousin_tops, raw_tops);
  resolve_pairs(st, lex.cousin_exc, raw_exc);
  // Counted after resolve_pairs, so refused pairs do not use up the limit.
  if (lex.cousin_tops.size() > fmt::kCousinTopsMax)
    diag.error(Loc{tops_path.string(), 0},
               "more than " + std::to_string(fmt::kCousinTopsMax) + " top pairs");
  // Needs all words and all exception lists. An unknown base is only a warning and the exception
  // is kept.
  warn_unknown_bases(st);
}

}  // namespace lxdb
