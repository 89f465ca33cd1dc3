// Database writer: data lines with byte offsets, sorted index files, the
// sense index, exception lists and the cousin files.
#include "writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "lexora/globals.h"
#include "lexora/lines.h"
#include "lexora/types.h"
#include "publish.h"

namespace lxdb {

namespace {

// Turns a lexicon in memory into the bytes of the database files and hands them over for
// publishing. write_database drives the steps in a fixed order: the lexicon gets its missing
// pointers and lexical ids, every synset gets a byte offset, the index is grouped and sorted, and
// render then encodes the lines. Offsets live in the synsets themselves, so data lines, index
// lines, the sense index and the cousin files all read the same numbers. Problems collect in the
// Diagnostics object, and nothing is published once it holds an error.
constexpr int kLexfileCount = 45;

const char* const kNoticeLines[] = {
    "  Lexora lexical database of English, release 1.5",
    "  ",
    "  Copyright (c) the Lexora project contributors.  All rights reserved.",
    "  ",
    "  Permission to use, copy, modify and distribute this database and its",
    "  programs for any purpose and without fee or royalty is hereby granted,",
    "  provided that this notice appears on all copies, in whole or in part,",
    "  of the database and of any program or document that contains it.",
    "  ",
    "  THE DATABASE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS",
    "  OR IMPLIED, INCLUDING THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A",
    "  PARTICULAR PURPOSE AND NON-INFRINGEMENT.  THE CONTRIBUTORS ARE NOT",
    "  LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY ARISING FROM THE USE OF",
    "  THE DATABASE OR OF THE PROGRAMS.",
    "  ",
    "  The words, glosses and relations of this database were written for the",
    "  Lexora project; the file formats are described with its programs.",
    "  ",
};

// Each line gets its newline here. The length of the result is also the offset of the first synset
// in the verb, adjective and adverb data files, so editing the notice moves all their offsets.
std::string short_notice() {
  std::string s;
  for (const char* l : kNoticeLines) {
    s += l;
    s += '\n';
  }
  return s;
}

// The format must consume exactly one int. Output beyond 31 characters would be cut off by
// snprintf.
std::string fmtnum(const char* f, int v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// One word of one synset, held as two numbers: an index into lex.synsets and an index into that
// synset's words. Pointers and frames count words from 1 instead, with 0 for the whole synset, so
// comparisons with them add 1 to `word`.
struct Sense {
  int synset = 0;
  int word = 0;  // 0-based
};

// A lemma within one part of speech. After lay_out_index the place of a sense in `senses`, plus
// one, is its sense number.
struct IndexEntry {
  std::string lemma;
  std::vector<Sense> senses;
};

// Everything the writer lays out, per part of speech.
struct Layout {
  // The arrays are indexed directly by the part of speech number, NOUN to ADV.
  std::array<std::vector<int>, 5> order;  // synset numbers in data file order
  std::array<long, 5> start{};            // offset of the first synset line
  std::array<std::vector<IndexEntry>, 5> index;
};

// Called twice for each synset: lay_out_data needs only the length, when targets further on have
// no offset yet, and render needs the final text. Both calls must give the same length, or every
// later offset in the file would be wrong.
std::string data_line(const Lexicon& lex, const Synset& s) {
  lexora::format::DataLine d;
  d.offset = s.offset;
  d.lexfile = s.fnum;
  d.letter = synset_letter(s);
  d.words.reserve(s.words.size());
  // A negative id means none was assigned yet; it is encoded as 0 so that no minus sign can reach
  // the line.
  for (const Word& w : s.words) d.words.push_back({w.text, w.marker, w.lexid < 0 ? 0 : w.lexid});
  d.pointers.reserve(s.ptrs.size());
  for (const Pointer& p : s.ptrs) {
    const Synset& t = lex.synsets[static_cast<std::size_t>(p.target)];
    d.pointers.push_back({p.type, t.offset, synset_letter(t), p.from, p.to});
  }
  for (const Frame& f : s.frames) d.frames.push_back({f.frame, f.word});
  d.gloss = s.gloss;
  std::string line;
  line.reserve(128);
  d.EncodeTo(&line);
  return line;
}

// One line for each lexicographer file, its name and its number. The block follows the notice in
// the noun data file only, so its size counts towards the noun offsets.
std::string names_block() {
  std::string s;
  for (int i = 0; i < kLexfileCount; ++i) {
    s += lexfiles[i];
    s += ' ';
    s += fmtnum("%d", i);
    s += '\n';
  }
  return s;
}

// Synsets keep the order of the lexicon within their part of speech. Each offset is the sum of the
// header size and the lengths of the lines before it: after a header of 1000 bytes, lines of 120
// and 80 bytes put the first three synsets at 1000, 1120 and 1200.
void lay_out_data(Lexicon& lex, Layout& lay, Diagnostics& diag) {
  for (std::size_t i = 0; i < lex.synsets.size(); ++i)
    lay.order[static_cast<std::size_t>(lex.synsets[i].pos)].push_back(static_cast<int>(i));
  for (int pos = NOUN; pos <= ADV; ++pos) {
    // This must be the size of exactly the header that render puts in front of the data lines; a
    // change to one needs the same change to the other.
    long off = pos == NOUN ? static_cast<long>(noun_notice().size() + names_block().size())
                           : static_cast<long>(short_notice().size());
    lay.start[static_cast<std::size_t>(pos)] = off;
    // Every numeric field has a fixed width, so a line's length does not
    // depend on the offsets it carries: one pass gives every offset.
    for (int n : lay.order[static_cast<std::size_t>(pos)]) {
      Synset& s = lex.synsets[static_cast<std::size_t>(n)];
      s.offset = off;
      std::size_t len = data_line(lex, s).size();
      if (len > fmt::kDataLineMax)
        diag.error(s.loc, "data line of '" + s.id + "' is " + std::to_string(len) +
                              " bytes, longer than " + std::to_string(fmt::kDataLineMax));
      off += static_cast<long>(len);
    }
    // Here `off` is one past the last byte of the file, hence the + 1: a file whose last byte sits
    // at kOffsetMax still passes.
    if (off > fmt::kOffsetMax + 1)
      diag.error(Loc{}, std::string(partnames[pos]) + ".dat grows past 8-digit offsets");
  }
}

// Groups the words of each part of speech by lemma, puts the senses of each lemma in rank order
// and then sorts the lemmas. It needs lay.order, so lay_out_data must have run.
void lay_out_index(const Lexicon& lex, Layout& lay) {
  for (int pos = NOUN; pos <= ADV; ++pos) {
    // Maps a lemma to its position in `entries`, not to its address, since the vector moves its
    // elements as it grows. The positions hold only until the final sort by lemma.
    std::unordered_map<std::string, std::size_t> at;
    auto& entries = lay.index[static_cast<std::size_t>(pos)];
    for (int n : lay.order[static_cast<std::size_t>(pos)]) {
      const Synset& s = lex.synsets[static_cast<std::size_t>(n)];
      for (std::size_t w = 0; w < s.words.size(); ++w) {
        auto [it, fresh] = at.emplace(s.words[w].lemma, entries.size());
        if (fresh) entries.push_back(IndexEntry{s.words[w].lemma, {}});
        entries[it->second].senses.push_back(Sense{n, static_cast<int>(w)});
      }
    }
    for (IndexEntry& e : entries)
      std::stable_sort(e.senses.begin(), e.senses.end(), [&](const Sense& a, const Sense& b) {
        auto rank = [&](const Sense& x) {
          int r = lex.synsets[static_cast<std::size_t>(x.synset)]
                      .words[static_cast<std::size_t>(x.word)]
                      .rank;
          // Rank 0 stands for no rank given and sorts after the ranked senses. The sort is stable,
          // so unranked senses stay in data file order: ranks 0, 2, 0, 1 come out as 1, 2, 0, 0.
          return r == 0 ? 1 << 30 : r;
        };
        return rank(a) < rank(b);
      });
    // Strings compare byte by byte here, independent of any locale.
    std::sort(entries.begin(), entries.end(),
              [](const IndexEntry& a, const IndexEntry& b) { return a.lemma < b.lemma; });
  }
}

// Relies on the senses being sorted by rank already: equal ranks are then neighbours, and
// comparing each with the one before finds them. Unranked senses may repeat freely.
void check_ranks(const Lexicon& lex, const Layout& lay, Diagnostics& diag) {
  for (int pos = NOUN; pos <= ADV; ++pos)
    for (const IndexEntry& e : lay.index[static_cast<std::size_t>(pos)]) {
      int last = 0;
      for (const Sense& s : e.senses) {
        const Synset& syn = lex.synsets[static_cast<std::size_t>(s.synset)];
        int r = syn.words[static_cast<std::size_t>(s.word)].rank;
        if (r != 0 && r == last)
          diag.error(syn.loc, "sense rank [" + std::to_string(r) + "] given twice to the " +
                                  partnames[pos] + " '" + e.lemma + "'");
        last = r;
      }
    }
}

// Gathers over all senses of the lemma which pointer types occur, so a type is listed once however
// many senses have it. A pointer or frame counts when it belongs to the whole synset or to this
// very word; one that starts from another word of the synset is left out.
std::string index_line(const Lexicon& lex, int pos, const IndexEntry& e) {
  bool used[MAXSEARCH] = {};
  for (const Sense& sn : e.senses) {
    const Synset& s = lex.synsets[static_cast<std::size_t>(sn.synset)];
    for (const Pointer& p : s.ptrs)
      if (p.from == 0 || p.from == sn.word + 1) used[p.type] = true;
    for (const Frame& f : s.frames)
      if (f.word == 0 || f.word == sn.word + 1) used[SEARCH_FRAMES] = true;
  }
  lexora::format::IndexLine line;
  line.lemma = e.lemma;
  line.pos = partchars[pos];
  line.sense_count = static_cast<int>(e.senses.size());
  for (int t = 1; t < MAXSEARCH; ++t)
    if (used[t]) line.pointer_types.push_back(t);
  // Offsets go out in sense order, so the first one belongs to sense 1.
  for (const Sense& sn : e.senses)
    line.offsets.push_back(lex.synsets[static_cast<std::size_t>(sn.synset)].offset);
  std::string text;
  line.EncodeTo(&text);
  return text;
}

// `sense` counts from 1. For a satellite the lexical id of the head's first word goes in as well,
// which requires `head` to be a valid synset number.
lexora::format::SenseIndexLine sense_line(const Lexicon& lex, const Synset& s, const Word& w,
                                          std::size_t sense) {
  lexora::format::SenseIndexLine l;
  l.lemma = w.lemma;
  l.sstype = s.satellite ? SATELLITE : s.pos;
  l.lexfile = s.fnum;
  l.lexid = w.lexid;
  if (s.satellite) {
    // head_word, which keeps the marker, is set by the caller.
    l.head_id = lex.synsets[static_cast<std::size_t>(s.head)].words.front().lexid;
  }
  l.offset = s.offset;
  l.sense = static_cast<int>(sense);
  return l;
}

// Holds the whole database in memory, so that an error found in the last file still prevents the
// first from being published.
struct Files {
  std::map<std::string, std::string> content;  // file name -> bytes
};

// Builds every file from the finished layout. Limits that show only in encoded text, such as the
// length of an index line, are checked here, which is why the caller must look at `diag` again
// afterwards.
void render(const Lexicon& lex, const Layout& lay, Files& files, Diagnostics& diag) {
  std::vector<std::pair<std::string, std::string>> senses;  // key, whole line
  for (int pos = NOUN; pos <= ADV; ++pos) {
    // References into a std::map stay valid when other entries are added, so `dat`, `idx` and `ex`
    // can be held while further files are created.
    std::string& dat = files.content[std::string(partnames[pos]) + ".dat"];
    dat = pos == NOUN ? noun_notice() + names_block() : short_notice();
    for (int n : lay.order[static_cast<std::size_t>(pos)])
      dat += data_line(lex, lex.synsets[static_cast<std::size_t>(n)]);

    std::string& idx = files.content[std::string(partnames[pos]) + ".idx"];
    idx = short_notice();
    for (const IndexEntry& e : lay.index[static_cast<std::size_t>(pos)]) {
      std::string line = index_line(lex, pos, e);
      if (line.size() > fmt::kIndexLineMax)
        diag.error(lex.synsets[static_cast<std::size_t>(e.senses.front().synset)].loc,
                   std::string("index line of the ") + partnames[pos] + " '" + e.lemma + "' is " +
                       std::to_string(line.size()) + " bytes, longer than " +
                       std::to_string(fmt::kIndexLineMax));
      idx += line;
      for (std::size_t k = 0; k < e.senses.size(); ++k) {
        const Synset& s = lex.synsets[static_cast<std::size_t>(e.senses[k].synset)];
        const Word& w = s.words[static_cast<std::size_t>(e.senses[k].word)];
        lexora::format::SenseIndexLine line = sense_line(lex, s, w, k + 1);
        std::string head;  // the head word as the data file writes it, marker kept
        if (s.satellite) {
          const Word& hw = lex.synsets[static_cast<std::size_t>(s.head)].words.front();
          head = hw.text + adjclass[hw.marker];
          line.head_word = head;
        }
        std::string text;
        line.EncodeTo(&text);
        // The key is kept beside the line because sorting and the duplicate check go by key. The
        // list spans all four parts of speech and is sorted once, after the loop.
        senses.emplace_back(line.Key(), std::move(text));
      }
    }

    // A copy, since the lexicon is const here. Sorting brings repeated inflected forms together,
    // so the check against the previous element finds them.
    auto exc = lex.exceptions[static_cast<std::size_t>(pos)];
    std::sort(exc.begin(), exc.end(),
              [](const Exception& a, const Exception& b) { return a.inflected < b.inflected; });
    std::string& ex = files.content[std::string(partnames[pos]) + ".exc"];
    for (std::size_t i = 0; i < exc.size(); ++i) {
      if (i > 0 && exc[i].inflected == exc[i - 1].inflected) {
        diag.error(exc[i].loc, "inflected form '" + exc[i].inflected + "' listed twice");
        continue;
      }
      lexora::format::ExceptionLine line;
      line.inflected = exc[i].inflected;
      line.bases.assign(exc[i].bases.begin(), exc[i].bases.end());
      line.EncodeTo(&ex);
    }
  }
  std::sort(senses.begin(), senses.end());
  std::string& sidx = files.content["sense.idx"];
  for (std::size_t i = 0; i < senses.size(); ++i) {
    if (i > 0 && senses[i].first == senses[i - 1].first) {
      diag.error(Loc{},
                 "sense key '" + senses[i].first + "' given to two senses (clashing lexical ids)");
      continue;
    }
    sidx += senses[i].second;
  }

  std::string& tps = files.content["cousin.tps"];
  for (const SynsetPair& p : lex.cousin_tops)
    lexora::format::CousinTopsLine{lex.synsets[static_cast<std::size_t>(p.first)].offset,
                                   lex.synsets[static_cast<std::size_t>(p.second)].offset}
        .EncodeTo(&tps);

  // Each pair is filed under its smaller offset, so the direction it was written in does not
  // matter: (300, 100) and (100, 300) both give key 100 with 300 listed once. The map also yields
  // the keys in ascending order.
  std::map<long, std::vector<long>> excepted;
  // Holds the place of the first pair seen for a key, because emplace leaves an existing entry
  // alone.
  std::map<long, Loc> where;
  for (const SynsetPair& p : lex.cousin_exc) {
    long a = lex.synsets[static_cast<std::size_t>(p.first)].offset;
    long b = lex.synsets[static_cast<std::size_t>(p.second)].offset;
    if (a > b) std::swap(a, b);
    auto& v = excepted[a];
    if (std::find(v.begin(), v.end(), b) == v.end()) v.push_back(b);
    where.emplace(a, p.loc);
  }
  std::string& cex = files.content["cousin.exc"];
  for (auto& [key, larger] : excepted) {
    std::sort(larger.begin(), larger.end());
    lexora::format::CousinExcLine line{key, {larger.begin(), larger.end()}};
    std::string text;
    line.EncodeTo(&text);
    // The limit covers only what follows the key, so the digits of the leading offset and the one
    // character after them are taken off first.
    if (text.size() - (fmt::kOffsetDigits + 1) > fmt::kCousinExcTailMax)
      diag.error(where[key], "too many pairs excepted with one synset (line over " +
                                 std::to_string(fmt::kCousinExcTailMax) + " characters)");
    cex += text;
  }
}

}  // namespace

std::string noun_notice() {
  std::string s = short_notice();
  // Pad with lines of blanks to exactly the notice size; every line begins
  // with a blank, so the notice never looks like a name or synset line.
  while (s.size() < static_cast<std::size_t>(static_cast<long>(fmt::kNoticeBytes))) {
    // Example: with 73 bytes left, a full line of 72 would leave 1, so this line takes 71 and the
    // next takes the last 2, a blank and a newline.
    std::size_t left = static_cast<std::size_t>(static_cast<long>(fmt::kNoticeBytes)) - s.size();
    std::size_t n = std::min<std::size_t>(left, 72);
    if (left - n == 1) --n;  // never leave room for a bare newline only
    if (n < 2) {             // one byte left: widen the last line instead
      s.insert(s.size() - 1, 1, ' ');
      continue;
    }
    s += std::string(n - 1, ' ');
    s += '\n';
  }
  return s;
}

// Works in passes whose order matters: head pointers are added first so that they get inverses
// too, exact duplicates go next, then inverses are added, and lexical ids come last. The lexicon
// is changed in place, even when errors are reported.
void complete_lexicon(Lexicon& lex, Diagnostics& diag) {
  auto& syns = lex.synsets;
  // A satellite's pointer to its head comes first, unless the source wrote
  // it out in a place of its own.
  for (std::size_t i = 0; i < syns.size(); ++i) {
    if (!syns[i].satellite) continue;
    // The word numbers 0 and 0 make this a pointer from the whole satellite to the whole head.
    const Pointer to_head{PTR_SIMILAR, syns[i].head, 0, 0};
    if (std::find(syns[i].ptrs.begin(), syns[i].ptrs.end(), to_head) == syns[i].ptrs.end())
      syns[i].ptrs.insert(syns[i].ptrs.begin(), to_head);
  }

  // Exact pointer identity: source, type, target, from, to.
  struct PtrKey {
    uint32_t src, target;
    uint16_t type, from, to;
    bool operator==(const PtrKey&) const = default;
  };
  // Only spreads the keys over the buckets; two keys with the same hash are still told apart by
  // operator==.
  struct PtrHash {
    std::size_t operator()(const PtrKey& k) const {
      uint64_t h = (static_cast<uint64_t>(k.src) << 32) | k.target;
      h ^= (static_cast<uint64_t>(k.type) << 16 | k.from) * 0x9e3779b97f4a7c15ULL;
      h ^= static_cast<uint64_t>(k.to) * 0xc2b2ae3d27d4eb4fULL;
      return std::hash<uint64_t>{}(h);
    }
  };
  // Shared by the next two loops: the first records each pointer while dropping repeats, keeping
  // the earliest, and the second uses the set to add an inverse only where it does not exist yet.
  std::unordered_set<PtrKey, PtrHash> have;
  for (std::size_t i = 0; i < syns.size(); ++i) {
    std::vector<Pointer> unique;
    for (const Pointer& p : syns[i].ptrs)
      if (have.insert(PtrKey{static_cast<uint32_t>(i), static_cast<uint32_t>(p.target),
                             static_cast<uint16_t>(p.type), static_cast<uint16_t>(p.from),
                             static_cast<uint16_t>(p.to)})
              .second)
        unique.push_back(p);
    syns[i].ptrs = std::move(unique);
  }
  for (std::size_t i = 0; i < syns.size(); ++i) {
    std::size_t n = syns[i].ptrs.size();  // inverses added to i itself are not revisited
    for (std::size_t k = 0; k < n; ++k) {
      // Copied rather than referenced: when a synset points to itself, the push_back below grows
      // this same vector and would leave a reference dangling.
      Pointer p = syns[i].ptrs[k];
      int inv = inverse_type(p.type);
      if (inv == 0) continue;
      // The word numbers change places along with the synsets: a pointer from word 2 to word 1 of
      // the target comes back as one from word 1 to word 2.
      Pointer back{inv, static_cast<int>(i), p.to, p.from};
      PtrKey bk{static_cast<uint32_t>(p.target), static_cast<uint32_t>(i),
                static_cast<uint16_t>(inv), static_cast<uint16_t>(back.from),
                static_cast<uint16_t>(back.to)};
      if (have.insert(bk).second) syns[static_cast<std::size_t>(p.target)].ptrs.push_back(back);
    }
  }

  // Lexical ids: explicit ones first, then the smallest free id per lemma and
  // lexicographer file, in order of appearance.
  std::unordered_map<std::string, std::vector<bool>> used;  // fnum + lemma -> ids taken
  auto slot = [&](const Synset& s, const Word& w) -> std::vector<bool>& {
    // The blank keeps the parts of the key apart: file 1 with lemma "2x" and file 12 with lemma
    // "x" would otherwise share a slot.
    auto& v = used[std::to_string(s.fnum) + " " + w.lemma];
    if (v.empty()) v.assign(fmt::kLexIdMax + 1, false);
    return v;
  };
  // Explicit ids are all claimed before any are handed out; in a single pass a word without an id
  // could take one that a later word states. They index the vector directly, so they must not
  // exceed kLexIdMax.
  for (Synset& s : syns)
    for (Word& w : s.words) {
      if (w.lexid < 0) continue;
      auto& v = slot(s, w);
      if (v[static_cast<std::size_t>(w.lexid)])
        diag.error(s.loc, "lexical id " + std::to_string(w.lexid) + " of '" + w.lemma +
                              "' already used in this lexicographer file");
      v[static_cast<std::size_t>(w.lexid)] = true;
    }
  for (Synset& s : syns)
    for (Word& w : s.words) {
      if (w.lexid >= 0) continue;
      auto& v = slot(s, w);
      // With ids 0 and 2 taken, the next word gets 1 and the one after it 3. When no id is free,
      // the word keeps its negative id and the error stops write_database.
      int id = 0;
      while (id <= fmt::kLexIdMax && v[static_cast<std::size_t>(id)]) ++id;
      if (id > fmt::kLexIdMax) {
        diag.error(s.loc, "more than " + std::to_string(fmt::kLexIdMax + 1) + " senses of '" +
                              w.lemma + "' in one lexicographer file");
        continue;
      }
      v[static_cast<std::size_t>(id)] = true;
      w.lexid = id;
    }
}

// Walks the hypernym pointers depth first with a stack of its own, so a deep hierarchy cannot
// exhaust the call stack. Each stack entry holds a synset and the index of its next pointer to
// follow. Meeting a synset that is still on the path closes a cycle: with A to B and B to A, the
// walk from A reports at B, naming A.
void check_hypernym_cycles(const Lexicon& lex, Diagnostics& diag) {
  const auto& syns = lex.synsets;
  std::vector<int> state(syns.size(), 0);  // 0 new, 1 on the path, 2 done
  for (std::size_t start = 0; start < syns.size(); ++start) {
    if (state[start] != 0) continue;
    std::vector<std::pair<int, std::size_t>> stack{{static_cast<int>(start), 0}};
    state[start] = 1;
    while (!stack.empty()) {
      // These references point into the stack, so `next` is advanced before emplace_back can move
      // the elements, and neither is used after that.
      auto& [node, next] = stack.back();
      const auto& ptrs = syns[static_cast<std::size_t>(node)].ptrs;
      if (next == ptrs.size()) {
        state[static_cast<std::size_t>(node)] = 2;
        stack.pop_back();
        continue;
      }
      const Pointer& p = ptrs[next++];
      if (p.type != PTR_HYPERNYM) continue;
      int t = p.target;
      if (state[static_cast<std::size_t>(t)] == 1) {
        diag.error(syns[static_cast<std::size_t>(node)].loc,
                   "hypernym cycle through '" + syns[static_cast<std::size_t>(t)].id + "'");
        // Marked done early so that further pointers back to it do not report it again. It stays
        // on the stack, and its remaining pointers are still followed.
        state[static_cast<std::size_t>(t)] = 2;
        continue;
      }
      if (state[static_cast<std::size_t>(t)] == 0) {
        state[static_cast<std::size_t>(t)] = 1;
        stack.emplace_back(t, 0);
      }
    }
  }
}

// The lexicon keeps its added pointers, ids and offsets even when this returns false. Each group
// of steps relies on the one before having raised no error, so `diag` is tested between them, and
// it must be empty on entry for anything to be written.
bool write_database(Lexicon& lex, const std::string& out_dir, Diagnostics& diag) {
  complete_lexicon(lex, diag);
  // After the inverses are in: a cycle written with hyponym pointers shows
  // in the hypernym graph as well.
  if (diag.errors.empty()) check_hypernym_cycles(lex, diag);
  if (!diag.errors.empty()) return false;
  Layout lay;
  lay_out_data(lex, lay, diag);
  lay_out_index(lex, lay);
  check_ranks(lex, lay, diag);
  if (!diag.errors.empty()) return false;
  Files files;
  render(lex, lay, files, diag);
  if (!diag.errors.empty()) return false;
  return publish_database(files.content, out_dir, diag);
}

}  // namespace lxdb
