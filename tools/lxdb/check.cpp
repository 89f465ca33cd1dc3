// Validator of a database directory. Files are read line by line; what is
// kept in memory is a compact summary of each synset and index entry, in
// flat tables in file order, so that the check is linear in the database.
#include "check.h"

#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "lexora/globals.h"
#include "lexora/lines.h"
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

struct PtrRec {
  int32_t off = 0;
  uint8_t type = 0;
  uint8_t pos = 0;  // 1..4
  char letter = 0;
  uint8_t from = 0, to = 0;
  int32_t target = -1;  // the target's number in its part of speech's synsets, once resolved
};

// A synset as far as the later checks need it; its words, pointers and
// frame words are ranges of the checker's flat arrays.
// Kept small: the later checks visit these in another order than the file's,
// so the fewer bytes a synset takes, the more of the table the caches hold.
struct SynRec {
  int32_t offset = 0;
  int32_t line = 0;
  char letter = 0;
  uint8_t fnum = 0;
  uint16_t nwords = 0, nptrs = 0, nframes = 0;
  uint32_t words = 0;   // lemma(), lexids, indexed
  uint32_t ptrs = 0;    // ptrs (of this part of speech's table)
  uint32_t frames = 0;  // frame_words
};

// The synsets of one data file in file order (so by offset, ascending),
// with everything they hold in flat arrays. An offset is found through
// buckets of the file's bytes, each naming its first synset: a lookup reads
// one bucket and the few offsets after it, whatever the file's size.
struct SynTable {
  static constexpr int kBucketShift = 8;  // 256 bytes a bucket: a few synset lines at most

  std::vector<SynRec> recs;
  std::vector<int32_t> offsets;       // recs[i].offset, packed for the lookups
  std::vector<uint32_t> buckets;      // first synset at or after each bucket's first byte
  std::string lemma_text;             // every word's lemma, one after the other
  std::vector<uint32_t> lemma_at{0};  // where each lemma starts in lemma_text; one more at the end
  std::vector<uint8_t> lexids;
  std::vector<uint8_t> indexed;
  std::vector<std::string> first_words;  // per synset: its first word as written, marker kept
  std::vector<PtrRec> ptrs;
  std::vector<int> frame_words;  // 0: every word

  std::size_t size() const { return recs.size(); }
  std::string_view lemma(uint32_t w) const {
    return std::string_view(lemma_text).substr(lemma_at[w], lemma_at[w + 1] - lemma_at[w]);
  }
  void add_lemma(std::string_view l) {
    lemma_text.append(l);
    lemma_at.push_back(static_cast<uint32_t>(lemma_text.size()));
  }
  // After the last synset is read: the buckets.
  void index() {
    const std::size_t n =
        offsets.empty() ? 0 : (static_cast<std::size_t>(offsets.back()) >> kBucketShift) + 1;
    buckets.assign(n + 1, static_cast<uint32_t>(offsets.size()));
    for (std::size_t i = offsets.size(); i-- > 0;)
      buckets[static_cast<std::size_t>(offsets[i]) >> kBucketShift] = static_cast<uint32_t>(i);
    for (std::size_t b = n; b-- > 0;) buckets[b] = std::min(buckets[b], buckets[b + 1]);
  }
  // The number of the synset whose line starts at `off`, or -1.
  int32_t find(long off) const {
    if (off < 0 || offsets.empty() || off > offsets.back()) return -1;
    for (uint32_t i = buckets[static_cast<std::size_t>(off) >> kBucketShift]; i < offsets.size();
         ++i) {
      if (offsets[i] == off) return static_cast<int32_t>(i);
      if (offsets[i] > off) break;
    }
    return -1;
  }
  bool has(long off) const { return find(off) >= 0; }
};

struct IdxRec {
  std::string lemma;
  uint32_t offsets = 0, count = 0;  // the senses' offsets: a range of IdxTable::offsets
  long line = 0;
};

