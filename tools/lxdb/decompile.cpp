// Decompiler: a database directory back to lexicon source.
//
// The source is laid out as `lxdb build` reads it: one lexicographer file
// per file number, records in data-file order, so that building it lays the
// data files out in the same order. What the compiler would add by itself
// is left out where it would come back in the same place: the inverse
// pointers it appends, the similar pointer of a satellite to its head, the
// lexical ids it would give, the sense ranks of an index line already in
// data-file order. Whether it would is not guessed: the lexicon is
// completed as the compiler completes it and compared with the database,
// and whatever came out otherwise is written out in full.
#include "decompile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>

#include "check.h"
#include "image.h"
#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/types.h"
#include "writer.h"

namespace lxdb {

namespace {

namespace fmt = lexora::format;

constexpr int kLexfileCount = 45;
constexpr int kVerifyRounds = 4;  // completions compared before everything is written out

int pos_of_lexfile(int fnum) {
  std::string_view name = lexfiles[fnum];
  return StrToPos(std::string(name.substr(0, name.find('.'))).c_str());
}

// A synset id made of the first word: letters, digits and ".-_" kept, the
// synset type letter and a number making it unique ("hound.n.01").
std::string make_id(const std::string& lemma, char letter,
                    std::unordered_map<std::string, int>& used) {
  std::string base;
  for (unsigned char c : lemma)
    base.push_back(std::isalnum(c) || c == '.' || c == '-' || c == '_' ? static_cast<char>(c)
                                                                       : '_');
  if (base.empty()) base = "synset";
  base += '.';
  base += letter;
  char num[16];
  std::snprintf(num, sizeof num, ".%02d", ++used[base]);
  return base + num;
}

// Captures the problem lines of `lxdb check`; their number.
long run_check(const std::string& dir, std::vector<std::string>& lines) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = ::open_memstream(&buf, &len);
  if (f == nullptr) return -1;
  long n = check_database(dir, f);
  std::fclose(f);
  std::string all(buf, len);
  std::free(buf);
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t nl = all.find('\n', at);
    if (nl == std::string::npos) nl = all.size();
    lines.push_back(all.substr(at, nl - at));
    at = nl + 1;
  }
  if (!lines.empty()) lines.pop_back();  // the summary line
  return n;
}

struct Decompiler {
  const std::string& dir;
  bool force;
  Diagnostics& diag;
  DatabaseImage image;
  Lexicon lex;                               // synsets in source order
  std::vector<std::vector<Pointer>> full;    // each synset's pointers as the database holds them
  std::vector<std::vector<int>> lexids;      // each synset's lexical ids as the database holds them
  std::array<std::vector<int>, 5> model_of;  // data line number -> synset number, -1 when left out
  std::vector<std::vector<char>> explicit_;  // per synset and pointer: written in the source
  std::vector<std::vector<char>> explicit_id;  // per synset and word: lexical id written
  std::vector<std::string> notes;              // what the source cannot say, for the summary

  // Something the source cannot hold: refused, or with --force left out.
  void cannot(const std::string& file, long line, const std::string& what) {
    Loc loc{dir + "/" + file, static_cast<int>(line)};
    if (force)
      diag.warning(loc, "left out: " + what);
    else
      diag.error(loc, what);
  }

  void synsets();
  void pointers();
  void choose_explicit();
  void ranks();
  void render(std::map<std::string, std::string>& files) const;
  std::string word_ref(int synset, int word) const {
    return lex.synsets[static_cast<std::size_t>(synset)]
        .words[static_cast<std::size_t>(word - 1)]
        .lemma;
  }
};

