// Validator of a database directory. Files are read line by line; what is
// kept in memory is a compact summary of each synset and index entry.
#include "check.h"

#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/types.h"
#include "linereader.h"
#include "model.h"

namespace lxdb {

namespace {

// Upper bound handed to each LineReader. Where a length check finds a line too long and the reader
// reports truncated(), the index checks skip the line and data_line gives it up, since its tail is
// not there to parse. A line over the format limit but not cut is reported and still checked.
constexpr std::size_t kLineCap = 65536;
constexpr int kMaxNames = fmt::kNamesMax;
constexpr std::size_t kMaxNameLine = fmt::kNameLineMax;
constexpr std::size_t kMaxKey = fmt::kKeyMax;

using Reader = std::unique_ptr<LineReader>;

// One pointer of a synset. The words from and to count from 1, and 0 in from means that the
// pointer belongs to every word of the synset.
struct PtrRec {
  int32_t off = 0;
  uint8_t type = 0;
  uint8_t pos = 0;  // 1..4
  char letter = 0;
  uint8_t from = 0, to = 0;
};

// Summary of one data line. The vectors lemmas, lexids and indexed run in parallel: word number n
// of a pointer or frame is element n - 1 in each.
struct SynRec {
  long line = 0;
  char letter = 0;
  int fnum = 0;
  std::vector<std::string> lemmas;
  std::vector<int> lexids;
  std::string first_word;  // as written
  std::vector<PtrRec> ptrs;
  std::vector<int> frame_words;  // 0: every word
  // Set by index_line for each word an index entry reaches; index_file then reports the words
  // still false.
  std::vector<bool> indexed;
};

// One index entry. The offsets stay in the order of the line because a sense number is a position
// in it, counted from 1; keyed has one flag for each offset.
struct IdxRec {
  std::vector<long> offsets;
  std::vector<bool> keyed;  // a sense key names this sense
  long line = 0;
};

// Both ends and the type of a pointer as one value. With src and dst, spos and dpos, and from and
// to swapped, it is the value the inverse pointer must have, so pointers() can test for it with
// one lookup.
struct PtrSig {
  int32_t src, dst;
  uint8_t spos, dpos, type, from, to;
  bool operator==(const PtrSig&) const = default;
};
struct PtrSigHash {
  std::size_t operator()(const PtrSig& s) const {
    // The casts through uint32_t keep a sign bit from spreading over the upper half. Equality
    // compares every field, so two pointers with the same hash only cost time.
    uint64_t h = (static_cast<uint64_t>(static_cast<uint32_t>(s.src)) << 32) | static_cast<uint32_t>(s.dst);
    // Each field has bits of its own: to in 0-7, from in 8-15, type in 16-23, dpos in 24-31 and
    // spos from 32 up.
    uint64_t g = (static_cast<uint64_t>(s.spos) << 32) | (static_cast<uint64_t>(s.dpos) << 24) |
                 (static_cast<uint64_t>(s.type) << 16) | (static_cast<uint64_t>(s.from) << 8) | s.to;
    return std::hash<uint64_t>{}(h * 0x9e3779b97f4a7c15ULL ^ g);
  }
};

// State shared by the passes. The data files fill syn and sigs, the index files fill idx and mark
// words in syn, and the sense index marks senses in idx, so each pass relies on the earlier ones
// having run.
struct Checker {
  std::string dir;
  std::FILE* out = nullptr;
  long problems = 0;
  // Counted while the noun file is read and then used by data_line as the limit for file numbers
  // in all four data files, so the noun file has to come first.
  int name_count = 0;
  // Indexed directly by part of speech, 1 to 4, which leaves slot 0 unused.
  std::array<std::unordered_map<long, SynRec>, 5> syn;  // by part of speech: offset -> synset
  std::array<std::unordered_map<std::string, IdxRec>, 5> idx;
  std::unordered_set<PtrSig, PtrSigHash> sigs;
  long senses = 0;

  // A line of 0 stands for a problem of the whole file and is printed without a number. The count
  // kept here is what check_database returns.
  void problem(const std::string& file, long line, const std::string& msg) {
    ++problems;
    if (line > 0)
      std::fprintf(out, "%s:%ld: %s\n", file.c_str(), line, msg.c_str());
    else
      std::fprintf(out, "%s: %s\n", file.c_str(), msg.c_str());
  }

  // The path of a database file as the user named the directory.
  std::string path(const std::string& name) const { return dir + "/" + name; }

  // A reader of one database file; null after reporting a file that cannot be
  // opened (a missing optional file is no problem).
  Reader open(const std::string& name, bool needed) {
    std::string reason;
    int err = 0;
    int fd = open_regular(path(name), reason, &err);
    if (fd < 0) {
      if (needed || err != ENOENT) problem(path(name), 0, "missing or unreadable: " + reason);
      return nullptr;
    }
    return std::make_unique<LineReader>(fd, kLineCap);
  }