// The entries of one index file, in file order; sorted by lemma for lookups
// when the file itself was not. The sense index names lemmas in nearly the
// same order, so a lookup tries the entries after the last one found first.
struct IdxTable {
  std::vector<IdxRec> recs;
  std::vector<int32_t> offsets;
  std::vector<uint8_t> keyed;  // per offset: a sense key names this sense
  bool sorted = true;
  std::size_t hint = 0;
  IdxRec* find(const std::string& lemma) {
    for (std::size_t i = hint; i < recs.size() && i < hint + 2; ++i)
      if (recs[i].lemma == lemma) return &recs[hint = i];
    auto it = std::lower_bound(recs.begin(), recs.end(), lemma,
                               [](const IdxRec& r, const std::string& l) { return r.lemma < l; });
    if (it == recs.end() || it->lemma != lemma) return nullptr;
    hint = static_cast<std::size_t>(it - recs.begin());
    return &*it;
  }
};

struct Checker {
  std::string dir;
  std::FILE* out = nullptr;
  long problems = 0;
  int name_count = 0;
  std::array<SynTable, 5> syn;  // by part of speech
  std::array<IdxTable, 5> idx;
  long senses = 0;
  lexora::format::DataLine scratch;  // the line being checked, its arrays kept from line to line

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

  // Calls line(file, reader) for each line of the database file `name`, then
  // reports a read that failed; false when the file could not be opened.
  template <typename Fn>
  bool each_line(const std::string& name, bool needed, Fn&& line) {
    Reader rd = open(name, needed);
    if (!rd) return false;
    const std::string file = path(name);
    while (rd->next()) line(file, *rd);
    finish(file, *rd);
    return true;
  }

  // The keys of a sorted file read so far.
  struct KeyOrder {
    std::string prev;
    bool first = true;
  };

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
  bool sorted_key(const std::string& file, const LineReader& r, KeyOrder& order);
};

std::string off8(long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08ld", v);
  return buf;
}

void Checker::data_file(int pos) {
  const std::string name = std::string(partnames[pos]) + ".dat";
  bool header = true;
  bool names = false;
  const bool opened = each_line(name, true, [&](const std::string& file, const LineReader& r) {
    if (pos == NOUN && r.start < static_cast<long>(fmt::kNoticeBytes)) {
      if (r.start + static_cast<long>(r.length) > static_cast<long>(fmt::kNoticeBytes)) {
        problem(file, r.lineno, "the notice does not end at byte 1738 on a line boundary");
      } else if (r.line.empty() || r.line[0] != ' ') {
        problem(file, r.lineno, "notice line does not begin with a blank");
      }
      return;
    }
    if (pos == NOUN && header) {
      names = true;
      header = false;
    }
    if (names) {
      if (!r.line.empty() && r.line[0] == '0') {
        names = false;
      } else {
        if (r.length > kMaxNameLine + 1)
          problem(file, r.lineno, "lexicographer file name line too long");
        if (++name_count > kMaxNames)
          problem(file, r.lineno,
                  "more than " + std::to_string(kMaxNames) + " lexicographer file names");
        return;
      }
    }
    if (header && !r.line.empty() && r.line[0] == ' ') return;  // notice
    header = false;
    data_line(pos, file, r);
  });
  if (!opened) return;
  syn[static_cast<std::size_t>(pos)].index();
  if (pos == NOUN && name_count == 0)
    problem(path(name), 0, "no lexicographer file names after the notice");
}