void Decompiler::synsets() {
  std::unordered_map<std::string, int> ids;
  for (int pos = NOUN; pos <= ADV; ++pos)
    model_of[static_cast<std::size_t>(pos)].assign(image.data[static_cast<std::size_t>(pos)].size(),
                                                   -1);
  for (int fnum = 0; fnum < kLexfileCount; ++fnum) {
    const int pos = pos_of_lexfile(fnum);
    const auto& lines = image.data[static_cast<std::size_t>(pos)];
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const fmt::DataLine& d = lines[i].line;
      if (d.lexfile != fnum) continue;
      const std::string file = std::string(partnames[pos]) + ".dat";
      if (static_cast<std::size_t>(fnum) >= image.names.size() ||
          image.names[static_cast<std::size_t>(fnum)] != lexfiles[fnum]) {
        cannot(file, lines[i].lineno,
               "lexicographer file " + std::to_string(fnum) + " is not named '" + lexfiles[fnum] +
                   "' at the head of noun.dat, and the source names files by those names");
        continue;
      }
      Synset s;
      s.pos = pos;
      s.fnum = fnum;
      s.satellite = d.letter == 's';
      s.gloss = std::string(d.gloss);
      bool twice = false;
      std::vector<int> ids_here;
      for (const auto& w : d.words) {
        Word m;
        m.text = std::string(w.text);
        m.marker = w.marker;
        m.lemma = fmt::LemmaOf(w.text);
        for (const Word& o : s.words) twice |= o.lemma == m.lemma;
        ids_here.push_back(w.lexid);
        s.words.push_back(std::move(m));
      }
      if (twice) {
        cannot(file, lines[i].lineno,
               "the synset at " + std::to_string(d.offset) +
                   " holds two words of one lemma, which the source cannot write");
        continue;
      }
      for (const auto& f : d.frames) s.frames.push_back(Frame{f.frame, f.word});
      s.id = make_id(s.words.front().lemma, d.letter, ids);
      s.offset = static_cast<long>(d.offset);
      s.loc = Loc{file, static_cast<int>(lines[i].lineno)};
      model_of[static_cast<std::size_t>(pos)][i] = static_cast<int>(lex.synsets.size());
      lex.synsets.push_back(std::move(s));
      lexids.push_back(std::move(ids_here));
    }
  }
  // Lines of a lexicographer file number beyond the 45 the source knows.
  for (int pos = NOUN; pos <= ADV; ++pos)
    for (const auto& n : image.data[static_cast<std::size_t>(pos)])
      if (n.line.lexfile >= kLexfileCount || pos_of_lexfile(n.line.lexfile) != pos)
        cannot(std::string(partnames[pos]) + ".dat", n.lineno,
               "lexicographer file number " + std::to_string(n.line.lexfile) +
                   " has no source file of this part of speech");
}

// The synset number of a pointer's target, or -1.
void Decompiler::pointers() {
  full.resize(lex.synsets.size());
  for (int pos = NOUN; pos <= ADV; ++pos) {
    const auto& lines = image.data[static_cast<std::size_t>(pos)];
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int me = model_of[static_cast<std::size_t>(pos)][i];
      if (me < 0) continue;
      Synset& s = lex.synsets[static_cast<std::size_t>(me)];
      for (const auto& p : lines[i].line.pointers) {
        const int tpos = fmt::pos_of_letter(p.letter);
        const long at = image.find(tpos, p.offset);
        const int target =
            at < 0 ? -1 : model_of[static_cast<std::size_t>(tpos)][static_cast<std::size_t>(at)];
        if (target < 0 ||
            image.data[static_cast<std::size_t>(tpos)][static_cast<std::size_t>(at)].line.letter !=
                p.letter ||
            p.to > static_cast<int>(lex.synsets[static_cast<std::size_t>(target)].words.size())) {
          cannot(std::string(partnames[pos]) + ".dat", lines[i].lineno,
                 std::string("pointer '") + ptrtyp[p.type] + "' to " + std::to_string(p.offset) +
                     " " + p.letter + " (no such synset)");
          continue;
        }
        if (p.type == PTR_SIMILAR && s.satellite && p.letter == 'a') s.head = target;
        full[static_cast<std::size_t>(me)].push_back(Pointer{p.type, target, p.from, p.to});
      }
    }
  }
  // A satellite whose head was left out has nothing to hang on.
  for (Synset& s : lex.synsets)
    if (s.satellite && s.head < 0) {
      cannot(s.loc.file, s.loc.line, "satellite without its head");
      s.satellite = false;
    }
}