  // Reports a read that failed before the end of the file.
  void finish(const std::string& file, const LineReader& r) {
    if (r.error != 0) problem(file, 0, std::string("cannot read: ") + std::strerror(r.error));
  }

  void data_file(int pos);
  void data_line(int pos, const std::string& file, const LineReader& r);
  void pointers();
  void hypernym_cycles();
  void index_file(int pos);
  void index_line(int pos, const std::string& file, const LineReader& r);
  void sense_index();
  void exc_file(int pos);
  void cousin_tops();
  void cousin_exc();
  bool sorted_key(const std::string& file, const LineReader& r, std::string& prev, bool& first);
};

// Fields of a line, split as the library's readers split them.
std::vector<std::string> tokens(const std::string& s) {
  std::vector<std::string_view> views;
  lexora::split_fields(s, views);
  return std::vector<std::string>(views.begin(), views.end());
}

// On failure v keeps its old value, so callers must test the result before they use it.
bool decimal(const std::string& s, long& v, long max = fmt::kOffsetMax) {
  auto x = lexora::parse_unsigned(s, 10, 0, max, 9);
  if (!x) return false;
  v = static_cast<long>(*x);
  return true;
}

bool hex(const std::string& s, long& v, long max) {
  auto x = lexora::parse_unsigned(s, 16, 0, max, 4);
  if (!x) return false;
  v = static_cast<long>(*x);
  return true;
}

// Pointer symbol of the data files (types 1..18 less the two search-only ones).
int stored_ptr_type(const std::string& sym) {
  // Returns 0 for every symbol a data line may not hold, which the caller reports as unknown. The
  // index files accept more types and do their own range test.
  int t = getptrtype(sym.c_str());
  if (t < 1 || t > PTR_ATTRIBUTE || t == PTR_ALL_MERONYMS || t == PTR_ALL_HOLONYMS) return 0;
  return t;
}

std::string lemma_of(const std::string& word) { return make_lemma(word); }

std::string off8(long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08ld", v);
  return buf;
}

// Reads one data file in stages. The noun file has a notice of fixed size, then the list of
// lexicographer file names, then synsets; the others have leading lines that begin with a blank,
// then synsets.
void Checker::data_file(int pos) {
  std::string name = std::string(partnames[pos]) + ".dat";
  std::string file = path(name);
  Reader rd = open(name, true);
  if (!rd) return;
  LineReader& r = *rd;
  bool header = true;
  bool names = false;
  while (r.next()) {
    // The noun notice is told by byte position, not by its look, so a line inside it that lacks
    // the leading blank is reported and still skipped. A line that starts inside and runs past the
    // end shows that the notice has the wrong size.
    if (pos == NOUN && r.start < static_cast<long>(fmt::kNoticeBytes)) {
      if (r.start + static_cast<long>(r.length) > static_cast<long>(fmt::kNoticeBytes)) {
        problem(file, r.lineno, "the notice does not end at byte 1738 on a line boundary");
      } else if (r.line.empty() || r.line[0] != ' ') {
        problem(file, r.lineno, "notice line does not begin with a blank");
      }
      continue;
    }
    // The first noun line after the notice opens the name list. Clearing header here also keeps
    // the blank-led test further down from applying to nouns.
    if (pos == NOUN && header) {
      names = true;
      header = false;
    }
    if (names) {
      // A line beginning with '0' ends the name list and is itself the first synset line, so it
      // goes on to data_line in this same round instead of being skipped.
      if (!r.line.empty() && r.line[0] == '0') {
        names = false;
      } else {
        if (r.length > kMaxNameLine + 1) problem(file, r.lineno, "lexicographer file name line too long");
        if (++name_count > kMaxNames)
          problem(file, r.lineno, "more than " + std::to_string(kMaxNames) + " lexicographer file names");
        continue;
      }
    }
    if (header && !r.line.empty() && r.line[0] == ' ') continue;  // notice
    header = false;
    data_line(pos, file, r);
  }
  finish(file, r);
  if (pos == NOUN && name_count == 0) problem(file, 0, "no lexicographer file names after the notice");
}

// Parses one synset line with i as a cursor over its fields. The synset enters syn and sigs only
// at the end, so a line given up halfway is absent from both, and pointers or index offsets that
// name it are reported as well.
void Checker::data_line(int pos, const std::string& file, const LineReader& r) {
  long ln = r.lineno;
  if (!r.newline) problem(file, ln, "last line without a newline");
  if (r.length > fmt::kDataLineMax) {
    problem(file, ln, "data line of " + std::to_string(r.length) + " bytes, longer than " + std::to_string(fmt::kDataLineMax));
    if (r.truncated()) return;
  }
  auto t = tokens(r.line);
  std::size_t i = 0;
  // Checks that n more fields exist from the cursor on and reports it if not, so callers just
  // return. It has to come before each group is read, as the code indexes t without further tests.
  auto need = [&](std::size_t n) {
    if (i + n > t.size()) {
      problem(file, ln, "data line ends early");
      return false;
    }
    return true;
  };
  long v = 0;
  if (!need(4)) return;
  // The offset field must equal the byte at which the line starts, because every other file refers
  // to synsets by that number.
  if (!decimal(t[0], v) || v != r.start) {
    problem(file, ln, "offset field '" + t[0] + "' is not the line's position " + off8(r.start));
    return;
  }
  SynRec s;
  s.line = ln;
  // Numbers run from 0, so 45 names allow 0 to 44. With no names counted the limit falls back to
  // 44.
  if (!decimal(t[1], v, name_count > 0 ? name_count - 1 : 44)) {
    problem(file, ln, "bad lexicographer file number '" + t[1] + "'");
    return;
  }
  s.fnum = static_cast<int>(v);
  s.letter = t[2].size() == 1 ? t[2][0] : '?';
  if (lexora::format::pos_of_letter(s.letter) != pos) {
    problem(file, ln, "synset type '" + t[2] + "' does not belong in " + file);
    return;
  }
  long wcount = 0;
  // The word count is hexadecimal while the pointer count further on is decimal: "0a" means ten
  // words, and then 21 more fields are needed, two for each word and one for the pointer count.
  if (!hex(t[3], wcount, 255) || wcount < 1) {
    problem(file, ln, "bad word count '" + t[3] + "'");
    return;
  }
  i = 4;
  if (!need(static_cast<std::size_t>(wcount) * 2 + 1)) return;
  for (long w = 0; w < wcount; ++w) {
    const std::string& word = t[i++];
    if (word.size() > fmt::kWordMax) problem(file, ln, "word longer than " + std::to_string(fmt::kWordMax) + " characters");
    long id = 0;
    if (!hex(t[i++], id, 255)) {
      problem(file, ln, "bad lexical id '" + t[i - 1] + "'");
      return;
    }
    if (w == 0) s.first_word = word;
    s.lemmas.push_back(lemma_of(word));
    s.lexids.push_back(static_cast<int>(id));
  }
  long pcount = 0;
  if (!decimal(t[i++], pcount, 9999)) {
    problem(file, ln, "bad pointer count '" + t[i - 1] + "'");
    return;
  }
  if (!need(static_cast<std::size_t>(pcount) * 4)) return;
  for (long k = 0; k < pcount; ++k) {
    PtrRec p;
    int type = stored_ptr_type(t[i]);
    if (type == 0) {
      problem(file, ln, "unknown pointer symbol '" + t[i] + "'");
      return;
    }
    p.type = static_cast<uint8_t>(type);
    long off = 0;
    if (!decimal(t[i + 1], off)) {
      problem(file, ln, "bad pointer offset '" + t[i + 1] + "'");
      return;
    }
    p.off = static_cast<int32_t>(off);
    p.letter = t[i + 2].size() == 1 ? t[i + 2][0] : '?';
    p.pos = static_cast<uint8_t>(lexora::format::pos_of_letter(p.letter));
    if (p.pos == 0) {
      problem(file, ln, "bad pointer part of speech '" + t[i + 2] + "'");
      return;
    }
    long st = 0;
    // Two hexadecimal digits for the source word and two for the target: "0102" is 258, which
    // gives from 1 (258 >> 8) and to 2 (258 & 0xff). Exactly four digits are required.
    if (t[i + 3].size() != 4 || !hex(t[i + 3], st, 0xffff)) {
      problem(file, ln, "bad source/target field '" + t[i + 3] + "'");
      return;
    }
    p.from = static_cast<uint8_t>(st >> 8);
    p.to = static_cast<uint8_t>(st & 0xff);
    // Only the source word can be checked now. The target synset may not be loaded yet, so
    // pointers() checks the target word.
    if (p.from > wcount) problem(file, ln, "pointer source word " + std::to_string(p.from) + " beyond the word count");
    s.ptrs.push_back(p);
    i += 4;
  }
  // Only verbs carry frames. Each takes three fields: "+", a frame number from 1 to 35, and a word
  // number, where 0 means every word.
  if (pos == VERB) {
    long fcount = 0;
    if (!need(1) || !decimal(t[i++], fcount, 999)) {
      problem(file, ln, "bad frame count");
      return;
    }
    if (!need(static_cast<std::size_t>(fcount) * 3)) return;
    for (long k = 0; k < fcount; ++k) {
      long fr = 0, wd = 0;
      if (t[i] != "+" || !decimal(t[i + 1], fr, 35) || fr < 1 || !decimal(t[i + 2], wd, 255) || wd > wcount) {
        problem(file, ln, "bad frame '" + t[i] + " " + t[i + 1] + " " + t[i + 2] + "'");
        return;
      }
      s.frame_words.push_back(static_cast<int>(wd));
      i += 3;
    }
  }
  if (i < t.size()) {
    if (t[i] != "|") {
      problem(file, ln, "expected '|' before the gloss, found '" + t[i] + "'");
    } else {
      std::size_t glen = 0;
      // The length is that of the fields joined by single blanks: fields of 1 and 2 characters
      // count as 1 + 3 = 4.
      for (std::size_t k = i + 1; k < t.size(); ++k) glen += t[k].size() + (k > i + 1 ? 1 : 0);
      if (glen > fmt::kGlossMax) problem(file, ln, "gloss of " + std::to_string(glen) + " characters, longer than 255");
    }
  }
  s.indexed.assign(s.lemmas.size(), false);
  // The signatures must be taken before s is moved into the map, which leaves its vectors without
  // their contents.
  for (const PtrRec& p : s.ptrs)
    sigs.insert(PtrSig{static_cast<int32_t>(r.start), p.off, static_cast<uint8_t>(pos), p.pos, p.type, p.from, p.to});
  syn[static_cast<std::size_t>(pos)].emplace(r.start, std::move(s));
}

// Checks that each pointer reaches a synset of the stated type and is answered by its inverse.
// Pointers cross parts of speech, so all four data files must have been read.
void Checker::pointers() {
  for (int pos = NOUN; pos <= ADV; ++pos) {
    std::string file = path(std::string(partnames[pos]) + ".dat");
    std::vector<std::pair<long, const SynRec*>> in_order;
    for (const auto& [off, s] : syn[static_cast<std::size_t>(pos)]) in_order.emplace_back(off, &s);
    // The map has no useful order; sorting by offset makes the reports follow the file. Offsets
    // are unique within a map, so the addresses in the pairs never decide the order.
    std::sort(in_order.begin(), in_order.end());
    for (const auto& [off, sp] : in_order) {
      const SynRec& s = *sp;
      bool to_head = false;
      for (const PtrRec& p : s.ptrs) {
        std::string what = std::string("pointer '") + ptrtyp[p.type] + "' to " + off8(p.off) + " " + p.letter;
        auto it = syn[p.pos].find(p.off);
        if (it == syn[p.pos].end()) {
          problem(file, s.line, what + ": not the start of a synset line in " + partnames[p.pos] + ".dat");
          continue;
        }
        const SynRec& t = it->second;
        // Part of speech alone does not settle this: head synsets ('a') and satellites ('s') are
        // both kept under ADJ, so the letter has to match too.
        if (t.letter != p.letter) {
          problem(file, s.line, what + ": the synset there has type '" + std::string(1, t.letter) + "'");
          continue;
        }
        if (p.to > t.lemmas.size()) problem(file, s.line, what + ": target word beyond its word count");
        if (s.letter == 's' && p.type == PTR_SIMILAR && t.letter == 'a') to_head = true;
        // A pointer from word 1 of synset 100 to word 2 of synset 200 needs one of the inverse
        // type from word 2 of 200 to word 1 of 100. A result of 0 means that no inverse is asked
        // for.
        int inv = inverse_type(p.type);
        if (inv != 0 &&
            !sigs.count(PtrSig{p.off, static_cast<int32_t>(off), p.pos, static_cast<uint8_t>(pos),
                               static_cast<uint8_t>(inv), p.to, p.from}))
          problem(file, s.line, what + ": the inverse pointer '" + ptrtyp[inv] + "' is missing there");
      }
      if (s.letter == 's' && !to_head) problem(file, s.line, "satellite without a similar pointer to a head synset");
    }
  }
}

// Hypernym chains must end. Pointers of both directions count: a hyponym
// pointer from A to B makes A a hypernym of B.
void Checker::hypernym_cycles() {
  // Depth-first search over the hypernym links of each part of speech. It keeps its own stack, so
  // a long chain cannot exhaust the call stack.
  for (int pos : {static_cast<int>(NOUN), static_cast<int>(VERB)}) {
    const auto& syns = syn[static_cast<std::size_t>(pos)];
    std::vector<long> nodes;
    for (const auto& [off, s] : syns) nodes.push_back(off);
    std::sort(nodes.begin(), nodes.end());
    std::unordered_map<long, std::vector<long>> up;  // synset -> its hypernyms
    for (long off : nodes)
      for (const PtrRec& p : syns.at(off).ptrs) {
        // Targets that were not loaded are left out here, since pointers() has reported them
        // already; syns.at() below then finds every node.
        if (p.pos != pos || !syns.count(p.off)) continue;
        if (p.type == PTR_HYPERNYM) up[off].push_back(p.off);
        if (p.type == PTR_HYPONYM) up[p.off].push_back(off);
      }
    // A hypernym pointer and its inverse hyponym pointer give the same link twice. Without
    // removing the double, one cycle would be reported twice.
    for (auto& [off, v] : up) {
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    std::unordered_map<long, int> state;  // absent: new, 1: on the path, 2: done
    const std::string file = path(std::string(partnames[pos]) + ".dat");
    for (long start : nodes) {
      if (state.count(start)) continue;
      std::vector<std::pair<long, std::size_t>> stack{{start, 0}};
      state[start] = 1;
      while (!stack.empty()) {
        auto [node, next] = stack.back();
        auto it = up.find(node);
        if (it == up.end() || next == it->second.size()) {
          state[node] = 2;
          stack.pop_back();
          continue;
        }
        // The position must move on before a push: the new entry becomes the top of the stack, and
        // this node has to resume at its next hypernym.
        ++stack.back().second;
        long t = it->second[next];
        auto st = state.find(t);
        // A target still on the path closes a cycle. With A above B, B above C and C above A, a
        // search from C goes C, B, A and then meets C again, so the report is at the line of A.
        // Finished nodes are passed over, so each link is followed once.
        if (st == state.end()) {
          state[t] = 1;
          stack.emplace_back(t, 0);
        } else if (st->second == 1) {
          problem(file, syns.at(node).line, "hypernym cycle through the synset at " + off8(t));
        }
      }
    }
  }
}

// Checks the order of a sorted file's keys; false for a notice line (one
// beginning with a blank) at the head of the file, which has no key.
bool Checker::sorted_key(const std::string& file, const LineReader& r, std::string& prev, bool& first) {
  // The flag first stays true until a key has been taken, so a blank-led line counts as notice
  // only before that point.
  if (first && !r.line.empty() && r.line[0] == ' ') return false;
  std::string key = r.line.substr(0, r.line.find(' '));
  if (key.size() > kMaxKey) problem(file, r.lineno, "key longer than " + std::to_string(kMaxKey) + " characters");
  // The order must be strict, so a repeated key is reported too. The comparison is by byte value,
  // not by locale.
  if (!first && !(prev < key))
    problem(file, r.lineno, "'" + key + "' out of order (not after '" + prev + "')");
  // Updated even after an error, so one stray key does not spoil the rest: in a, z, b, c only b is
  // reported, as c is then compared with b.
  prev = key;
  first = false;
  return true;
}

void Checker::index_file(int pos) {
  std::string name = std::string(partnames[pos]) + ".idx";
  std::string file = path(name);
  Reader rd = open(name, true);
  // Leaving here when the file cannot be opened also skips the reachability check below, which
  // would otherwise report every word of the part of speech.
  if (!rd) return;
  LineReader& r = *rd;
  bool notice = true, first = true;
  std::string prev;
  while (r.next()) {
    if (notice && !r.line.empty() && r.line[0] == ' ') continue;
    notice = false;
    if (!r.newline) problem(file, r.lineno, "last line without a newline");
    if (r.length > fmt::kIndexLineMax) {
      problem(file, r.lineno, "index line of " + std::to_string(r.length) + " bytes, longer than " +
                                  std::to_string(fmt::kIndexLineMax));
      if (r.truncated()) continue;
    }
    if (!sorted_key(file, r, prev, first)) continue;
    index_line(pos, file, r);
  }
  finish(file, r);
  // Every word of every synset must be reachable through the index.
  std::vector<std::pair<long, const SynRec*>> in_order;
  // index_line has set the indexed flags by now, so a word still unmarked has no entry that leads
  // to it. The report goes to the data file's line, as the index has none to point at.
  for (const auto& [off, s] : syn[static_cast<std::size_t>(pos)]) in_order.emplace_back(off, &s);
  std::sort(in_order.begin(), in_order.end());
  for (const auto& [off, s] : in_order)
    for (std::size_t w = 0; w < s->lemmas.size(); ++w)
      if (!s->indexed[w])
        problem(path(std::string(partnames[pos]) + ".dat"), s->line,
                "word '" + s->lemmas[w] + "' of the synset at " + off8(off) + " is missing from " + file);
}

// Parses lemma, part of speech, sense count, pointer count, the pointer symbols, synset count and
// offsets, then compares the symbols with what the synsets carry. It needs syn to be filled.
void Checker::index_line(int pos, const std::string& file, const LineReader& r) {
  long ln = r.lineno;
  auto t = tokens(r.line);
  // Six is the shortest valid line: no pointer symbols and one offset.
  if (t.size() < 6) {
    problem(file, ln, "index line with too few fields");
    return;
  }
  const std::string& lemma = t[0];
  if (lemma.size() > fmt::kWordMax) problem(file, ln, "lemma longer than " + std::to_string(fmt::kWordMax) + " characters");
  if (t[1].size() != 1 || t[1][0] != partchars[pos]) {
    problem(file, ln, "part of speech '" + t[1] + "' does not belong in " + file);
    return;
  }
  long sense_cnt = 0, pcnt = 0, ocnt = 0;
  if (!decimal(t[2], sense_cnt, 99999) || !decimal(t[3], pcnt, 99)) {
    problem(file, ln, "bad sense or pointer count");
    return;
  }
  // This makes the read of the synset count valid. With three symbols they are t[4] to t[6], the
  // count is t[7] and the offsets start at t[8].
  if (t.size() < 5 + static_cast<std::size_t>(pcnt)) {
    problem(file, ln, "index line ends early");
    return;
  }
  bool listed[28] = {};
  for (long k = 0; k < pcnt; ++k) {
    const std::string& sym = t[4 + static_cast<std::size_t>(k)];
    int type = getptrtype(sym.c_str());
    // The range is wider than in the data files because an index line also lists SEARCH_FRAMES,
    // which comes from verb frames and not from a pointer.
    if (type < 1 || type > 26 || ptrtyp[type][0] == '\0') {
      problem(file, ln, "unknown pointer symbol '" + sym + "'");
      continue;
    }
    if (listed[type]) problem(file, ln, "pointer symbol '" + sym + "' listed twice");
    listed[type] = true;
  }
  std::size_t i = 4 + static_cast<std::size_t>(pcnt);
  if (!decimal(t[i], ocnt, 99999) || ocnt < 1) {
    problem(file, ln, "bad synset count '" + t[i] + "'");
    return;
  }
  ++i;
  if (t.size() != i + static_cast<std::size_t>(ocnt)) {
    problem(file, ln, "synset count " + std::to_string(ocnt) + " does not match the offsets given");
    return;
  }
  // sense_cnt is a polysemy count: the format does not tie it to the offsets.
  bool carried[28] = {};
  IdxRec rec;
  rec.line = ln;
  auto& syns = syn[static_cast<std::size_t>(pos)];
  for (long k = 0; k < ocnt; ++k) {
    long off = 0;
    const std::string& tok = t[i + static_cast<std::size_t>(k)];
    if (!decimal(tok, off)) {
      problem(file, ln, "bad offset '" + tok + "'");
      continue;
    }
    // A repeated offset is reported but still stored, so the offsets after it keep their positions
    // and with them their sense numbers.
    if (std::find(rec.offsets.begin(), rec.offsets.end(), off) != rec.offsets.end())
      problem(file, ln, "offset " + tok + " listed twice");
    rec.offsets.push_back(off);
    auto it = syns.find(off);
    if (it == syns.end()) {
      problem(file, ln, "offset " + tok + " of '" + lemma + "' is not the start of a synset line in " +
                            partnames[pos] + ".dat");
      continue;
    }
    SynRec& s = it->second;
    // Every word of the synset that lowers to the lemma is this sense
    // ("Kairnmeft" and "kairnmeft" alike).
    bool held = false;
    for (std::size_t w = 0; w < s.lemmas.size(); ++w) {
      if (s.lemmas[w] != lemma) continue;
      held = true;
      s.indexed[w] = true;
      int word = static_cast<int>(w) + 1;
      // A pointer counts for this lemma if it belongs to the whole synset or to this very word;
      // pointers of the other words do not.
      for (const PtrRec& p : s.ptrs)
        if (p.from == 0 || p.from == word) carried[p.type] = true;
      for (int fw : s.frame_words)
        if (fw == 0 || fw == word) carried[SEARCH_FRAMES] = true;
    }
    if (!held) {
      problem(file, ln, "the synset at " + tok + " does not hold '" + lemma + "'");
      continue;
    }
  }
  // With an offset that leads nowhere, the carried set is incomplete and the comparison would
  // report symbols wrongly, so it is skipped.
  bool resolved = true;
  for (long o : rec.offsets)
    if (!syns.count(o)) resolved = false;
  for (int type = 1; resolved && type < 27; ++type) {
    if (carried[type] && !listed[type])
      problem(file, ln, std::string("'") + lemma + "' does not list the pointer symbol '" + ptrtyp[type] +
                            "' that one of its senses carries");
    if (listed[type] && !carried[type])
      problem(file, ln, std::string("'") + lemma + "' lists the pointer symbol '" + ptrtyp[type] +
                            "' that none of its senses carries");
  }
  senses += ocnt;
  // Must follow the loop that fills offsets, so that there is one flag for each sense, and precede
  // the move of rec. A repeated lemma replaces the earlier entry.
  rec.keyed.assign(rec.offsets.size(), false);
  idx[static_cast<std::size_t>(pos)][lemma] = std::move(rec);
}

// Compares each sense key with both the index entry and the synset it names, so it needs syn and
// idx complete. The file is optional; without it the check for missing keys at the end does not
// run either.
void Checker::sense_index() {
  const std::string name = "sense.idx";
  const std::string file = path(name);
  Reader rd = open(name, false);
  if (!rd) return;
  LineReader& r = *rd;
  bool first = true;
  std::string prev;
  while (r.next()) {
    long ln = r.lineno;
    if (!r.newline) problem(file, ln, "last line without a newline");
    if (r.length > fmt::kIndexLineMax) {
      problem(file, ln, "line longer than " + std::to_string(fmt::kIndexLineMax) + " bytes");
      if (r.truncated()) continue;
    }
    if (!sorted_key(file, r, prev, first)) continue;
    auto t = tokens(r.line);
    if (t.size() != 3) {
      problem(file, ln, "a sense index line needs a key, an offset and a sense number");
      continue;
    }
    const std::string& key = t[0];
    std::size_t pct = key.find('%');
    std::vector<std::string> parts;
    if (pct != std::string::npos) {
      std::size_t b = pct + 1;
      // Splits the part after '%' at each colon and keeps empty fields: "dog%1:05:00::" gives "1",
      // "05", "00", "" and "", the five parts required below.
      while (true) {
        std::size_t c = key.find(':', b);
        parts.push_back(key.substr(b, c == std::string::npos ? std::string::npos : c - b));
        if (c == std::string::npos) break;
        b = c + 1;
      }
    }
    // The lexical id is decimal in a key but hexadecimal in a data line. Both are compared as
    // numbers, so "10" here matches "0a" there.
    long sstype = 0, fnum = 0, lexid = 0, off = 0, sense = 0;
    if (pct == std::string::npos || pct == 0 || parts.size() != 5 || !decimal(parts[0], sstype, 5) ||
        sstype < 1 || !decimal(parts[1], fnum, 999) || !decimal(parts[2], lexid, 999)) {
      problem(file, ln, "malformed sense key '" + key + "'");
      continue;
    }
    if (t[1].size() != 8 || !decimal(t[1], off) || !decimal(t[2], sense, 99999) || sense < 1) {
      problem(file, ln, "bad offset or sense number");
      continue;
    }
    std::string lemma = key.substr(0, pct);
    // Satellites have a type of their own in the key but share the adjective files.
    int pos = sstype == SATELLITE ? ADJ : static_cast<int>(sstype);
    auto e = idx[static_cast<std::size_t>(pos)].find(lemma);
    if (e == idx[static_cast<std::size_t>(pos)].end()) {
      problem(file, ln, "'" + lemma + "' is not in " + partnames[pos] + ".idx");
    } else {
      auto& offs = e->second.offsets;
      auto at = std::find(offs.begin(), offs.end(), off);
      if (at == offs.end()) {
        problem(file, ln, "offset " + t[1] + " is not a sense of '" + lemma + "' in " + partnames[pos] + ".idx");
      } else {
        // Position in the index entry, counted from 1: with offsets 300, 100, 200 the synset at
        // 100 is sense 2.
        long number = at - offs.begin() + 1;
        if (number != sense)
          problem(file, ln, "sense number " + t[2] + " but the index lists it as sense " + std::to_string(number));
        // Marked even if the sense number is wrong, so that the sense is not reported a second
        // time as having no key.
        e->second.keyed[static_cast<std::size_t>(number - 1)] = true;
      }
    }
    auto it = syn[static_cast<std::size_t>(pos)].find(off);
    if (it == syn[static_cast<std::size_t>(pos)].end()) {
      problem(file, ln, "offset " + t[1] + " is not the start of a synset line in " + partnames[pos] + ".dat");
      continue;
    }
    const SynRec& s = it->second;
    bool found = false;
    for (std::size_t w = 0; w < s.lemmas.size(); ++w)
      if (s.lemmas[w] == lemma && s.lexids[w] == lexid) found = true;
    if (!found) problem(file, ln, "the synset at " + t[1] + " holds no '" + lemma + "' with lexical id " + parts[2]);
    if (s.fnum != fnum) problem(file, ln, "lexicographer file " + parts[1] + " differs from the synset's");
    if ((sstype == SATELLITE) != (s.letter == 's')) problem(file, ln, "synset type differs from the synset's");
    if (sstype == SATELLITE) {
      std::string head_word, head_id;
      // The head is the first similar pointer that reaches a loaded synset of type 'a'. Its first
      // word as written, not lowered, and its lexical id in at least two decimal digits ("03")
      // must appear in the key.
      for (const PtrRec& p : s.ptrs) {
        if (p.type != PTR_SIMILAR) continue;
        auto h = syn[ADJ].find(p.off);
        if (h == syn[ADJ].end() || h->second.letter != 'a') continue;
        head_word = h->second.first_word;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d", h->second.lexids.front());
        head_id = buf;
        break;
      }
      if (parts[3] != head_word || parts[4] != head_id)
        problem(file, ln, "head '" + parts[3] + ":" + parts[4] + "' differs from the head synset's first word '" +
                              head_word + ":" + head_id + "'");
    } else if (!parts[3].empty() || !parts[4].empty()) {
      problem(file, ln, "head word in the key of a synset that is no satellite");
    }
  }
  finish(file, r);
  for (int pos = NOUN; pos <= ADV; ++pos) {
    // Gathers the senses that no key has marked, and sorts them by line because the map's order is
    // arbitrary.
    std::vector<std::pair<long, std::string>> missing;
    for (const auto& [lemma, rec] : idx[static_cast<std::size_t>(pos)])
      for (std::size_t k = 0; k < rec.keyed.size(); ++k)
        if (!rec.keyed[k]) missing.emplace_back(rec.line, lemma + " sense " + std::to_string(k + 1));
    std::sort(missing.begin(), missing.end());
    for (const auto& [line, what] : missing)
      problem(path(std::string(partnames[pos]) + ".idx"), line, "no sense key in sense.idx for " + what);
  }
}

void Checker::exc_file(int pos) {
  std::string name = std::string(partnames[pos]) + ".exc";
  std::string file = path(name);
  Reader rd = open(name, true);
  if (!rd) return;
  LineReader& r = *rd;
  bool first = true;
  std::string prev;
  while (r.next()) {
    if (!r.newline) problem(file, r.lineno, "last line without a newline");
    if (r.length > fmt::kExcLineMax) problem(file, r.lineno, "line longer than " + std::to_string(fmt::kExcLineMax) + " bytes");
    if (!sorted_key(file, r, prev, first)) continue;
    if (tokens(r.line).size() < 2) problem(file, r.lineno, "an exception line needs a form and a base form");
  }
  finish(file, r);
}

void Checker::cousin_tops() {
  const std::string name = "cousin.tps";
  const std::string file = path(name);
  Reader rd = open(name, true);
  if (!rd) return;
  LineReader& r = *rd;
  long pairs = 0;
  while (r.next()) {
    auto t = tokens(r.line);
    long a = 0, b = 0;
    if (t.size() != 2 || !decimal(t[0], a) || !decimal(t[1], b)) {
      problem(file, r.lineno, "a tops line needs two offsets");
      continue;
    }
    for (long o : {a, b})
      if (!syn[NOUN].count(o)) problem(file, r.lineno, "offset " + off8(o) + " is not a noun synset");
    // Testing for equality reports the excess once, at the first pair over the limit, and not
    // again for each later one. Malformed lines are not counted.
    if (++pairs == static_cast<long>(fmt::kCousinTopsMax) + 1)
      problem(file, r.lineno, "more than " + std::to_string(fmt::kCousinTopsMax) + " pairs");
  }
  finish(file, r);
}

void Checker::cousin_exc() {
  const std::string name = "cousin.exc";
  const std::string file = path(name);
  Reader rd = open(name, true);
  if (!rd) return;
  LineReader& r = *rd;
  bool first = true;
  std::string prev;
  while (r.next()) {
    long ln = r.lineno;
    if (!r.newline) problem(file, ln, "last line without a newline");
    if (!sorted_key(file, r, prev, first)) continue;
    auto t = tokens(r.line);
    long key = 0;
    // Keys of exactly eight digits make the byte order checked by sorted_key the same as numeric
    // order.
    if (t.size() < 2 || t[0].size() != 8 || !decimal(t[0], key)) {
      problem(file, ln, "an exception line needs an 8-digit key and at least one offset");
      continue;
    }
    // Nine is the key's eight digits and the blank after it. The subtraction cannot go below zero,
    // as the line is known to hold a second field.
    if (r.length - 9 > fmt::kCousinExcTailMax)
      problem(file, ln, "text after the key longer than " + std::to_string(fmt::kCousinExcTailMax) + " characters");
    if (!syn[NOUN].count(key)) problem(file, ln, "offset " + t[0] + " is not a noun synset");
    for (std::size_t k = 1; k < t.size(); ++k) {
      long o = 0;
      if (t[k].size() != 8 || !decimal(t[k], o)) {
        problem(file, ln, "bad offset '" + t[k] + "'");
        continue;
      }
      if (!syn[NOUN].count(o)) problem(file, ln, "offset " + t[k] + " is not a noun synset");
      // Each pair is kept under its smaller offset, so an offset equal to the key or below it is
      // reported.
      if (o <= key) problem(file, ln, "offset " + t[k] + " is not larger than the key");
    }
  }
  finish(file, r);
}

}  // namespace

// Runs the passes in the order their shared state requires and returns the number of problems, 0
// if none was found. An unreadable directory counts as one.
long check_database(const std::string& dir, std::FILE* out) {
  // A directory that cannot be read is one line, not one per file.
  struct stat st {};
  // Yields errno if stat fails, 0 for a directory and ENOTDIR for anything else that exists.
  int err = ::stat(dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (err != 0) {
    std::fprintf(out, "%s: cannot read: %s\n", dir.c_str(), std::strerror(err));
    return 1;
  }
  Checker c;
  c.dir = dir;
  c.out = out;
  // Nouns come first for the count of file names, and all data files come before pointers() and
  // the index checks, which look synsets up in any of them.
  for (int pos = NOUN; pos <= ADV; ++pos) c.data_file(pos);
  c.pointers();
  c.hypernym_cycles();
  for (int pos = NOUN; pos <= ADV; ++pos) c.index_file(pos);
  c.sense_index();
  for (int pos = NOUN; pos <= ADV; ++pos) c.exc_file(pos);
  c.cousin_tops();
  c.cousin_exc();
  long synsets = 0, lemmas = 0;
  for (int pos = NOUN; pos <= ADV; ++pos) {
    synsets += static_cast<long>(c.syn[static_cast<std::size_t>(pos)].size());
    lemmas += static_cast<long>(c.idx[static_cast<std::size_t>(pos)].size());
  }
  if (c.problems == 0)
    std::fprintf(out, "lxdb check: %s is clean (%ld synsets, %ld index entries, %ld senses)\n", dir.c_str(), synsets,
                 lemmas, c.senses);
  else
    std::fprintf(out, "lxdb check: %ld problem%s in %s\n", c.problems, c.problems == 1 ? "" : "s", dir.c_str());
  return c.problems;
}

}  // namespace lxdb