void Checker::data_line(int pos, const std::string& file, const LineReader& r) {
  long ln = r.lineno;
  if (!r.newline) problem(file, ln, "last line without a newline");
  if (r.length > fmt::kDataLineMax) {
    problem(file, ln,
            "data line of " + std::to_string(r.length) + " bytes, longer than " +
                std::to_string(fmt::kDataLineMax));
    return;
  }
  lexora::format::DataLine& d = scratch;
  if (lexora::format::Status st = d.DecodeFrom(r.line); !st.ok()) {
    problem(file, ln, st.message());
    return;
  }
  if (d.offset != r.start) {
    problem(file, ln,
            "offset field '" + r.line.substr(0, fmt::kOffsetDigits) +
                "' is not the line's position " + off8(r.start));
    return;
  }
  if (d.lexfile >= (name_count > 0 ? name_count : 45)) {
    problem(file, ln, "bad lexicographer file number '" + std::to_string(d.lexfile) + "'");
    return;
  }
  if (d.pos() != pos) {
    problem(file, ln, std::string("synset type '") + d.letter + "' does not belong in " + file);
    return;
  }
  SynTable& tab = syn[static_cast<std::size_t>(pos)];
  SynRec s;
  s.offset = static_cast<int32_t>(d.offset);
  s.line = static_cast<int32_t>(ln);
  s.letter = d.letter;
  s.fnum = static_cast<uint8_t>(d.lexfile);
  tab.first_words.push_back(std::string(d.words.front().text) + adjclass[d.words.front().marker]);
  s.words = static_cast<uint32_t>(tab.lexids.size());
  s.nwords = static_cast<uint16_t>(d.words.size());
  for (const auto& w : d.words) {
    tab.add_lemma(lexora::format::LemmaOf(w.text));
    tab.lexids.push_back(static_cast<uint8_t>(w.lexid));
    tab.indexed.push_back(0);
  }
  s.ptrs = static_cast<uint32_t>(tab.ptrs.size());
  s.nptrs = static_cast<uint16_t>(d.pointers.size());
  for (const auto& p : d.pointers) {
    PtrRec rec;
    rec.off = static_cast<int32_t>(p.offset);
    rec.type = static_cast<uint8_t>(p.type);
    rec.letter = p.letter;
    rec.pos = static_cast<uint8_t>(lexora::format::pos_of_letter(p.letter));
    rec.from = static_cast<uint8_t>(p.from);
    rec.to = static_cast<uint8_t>(p.to);
    tab.ptrs.push_back(rec);
  }
  s.frames = static_cast<uint32_t>(tab.frame_words.size());
  s.nframes = static_cast<uint16_t>(d.frames.size());
  for (const auto& f : d.frames) tab.frame_words.push_back(f.word);
  tab.offsets.push_back(s.offset);
  tab.recs.push_back(std::move(s));
}

void Checker::pointers() {
  for (int pos = NOUN; pos <= ADV; ++pos) {
    std::string file = path(std::string(partnames[pos]) + ".dat");
    SynTable& tab = syn[static_cast<std::size_t>(pos)];
    for (const SynRec& s : tab.recs) {
      bool to_head = false;
      for (uint32_t k = s.ptrs; k < s.ptrs + s.nptrs; ++k) {
        PtrRec& p = tab.ptrs[k];
        std::string what =
            std::string("pointer '") + ptrtyp[p.type] + "' to " + off8(p.off) + " " + p.letter;
        const SynTable& ttab = syn[p.pos];
        p.target = ttab.find(p.off);
        if (p.target < 0) {
          problem(file, s.line,
                  what + ": not the start of a synset line in " + partnames[p.pos] + ".dat");
          continue;
        }
        const SynRec& t = ttab.recs[static_cast<std::size_t>(p.target)];
        if (t.letter != p.letter) {
          problem(file, s.line,
                  what + ": the synset there has type '" + std::string(1, t.letter) + "'");
          continue;
        }
        if (p.to > t.nwords) problem(file, s.line, what + ": target word beyond its word count");
        if (s.letter == 's' && p.type == PTR_SIMILAR && t.letter == 'a') to_head = true;
        int inv = inverse_type(p.type);
        if (inv == 0) continue;
        // The inverse is among the target's own pointers: a short list.
        bool back = false;
        for (uint32_t j = t.ptrs; j < t.ptrs + t.nptrs && !back; ++j) {
          const PtrRec& q = ttab.ptrs[j];
          back = q.type == inv && q.off == s.offset && q.pos == pos && q.from == p.to &&
                 q.to == p.from;
        }
        if (!back)
          problem(file, s.line,
                  what + ": the inverse pointer '" + ptrtyp[inv] + "' is missing there");
      }
      if (s.letter == 's' && !to_head)
        problem(file, s.line, "satellite without a similar pointer to a head synset");
    }
  }
}