void Decompiler::choose_explicit() {
  const std::size_t n = lex.synsets.size();
  explicit_.assign(n, {});
  explicit_id.assign(n, {});
  // Pointers the completion appends: a tail of each list, inverses of
  // pointers written in other synsets, in the order the completion meets
  // those (synset, then place in its list).
  std::vector<std::size_t> first_implied(n);
  for (std::size_t t = 0; t < n; ++t) {
    const auto& list = full[t];
    explicit_[t].assign(list.size(), 1);
    explicit_id[t].assign(lex.synsets[t].words.size(), 0);
    const Synset& s = lex.synsets[t];
    std::size_t k = list.size();
    std::pair<std::size_t, std::size_t> last{SIZE_MAX, SIZE_MAX};
    while (k > 0) {
      const Pointer& p = list[k - 1];
      const int inv = inverse_type(p.type);
      if (inv == 0 || static_cast<std::size_t>(p.target) == t) break;
      if (s.satellite && p.type == PTR_SIMILAR && p.target == s.head) break;  // comes from head:
      const auto& other = full[static_cast<std::size_t>(p.target)];
      std::size_t q = 0;
      while (q < other.size() &&
             !(other[q].type == inv && static_cast<std::size_t>(other[q].target) == t &&
               other[q].from == p.to && other[q].to == p.from))
        ++q;
      if (q == other.size()) break;
      const std::size_t src = static_cast<std::size_t>(p.target);
      if (src < t && q >= first_implied[src]) break;  // implied there too: one of the two stays
      const std::pair<std::size_t, std::size_t> here{src, q};
      if (!(here < last)) break;
      last = here;
      --k;
    }
    first_implied[t] = k;
    for (std::size_t j = k; j < list.size(); ++j) explicit_[t][j] = 0;
    if (s.satellite && !list.empty() && list[0].type == PTR_SIMILAR && list[0].target == s.head &&
        list[0].from == 0 && list[0].to == 0)
      explicit_[t][0] = 0;
  }
  // A pointer left out here whose inverse (in a later synset) was left out
  // too would come back from neither: the later walk stops at it above
  // (explicit_ of a later synset is still empty while this one is walked,
  // so only earlier synsets count), and completion below catches the rest.
  for (int round = 0; round < kVerifyRounds; ++round) {
    Lexicon trial = lex;
    for (std::size_t t = 0; t < n; ++t) {
      Synset& s = trial.synsets[t];
      s.ptrs.clear();
      for (std::size_t j = 0; j < full[t].size(); ++j)
        if (explicit_[t][j]) s.ptrs.push_back(full[t][j]);
      for (std::size_t w = 0; w < s.words.size(); ++w)
        s.words[w].lexid = explicit_id[t][w] ? lexids[t][w] : -1;
    }
    Diagnostics scratch;
    complete_lexicon(trial, scratch);
    bool same = true;
    for (std::size_t t = 0; t < n; ++t) {
      const Synset& s = trial.synsets[t];
      if (s.ptrs != full[t]) {
        same = false;
        std::fill(explicit_[t].begin(), explicit_[t].end(), 1);
      }
      for (std::size_t w = 0; w < s.words.size(); ++w)
        if (s.words[w].lexid != lexids[t][w]) {
          same = false;
          explicit_id[t][w] = 1;
        }
    }
    if (same) break;
    if (round + 2 == kVerifyRounds) {  // the last round writes everything out
      for (auto& e : explicit_) std::fill(e.begin(), e.end(), 1);
      for (auto& e : explicit_id) std::fill(e.begin(), e.end(), 1);
    }
  }
  for (std::size_t t = 0; t < n; ++t) {
    lex.synsets[t].ptrs = full[t];
    for (std::size_t w = 0; w < lex.synsets[t].words.size(); ++w)
      lex.synsets[t].words[w].lexid = explicit_id[t][w] ? lexids[t][w] : -1;
  }
}

// Sense ranks where an index line lists its senses in another order than
// the data files do (the order the compiler gives when nothing is ranked).
void Decompiler::ranks() {
  for (int pos = NOUN; pos <= ADV; ++pos) {
    const std::string file = std::string(partnames[pos]) + ".idx";
    for (const auto& n : image.index[static_cast<std::size_t>(pos)]) {
      const fmt::IndexLine& l = n.line;
      std::vector<std::pair<int, int>> senses;  // synset, word (1-based)
      for (int64_t off : l.offsets) {
        const long at = image.find(pos, off);
        const int m =
            at < 0 ? -1 : model_of[static_cast<std::size_t>(pos)][static_cast<std::size_t>(at)];
        if (m < 0) continue;
        const Synset& s = lex.synsets[static_cast<std::size_t>(m)];
        for (std::size_t w = 0; w < s.words.size(); ++w)
          if (s.words[w].lemma == l.lemma) senses.emplace_back(m, static_cast<int>(w) + 1);
      }
      if (l.sense_count != static_cast<int>(l.offsets.size()))
        cannot(file, n.lineno,
               "the polysemy count " + std::to_string(l.sense_count) + " of '" +
                   std::string(l.lemma) +
                   "' is not its number of senses, which is all the source can say");
      if (std::is_sorted(senses.begin(), senses.end())) continue;
      int rank = 0;
      for (const auto& [m, w] : senses)
        lex.synsets[static_cast<std::size_t>(m)].words[static_cast<std::size_t>(w - 1)].rank =
            ++rank;
    }
  }
}