// Hypernym chains must end. Pointers of both directions count: a hyponym
// pointer from A to B makes A a hypernym of B. Runs on the targets resolved
// by pointers().
void Checker::hypernym_cycles() {
  for (int pos : {static_cast<int>(NOUN), static_cast<int>(VERB)}) {
    const SynTable& tab = syn[static_cast<std::size_t>(pos)];
    const std::size_t n = tab.size();
    // The hypernyms of each synset as ranges of one array (counted, then filled).
    std::vector<uint32_t> start(n + 1, 0);
    auto edges = [&](auto&& add) {
      for (std::size_t i = 0; i < n; ++i) {
        const SynRec& s = tab.recs[i];
        for (uint32_t k = s.ptrs; k < s.ptrs + s.nptrs; ++k) {
          const PtrRec& p = tab.ptrs[k];
          if (p.pos != pos || p.target < 0) continue;
          if (p.type == PTR_HYPERNYM) add(i, static_cast<std::size_t>(p.target));
          if (p.type == PTR_HYPONYM) add(static_cast<std::size_t>(p.target), i);
        }
      }
    };
    edges([&](std::size_t from, std::size_t) { ++start[from + 1]; });
    for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<uint32_t> up(start[n]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    edges([&](std::size_t from, std::size_t to) { up[fill[from]++] = static_cast<uint32_t>(to); });
    for (std::size_t i = 0; i < n; ++i) {
      std::sort(up.begin() + start[i], up.begin() + start[i + 1]);  // duplicates side by side
    }
    std::vector<uint8_t> state(n, 0);  // 0 new, 1 on the path, 2 done
    const std::string file = path(std::string(partnames[pos]) + ".dat");
    std::vector<std::pair<uint32_t, uint32_t>> stack;
    for (std::size_t root = 0; root < n; ++root) {
      if (state[root] != 0) continue;
      stack.assign(1, {static_cast<uint32_t>(root), start[root]});
      state[root] = 1;
      while (!stack.empty()) {
        auto [node, next] = stack.back();
        if (next == start[node + 1]) {
          state[node] = 2;
          stack.pop_back();
          continue;
        }
        ++stack.back().second;
        const uint32_t t = up[next];
        if (next > start[node] && up[next - 1] == t) continue;  // a duplicate edge
        if (state[t] == 0) {
          state[t] = 1;
          stack.emplace_back(t, start[t]);
        } else if (state[t] == 1) {
          problem(file, tab.recs[node].line,
                  "hypernym cycle through the synset at " + off8(tab.recs[t].offset));
        }
      }
    }
  }
}

// Checks the order of a sorted file's keys; false for a notice line (one
// beginning with a blank) at the head of the file, which has no key.
bool Checker::sorted_key(const std::string& file, const LineReader& r, KeyOrder& order) {
  if (order.first && !r.line.empty() && r.line[0] == ' ') return false;
  std::string key = r.line.substr(0, r.line.find(' '));
  if (key.size() > kMaxKey)
    problem(file, r.lineno, "key longer than " + std::to_string(kMaxKey) + " characters");
  if (!order.first && !(order.prev < key))
    problem(file, r.lineno, "'" + key + "' out of order (not after '" + order.prev + "')");
  order.prev = key;
  order.first = false;
  return true;
}

void Checker::index_file(int pos) {
  const std::string name = std::string(partnames[pos]) + ".idx";
  const std::string file = path(name);
  bool notice = true;
  KeyOrder order;
  const bool opened = each_line(name, true, [&](const std::string&, const LineReader& r) {
    if (notice && !r.line.empty() && r.line[0] == ' ') return;
    notice = false;
    if (!r.newline) problem(file, r.lineno, "last line without a newline");
    if (r.length > fmt::kIndexLineMax) {
      problem(file, r.lineno,
              "index line of " + std::to_string(r.length) + " bytes, longer than " +
                  std::to_string(fmt::kIndexLineMax));
      return;
    }
    if (!sorted_key(file, r, order)) return;
    index_line(pos, file, r);
  });
  if (!opened) return;
  IdxTable& it = idx[static_cast<std::size_t>(pos)];
  if (!it.sorted)
    std::stable_sort(it.recs.begin(), it.recs.end(),
                     [](const IdxRec& a, const IdxRec& b) { return a.lemma < b.lemma; });
  // Every word of every synset must be reachable through the index.
  const SynTable& tab = syn[static_cast<std::size_t>(pos)];
  for (const SynRec& s : tab.recs)
    for (uint32_t w = s.words; w < s.words + s.nwords; ++w)
      if (!tab.indexed[w])
        problem(path(std::string(partnames[pos]) + ".dat"), s.line,
                "word '" + std::string(tab.lemma(w)) + "' of the synset at " + off8(s.offset) +
                    " is missing from " + file);
}

void Checker::index_line(int pos, const std::string& file, const LineReader& r) {
  long ln = r.lineno;
  lexora::format::IndexLine line;
  if (lexora::format::Status st = line.DecodeFrom(r.line); !st.ok()) {
    problem(file, ln, st.message());
    return;
  }
  const std::string lemma(line.lemma);
  if (line.pos != partchars[pos]) {
    problem(file, ln, std::string("part of speech '") + line.pos + "' does not belong in " + file);
    return;
  }
  bool listed[MAXSEARCH + 1] = {};
  for (int type : line.pointer_types) listed[type] = true;
  // sense_count is a polysemy count: the format does not tie it to the offsets.
  bool carried[MAXSEARCH + 1] = {};
  IdxTable& it = idx[static_cast<std::size_t>(pos)];
  IdxRec rec;
  rec.line = ln;
  rec.lemma = lemma;
  rec.offsets = static_cast<uint32_t>(it.offsets.size());
  rec.count = static_cast<uint32_t>(line.offsets.size());
  SynTable& tab = syn[static_cast<std::size_t>(pos)];
  bool resolved = true;
  for (int64_t off : line.offsets) {
    it.offsets.push_back(static_cast<int32_t>(off));
    it.keyed.push_back(0);
    const int32_t at = tab.find(static_cast<long>(off));
    if (at < 0) {
      resolved = false;
      problem(file, ln,
              "offset " + off8(static_cast<long>(off)) + " of '" + lemma +
                  "' is not the start of a synset line in " + partnames[pos] + ".dat");
      continue;
    }
    const SynRec& s = tab.recs[static_cast<std::size_t>(at)];
    // Every word of the synset that lowers to the lemma is this sense
    // ("Kairnmeft" and "kairnmeft" alike).
    bool held = false;
    for (uint32_t w = s.words; w < s.words + s.nwords; ++w) {
      if (tab.lemma(w) != lemma) continue;
      held = true;
      tab.indexed[w] = 1;
      const int word = static_cast<int>(w - s.words) + 1;
      for (uint32_t k = s.ptrs; k < s.ptrs + s.nptrs; ++k) {
        const PtrRec& p = tab.ptrs[k];
        if (p.from == 0 || p.from == word) carried[p.type] = true;
      }
      for (uint32_t k = s.frames; k < s.frames + s.nframes; ++k)
        if (tab.frame_words[k] == 0 || tab.frame_words[k] == word) carried[SEARCH_FRAMES] = true;
    }
    if (!held)
      problem(file, ln,
              "the synset at " + off8(static_cast<long>(off)) + " does not hold '" + lemma + "'");
  }
  for (int type = 1; resolved && type < MAXSEARCH; ++type) {
    if (carried[type] && !listed[type])
      problem(file, ln,
              std::string("'") + lemma + "' does not list the pointer symbol '" + ptrtyp[type] +
                  "' that one of its senses carries");
    if (listed[type] && !carried[type])
      problem(file, ln,
              std::string("'") + lemma + "' lists the pointer symbol '" + ptrtyp[type] +
                  "' that none of its senses carries");
  }
  senses += static_cast<long>(line.offsets.size());
  if (!it.recs.empty() && !(it.recs.back().lemma < lemma)) it.sorted = false;
  it.recs.push_back(std::move(rec));
}

void Checker::sense_index() {
  const std::string name = "sense.idx";
  KeyOrder order;
  const bool opened = each_line(name, false, [&](const std::string& file, const LineReader& r) {
    const long ln = r.lineno;
    if (!r.newline) problem(file, ln, "last line without a newline");
    if (r.length > fmt::kIndexLineMax) {
      problem(file, ln, "line longer than " + std::to_string(fmt::kIndexLineMax) + " bytes");
      return;
    }
    if (!sorted_key(file, r, order)) return;
    lexora::format::SenseIndexLine line;
    if (lexora::format::Status st = line.DecodeFrom(r.line); !st.ok()) {
      problem(file, ln, st.message());
      return;
    }
    const std::string lemma(line.lemma);
    const std::string off_text = off8(static_cast<long>(line.offset));
    const long off = static_cast<long>(line.offset);
    int pos = line.sstype == SATELLITE ? ADJ : line.sstype;
    IdxTable& itab = idx[static_cast<std::size_t>(pos)];
    IdxRec* e = itab.find(lemma);
    if (e == nullptr) {
      problem(file, ln, "'" + lemma + "' is not in " + partnames[pos] + ".idx");
    } else {
      auto first = itab.offsets.begin() + e->offsets, last = first + e->count;
      auto at = std::find(first, last, off);
      if (at == last) {
        problem(file, ln,
                "offset " + off_text + " is not a sense of '" + lemma + "' in " + partnames[pos] +
                    ".idx");
      } else {
        long number = at - first + 1;
        if (number != line.sense)
          problem(file, ln,
                  "sense number " + std::to_string(line.sense) +
                      " but the index lists it as sense " + std::to_string(number));
        itab.keyed[static_cast<std::size_t>(at - itab.offsets.begin())] = 1;
      }
    }
    const SynTable& tab = syn[static_cast<std::size_t>(pos)];
    const int32_t at = tab.find(off);
    if (at < 0) {
      problem(file, ln,
              "offset " + off_text + " is not the start of a synset line in " + partnames[pos] +
                  ".dat");
      return;
    }
    const SynRec& s = tab.recs[static_cast<std::size_t>(at)];
    bool found = false;
    for (uint32_t w = s.words; w < s.words + s.nwords; ++w)
      if (tab.lemma(w) == lemma && tab.lexids[w] == line.lexid) found = true;
    char id[16];
    std::snprintf(id, sizeof id, "%02d", line.lexid);
    if (!found)
      problem(file, ln,
              "the synset at " + off_text + " holds no '" + lemma + "' with lexical id " + id);
    if (s.fnum != line.lexfile)
      problem(file, ln,
              "lexicographer file " + std::to_string(line.lexfile) + " differs from the synset's");
    if ((line.sstype == SATELLITE) != (s.letter == 's'))
      problem(file, ln, "synset type differs from the synset's");
    if (line.sstype == SATELLITE) {
      std::string head_word;
      int head_id = -1;
      for (uint32_t k = s.ptrs; k < s.ptrs + s.nptrs; ++k) {
        const PtrRec& p = tab.ptrs[k];
        if (p.type != PTR_SIMILAR || p.target < 0) continue;
        const SynRec& h = syn[ADJ].recs[static_cast<std::size_t>(p.target)];
        if (h.letter != 'a') continue;
        head_word = syn[ADJ].first_words[static_cast<std::size_t>(p.target)];
        head_id = syn[ADJ].lexids[h.words];
        break;
      }
      if (line.head_word != head_word || line.head_id != head_id) {
        char want[16];
        std::snprintf(want, sizeof want, "%02d", head_id < 0 ? 0 : head_id);
        std::snprintf(id, sizeof id, "%02d", line.head_id);
        problem(file, ln,
                "head '" + std::string(line.head_word) + ":" + id +
                    "' differs from the head synset's first word '" + head_word + ":" +
                    (head_id < 0 ? "" : want) + "'");
      }
    }
  });
  if (!opened) return;
  for (int pos = NOUN; pos <= ADV; ++pos) {
    std::vector<std::pair<long, std::string>> missing;
    const IdxTable& itab = idx[static_cast<std::size_t>(pos)];
    for (const IdxRec& rec : itab.recs)
      for (uint32_t k = 0; k < rec.count; ++k)
        if (!itab.keyed[rec.offsets + k])
          missing.emplace_back(rec.line, rec.lemma + " sense " + std::to_string(k + 1));
    std::sort(missing.begin(), missing.end());
    for (const auto& [line, what] : missing)
      problem(path(std::string(partnames[pos]) + ".idx"), line,
              "no sense key in sense.idx for " + what);
  }
}

void Checker::exc_file(int pos) {
  KeyOrder order;
  each_line(std::string(partnames[pos]) + ".exc", true,
            [&](const std::string& file, const LineReader& r) {
              if (!r.newline) problem(file, r.lineno, "last line without a newline");
              if (!sorted_key(file, r, order)) return;
              lexora::format::ExceptionLine line;
              if (lexora::format::Status st = line.DecodeFrom(r.line); !st.ok())
                problem(file, r.lineno, st.message());
            });
}

void Checker::cousin_tops() {
  long pairs = 0;
  each_line("cousin.tps", true, [&](const std::string& file, const LineReader& r) {
    lexora::format::CousinTopsLine line;
    if (lexora::format::Status st = line.DecodeFrom(r.line); !st.ok()) {
      problem(file, r.lineno, st.message());
      return;
    }
    for (int64_t o : {line.first, line.second})
      if (!syn[NOUN].has(static_cast<long>(o)))
        problem(file, r.lineno, "offset " + off8(static_cast<long>(o)) + " is not a noun synset");
    if (++pairs == static_cast<long>(fmt::kCousinTopsMax) + 1)
      problem(file, r.lineno, "more than " + std::to_string(fmt::kCousinTopsMax) + " pairs");
  });
}

void Checker::cousin_exc() {
  KeyOrder order;
  each_line("cousin.exc", true, [&](const std::string& file, const LineReader& r) {
    const long ln = r.lineno;
    if (!r.newline) problem(file, ln, "last line without a newline");
    if (!sorted_key(file, r, order)) return;
    lexora::format::CousinExcLine line;
    if (lexora::format::Status st = line.DecodeFrom(r.line); !st.ok()) {
      problem(file, ln, st.message());
      return;
    }
    if (!syn[NOUN].has(static_cast<long>(line.key)))
      problem(file, ln, "offset " + off8(static_cast<long>(line.key)) + " is not a noun synset");
    for (int64_t o : line.others)
      if (!syn[NOUN].has(static_cast<long>(o)))
        problem(file, ln, "offset " + off8(static_cast<long>(o)) + " is not a noun synset");
  });
}

}  // namespace

long check_database(const std::string& dir, std::FILE* out) {
  // A directory that cannot be read is one line, not one per file.
  struct stat st {};
  int err = ::stat(dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (err != 0) {
    std::fprintf(out, "%s: cannot read: %s\n", dir.c_str(), std::strerror(err));
    return 1;
  }
  Checker c;
  c.dir = dir;
  c.out = out;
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
    lemmas += static_cast<long>(c.idx[static_cast<std::size_t>(pos)].recs.size());
  }
  if (c.problems == 0)
    std::fprintf(out, "lxdb check: %s is clean (%ld synsets, %ld index entries, %ld senses)\n",
                 dir.c_str(), synsets, lemmas, c.senses);
  else
    std::fprintf(out, "lxdb check: %ld problem%s in %s\n", c.problems, c.problems == 1 ? "" : "s",
                 dir.c_str());
  return c.problems;
}

}  // namespace lxdb