std::string join_word(const Word& w) {
  std::string s = w.text + adjclass[w.marker];
  if (w.lexid >= 0) s += "#" + std::to_string(w.lexid);
  if (w.rank > 0) s += "[" + std::to_string(w.rank) + "]";
  return s;
}

void Decompiler::render(std::map<std::string, std::string>& files) const {
  for (std::size_t t = 0; t < lex.synsets.size(); ++t) {
    const Synset& s = lex.synsets[t];
    std::string& out = files[lexfiles[s.fnum]];
    if (!out.empty()) out += '\n';
    out += s.id + ":";
    for (std::size_t w = 0; w < s.words.size(); ++w)
      out += (w == 0 ? " " : ", ") + join_word(s.words[w]);
    out += '\n';
    for (std::size_t j = 0; j < s.ptrs.size(); ++j) {
      if (!explicit_[t][j]) continue;
      const Pointer& p = s.ptrs[j];
      out += std::string("    ") + ptrtyp[p.type] + " " +
             lex.synsets[static_cast<std::size_t>(p.target)].id;
      if (p.to != 0) out += ":" + word_ref(p.target, p.to);
      if (p.from != 0) out += " from " + word_ref(static_cast<int>(t), p.from);
      out += '\n';
    }
    if (s.satellite) out += "    head: " + lex.synsets[static_cast<std::size_t>(s.head)].id + "\n";
    for (std::size_t f = 0; f < s.frames.size();) {
      const int word = s.frames[f].word;
      out += "    frames";
      if (word != 0) out += " " + word_ref(static_cast<int>(t), word);
      out += ":";
      for (; f < s.frames.size() && s.frames[f].word == word; ++f)
        out += " " + std::to_string(s.frames[f].frame);
      out += '\n';
    }
    if (!s.gloss.empty()) out += "    gloss: " + s.gloss + "\n";
  }
  auto synset_id = [&](int pos, int64_t off) -> const std::string* {
    const long at = image.find(pos, off);
    const int m =
        at < 0 ? -1 : model_of[static_cast<std::size_t>(pos)][static_cast<std::size_t>(at)];
    return m < 0 ? nullptr : &lex.synsets[static_cast<std::size_t>(m)].id;
  };
  for (int pos = NOUN; pos <= ADV; ++pos) {
    const auto& exc = image.exceptions[static_cast<std::size_t>(pos)];
    if (exc.empty()) continue;
    std::string& out = files[std::string(partnames[pos]) + ".exc"];
    for (const auto& n : exc) n.line.EncodeTo(&out);
  }
  if (!image.cousin_tops.empty()) {
    std::string& out = files["cousin.tps"];
    for (const auto& n : image.cousin_tops) {
      const std::string *a = synset_id(NOUN, n.line.first), *b = synset_id(NOUN, n.line.second);
      if (a != nullptr && b != nullptr) out += *a + " " + *b + "\n";
    }
  }
  if (!image.cousin_exc.empty()) {
    std::string& out = files["cousin.exc"];
    for (const auto& n : image.cousin_exc) {
      const std::string* a = synset_id(NOUN, n.line.key);
      for (int64_t o : n.line.others) {
        const std::string* b = synset_id(NOUN, o);
        if (a != nullptr && b != nullptr) out += *a + " " + *b + "\n";
      }
    }
  }
}

}  // namespace

bool decompile_database(const std::string& db_dir, bool force,
                        std::map<std::string, std::string>& files, Diagnostics& diag) {
  std::vector<std::string> problems;
  const long found = run_check(db_dir, problems);
  if (found < 0) {
    diag.error(Loc{db_dir, 0}, "cannot run the check");
    return false;
  }
  if (found > 0 && !force) {
    diag.errors.insert(diag.errors.end(), problems.begin(), problems.end());
    return false;
  }
  for (const std::string& p : problems) diag.warnings.push_back("warning: " + p);
  Decompiler d{db_dir, force, diag, {}, {}, {}, {}, {}, {}, {}, {}};
  Diagnostics read;
  read_image(db_dir, d.image, read);
  for (const std::string& e : read.errors) {
    if (force)
      diag.warnings.push_back("warning: left out: " + e);
    else
      diag.errors.push_back(e);
  }
  if (!diag.errors.empty()) return false;
  d.synsets();
  d.pointers();
  if (!diag.errors.empty()) return false;
  d.choose_explicit();
  d.ranks();
  if (!diag.errors.empty()) return false;
  files.clear();
  d.render(files);
  return true;
}

}  // namespace lxdb
