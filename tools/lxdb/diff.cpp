// Differences between two databases.
//
// Each synset is named by the first sense key of its words (in the version
// of the first database when it is in both), and pointers, cousin pairs and
// the senses of a lemma are written with those names, so that a synset
// moved to another offset changes nothing and one whose words changed is
// still the same synset to the synsets pointing at it.
#include "diff.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "image.h"
#include "lexora/entry.h"
#include "lexora/globals.h"
#include "lexora/types.h"

namespace lxdb {

namespace {

namespace fmt = lexora::format;
using nlohmann::json;

// One database as the comparison holds it. The image is read first, make_keys() then fills `keys`
// in word order and sizes `match`, and match() writes each pair into the `match` tables of both
// sides. The outer arrays are indexed directly by the part of speech constants, and the inner
// vectors run parallel to the records of image.data.
struct Side {
  DatabaseImage image;
  std::array<std::vector<std::vector<std::string>>, 5> keys;  // per synset, its words' sense keys
  std::array<std::vector<long>, 5> match;                     // the other side's synset, or -1
};

// The text keeps the adjective marker, so a marker that changes shows up as a changed word even
// though the sense key is built from LemmaOf() of the bare text.
std::string written(const fmt::DataLine::Word& w) {
  return std::string(w.text) + adjclass[w.marker];
}

// Needs a loaded image. Keys are pushed in word order, so the first key of a synset belongs to its
// first word; name() relies on there being one.
void make_keys(Side& s) {
  for (int pos = NOUN; pos <= ADV; ++pos) {
    const auto& data = s.image.data[static_cast<std::size_t>(pos)];
    auto& keys = s.keys[static_cast<std::size_t>(pos)];
    keys.resize(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
      const fmt::DataLine& d = data[i].line;
      fmt::SenseIndexLine k;
      // Satellites sit in the adjective data with the letter 's' but carry their own type number
      // in the key.
      k.sstype = d.letter == 's' ? SATELLITE : pos;
      k.lexfile = d.lexfile;
      std::string head;
      if (d.letter == 's')
        for (const auto& p : d.pointers) {
          // The first similar-to pointer that leads to an existing adjective supplies the head
          // word and its id. Pointers to other parts of speech, or to offsets with no record, are
          // passed over, and with none left the head stays empty.
          const long h =
              p.type == PTR_SIMILAR && p.letter == 'a' ? s.image.find(ADJ, p.offset) : -1;
          if (h < 0) continue;
          const auto& hw = s.image.data[ADJ][static_cast<std::size_t>(h)].line.words.front();
          head = written(hw);
          k.head_id = hw.lexid;
          break;
        }
      k.head_word = head;
      for (const auto& w : d.words) {
        const std::string lemma = fmt::LemmaOf(w.text);
        k.lemma = lemma;
        k.lexid = w.lexid;
        keys[i].push_back(k.Key());
      }
    }
    // -1 marks a synset as still free, which is what match() tests before giving it away.
    s.match[static_cast<std::size_t>(pos)].assign(data.size(), -1);
  }
}

// Pairs each synset of `a` with the synset of `b` sharing most of its keys.
void match(Side& a, Side& b) {
  for (int pos = NOUN; pos <= ADV; ++pos) {
    std::unordered_map<std::string, long> where;
    const auto& bk = b.keys[static_cast<std::size_t>(pos)];
    // emplace() keeps the first synset when a key occurs twice in `b`, so each key votes for one
    // candidate.
    for (std::size_t j = 0; j < bk.size(); ++j)
      for (const auto& k : bk[j]) where.emplace(k, static_cast<long>(j));
    auto& am = a.match[static_cast<std::size_t>(pos)];
    auto& bm = b.match[static_cast<std::size_t>(pos)];
    const auto& ak = a.keys[static_cast<std::size_t>(pos)];
    for (std::size_t i = 0; i < ak.size(); ++i) {
      // Counts the shared keys per candidate, ordered by index in `b`. With the strict comparison
      // below, a tie goes to the earlier synset: counts of 2 for synset 4 and 2 for synset 9
      // choose 4.
      std::map<long, int> shared;
      for (const auto& k : ak[i]) {
        auto it = where.find(k);
        if (it != where.end()) ++shared[it->second];
      }
      long best = -1;
      int most = 0;
      for (const auto& [j, n] : shared)
        if (n > most && bm[static_cast<std::size_t>(j)] < 0) {
          best = j;
          most = n;
        }
      // With no free candidate the entry stays -1, and synsets() reports it as removed.
      if (best < 0) continue;
      am[i] = best;
      bm[static_cast<std::size_t>(best)] = static_cast<long>(i);
    }
  }
}

// Builds the JSON document and the text report side by side. Both sides must be read and matched
// before the reporting methods run, since every synset name depends on the match tables.
struct Differ {
  Side a, b;
  json doc = json::object();
  std::string text;
  bool any = false;

  // The name of synset i of `side`: the first key of its version in `a`.
  std::string name(const Side& side, int pos, long i) const {
    // The side is recognised by its address, so callers must pass the member `a` or `b` itself and
    // not a copy. If a pair starts with key K1 in `a` and K2 in `b`, both sides are written as K1
    // and pointers to it compare equal.
    if (&side == &b && b.match[static_cast<std::size_t>(pos)][static_cast<std::size_t>(i)] >= 0)
      return a
          .keys[static_cast<std::size_t>(pos)][static_cast<std::size_t>(
              b.match[static_cast<std::size_t>(pos)][static_cast<std::size_t>(i)])]
          .front();
    return side.keys[static_cast<std::size_t>(pos)][static_cast<std::size_t>(i)].front();
  }

  // An offset with no record has no key to be named by, so it is written as itself: 1740 becomes
  // "?1740". Only in that case does an offset take part in the comparison.
  std::string target(const Side& side, int64_t offset, char letter) const {
    const int pos = fmt::pos_of_letter(letter);
    const long t = side.image.find(pos, offset);
    return t < 0 ? "?" + std::to_string(offset) : name(side, pos, t);
  }

  // Each pointer becomes one string of relation, target name and, for lexical pointers, the words
  // at either end. The words are given by lemma and not by number, so reordering the words of a
  // synset leaves these strings alone.
  std::vector<std::string> pointers(const Side& side, int pos, long i) const {
    const fmt::DataLine& d =
        side.image.data[static_cast<std::size_t>(pos)][static_cast<std::size_t>(i)].line;
    std::vector<std::string> out;
    for (const auto& p : d.pointers) {
      std::string s =
          std::string(lexora::RelationName(p.type)) + " " + target(side, p.offset, p.letter);
      // Word numbers count from 1, and 0 stands for the whole synset.
      if (p.to != 0) {
        const long t = side.image.find(fmt::pos_of_letter(p.letter), p.offset);
        if (t >= 0) {
          const auto& tw = side.image
                               .data[static_cast<std::size_t>(fmt::pos_of_letter(p.letter))]
                                    [static_cast<std::size_t>(t)]
                               .line.words;
          // A number past the target's last word adds no word to the string.
          if (p.to <= static_cast<int>(tw.size()))
            s += " word " + fmt::LemmaOf(tw[static_cast<std::size_t>(p.to - 1)].text);
        }
      }
      if (p.from != 0)
        s += " from " + fmt::LemmaOf(d.words[static_cast<std::size_t>(p.from - 1)].text);
      out.push_back(std::move(s));
    }
    return out;
  }

  // The lexical id is part of the string, so the word "run" with id 2 is "run#2", and a new id
  // alone shows as one word removed and one added.
  static std::vector<std::string> words(const fmt::DataLine& d) {
    std::vector<std::string> out;
    for (const auto& w : d.words) out.push_back(written(w) + "#" + std::to_string(w.lexid));
    return out;
  }

  // Frame 8 for the whole synset is "8", and for its second word "8 word 2". The word is given by
  // its number here, unlike in pointers().
  static std::vector<std::string> frames(const fmt::DataLine& d) {
    std::vector<std::string> out;
    for (const auto& f : d.frames)
      out.push_back(std::to_string(f.frame) +
                    (f.word ? " word " + std::to_string(f.word) : std::string()));
    return out;
  }

  // Elements of `x` not in `y`, counted (a multiset difference), in x's order.
  static std::vector<std::string> minus(const std::vector<std::string>& x,
                                        const std::vector<std::string>& y) {
    std::map<std::string, int> have;
    for (const auto& s : y) ++have[s];
    std::vector<std::string> out;
    // Each match uses up one count. For x = {p, p, q} and y = {p}, the first p is absorbed, the
    // second finds 0 left, and q was never counted, so the result is {p, q}.
    for (const auto& s : x)
      if (have[s]-- <= 0) out.push_back(s);
    return out;
  }

  std::string shown(const Side& side, int pos, long i) const {
    const fmt::DataLine& d =
        side.image.data[static_cast<std::size_t>(pos)][static_cast<std::size_t>(i)].line;
    std::string s = std::string(lexora::PosName(pos)) + " {";
    for (std::size_t w = 0; w < d.words.size(); ++w) s += (w ? ", " : "") + written(d.words[w]);
    return s + "} " + name(side, pos, i);
  }

  // Besides adding text this records that a difference exists, so text that is not yet known to be
  // a difference must not go through here.
  void line(const std::string& s) {
    text += s + "\n";
    any = true;
  }

  // Compares two lists as multisets first, and looks at their order only when they hold the same
  // elements. Equal lists leave both `change` and the text untouched.
  void list_change(json& change, const char* what, const std::vector<std::string>& x,
                   const std::vector<std::string>& y) {
    std::vector<std::string> removed = minus(x, y), added = minus(y, x);
    if (removed.empty() && added.empty()) {
      if (x != y) {
        change[what] = {{"order", {{"from", x}, {"to", y}}}};
        line(std::string("  ") + what + " in another order");
      }
      return;
    }
    change[what] = {{"removed", removed}, {"added", added}};
    for (const auto& s : removed) line(std::string("  - ") + what + ": " + s);
    for (const auto& s : added) line(std::string("  + ") + what + ": " + s);
  }

  void synsets() {
    json added = json::array(), removed = json::array(), changed = json::array();
    for (int pos = NOUN; pos <= ADV; ++pos) {
      const auto& ad = a.image.data[static_cast<std::size_t>(pos)];
      for (std::size_t i = 0; i < ad.size(); ++i) {
        const long j = a.match[static_cast<std::size_t>(pos)][i];
        if (j < 0) {
          removed.push_back({{"pos", lexora::PosName(pos)},
                             {"key", name(a, pos, static_cast<long>(i))},
                             {"words", words(ad[i].line)}});
          line("- synset " + shown(a, pos, static_cast<long>(i)));
          continue;
        }
        const fmt::DataLine& x = ad[i].line;
        const fmt::DataLine& y =
            b.image.data[static_cast<std::size_t>(pos)][static_cast<std::size_t>(j)].line;
        // The heading is written before it is known whether anything differs. The text length and
        // the flag are saved so that it can be withdrawn and the flag restored.
        const std::size_t before = text.size();
        const bool any_before = any;
        json change = {{"pos", lexora::PosName(pos)}, {"key", name(a, pos, static_cast<long>(i))}};
        // Appended directly, because line() would set `any` and make every pair look changed.
        text += "~ synset " + shown(a, pos, static_cast<long>(i)) + "\n";
        // Cleared so that after the checks below it tells about this pair alone.
        any = false;
        list_change(change, "word", words(x), words(y));
        if (x.letter != y.letter) {
          change["type"] = {{"from", std::string(1, x.letter)}, {"to", std::string(1, y.letter)}};
          line(std::string("  type: ") + x.letter + " -> " + y.letter);
        }
        if (x.lexfile != y.lexfile) {
          // A number outside the table of names is shown as the number itself.
          const auto lexname = [](const Side& s, int n) {
            return static_cast<std::size_t>(n) < s.image.names.size()
                       ? s.image.names[static_cast<std::size_t>(n)]
                       : std::to_string(n);
          };
          change["lexfile"] = {{"from", lexname(a, x.lexfile)}, {"to", lexname(b, y.lexfile)}};
          line("  lexicographer file: " + lexname(a, x.lexfile) + " -> " + lexname(b, y.lexfile));
        }
        if (x.gloss != y.gloss) {
          change["gloss"] = {{"from", std::string(x.gloss)}, {"to", std::string(y.gloss)}};
          line("  - gloss: " + std::string(x.gloss));
          line("  + gloss: " + std::string(y.gloss));
        }
        list_change(change, "pointer", pointers(a, pos, static_cast<long>(i)), pointers(b, pos, j));
        list_change(change, "frame", frames(x), frames(y));
        if (!any) {
          // Nothing differed, so the heading is cut off again.
          text.resize(before);
        } else {
          changed.push_back(change);
        }
        // Brings back differences found before this pair, which the reset above had hidden.
        any = any || any_before;
      }
      const auto& bd = b.image.data[static_cast<std::size_t>(pos)];
      for (std::size_t j = 0; j < bd.size(); ++j)
        if (b.match[static_cast<std::size_t>(pos)][j] < 0) {
          added.push_back({{"pos", lexora::PosName(pos)},
                           {"key", name(b, pos, static_cast<long>(j))},
                           {"words", words(bd[j].line)}});
          line("+ synset " + shown(b, pos, static_cast<long>(j)));
        }
    }
    doc["synsets"] = {{"added", added}, {"removed", removed}, {"changed", changed}};
  }

  // Lemmas added and removed, and the senses of a lemma in both in another order.
  void lemmas() {
    json added = json::array(), removed = json::array(), reordered = json::array();
    for (int pos = NOUN; pos <= ADV; ++pos) {
      // Maps each lemma to its synset names in sense order. The map is sorted, so the report
      // follows lemma order.
      auto senses = [&](const Side& s) {
        std::map<std::string, std::vector<std::string>> out;
        for (const auto& n : s.image.index[static_cast<std::size_t>(pos)]) {
          auto& v = out[std::string(n.line.lemma)];
          for (int64_t o : n.line.offsets) v.push_back(target(s, o, partchars[pos]));
        }
        return out;
      };
      const auto x = senses(a), y = senses(b);
      for (const auto& [lemma, v] : x) {
        auto it = y.find(lemma);
        if (it == y.end()) {
          removed.push_back({{"pos", lexora::PosName(pos)}, {"lemma", lemma}});
          line(std::string("- lemma ") + lexora::PosName(pos) + " " + lemma);
        } else if (it->second != v && minus(v, it->second).empty() &&
                   minus(it->second, v).empty()) {
          // Reached only when both lists hold the same senses: [s1, s2] against [s2, s1] is
          // reported, while [s1, s2] against [s1, s2, s3] is not, as one sense there is new.
          reordered.push_back(
              {{"pos", lexora::PosName(pos)}, {"lemma", lemma}, {"from", v}, {"to", it->second}});
          line(std::string("~ lemma ") + lexora::PosName(pos) + " " + lemma +
               ": senses in another order");
        }
      }
      for (const auto& [lemma, v] : y)
        if (!x.count(lemma)) {
          added.push_back({{"pos", lexora::PosName(pos)}, {"lemma", lemma}});
          line(std::string("+ lemma ") + lexora::PosName(pos) + " " + lemma);
        }
    }
    doc["lemmas"] = {{"added", added}, {"removed", removed}, {"reordered", reordered}};
  }

  // Lines of a file as sets, compared.
  void lines(const char* key, const std::string& file, const std::vector<std::string>& x,
             const std::vector<std::string>& y, json& into) {
    // Sets drop repeats and file order, so neither counts as a difference.
    std::set<std::string> xs(x.begin(), x.end()), ys(y.begin(), y.end());
    json added = json::array(), removed = json::array();
    for (const auto& s : xs)
      if (!ys.count(s)) {
        removed.push_back(s);
        line("- " + file + ": " + s);
      }
    for (const auto& s : ys)
      if (!xs.count(s)) {
        added.push_back(s);
        line("+ " + file + ": " + s);
      }
    // Written even when both lists are empty, so the key is present in every document.
    into[key] = {{"added", added}, {"removed", removed}};
  }

  void other_files() {
    json exc = json::object();
    for (int pos = NOUN; pos <= ADV; ++pos) {
      auto of = [&](const Side& s) {
        std::vector<std::string> out;
        for (const auto& n : s.image.exceptions[static_cast<std::size_t>(pos)]) {
          std::string l;
          n.line.EncodeTo(&l);
          // Drops the last character of the encoded record, as line() ends the text line itself.
          l.pop_back();
          out.push_back(l);
        }
        return out;
      };
      const std::string file = std::string(partnames[pos]) + ".exc";
      lines(file.c_str(), file, of(a), of(b), exc);
    }
    doc["exceptions"] = exc;
    json cousins = json::object();
    auto tops = [&](const Side& s) {
      std::vector<std::string> out;
      for (const auto& n : s.image.cousin_tops)
        out.push_back(target(s, n.line.first, 'n') + " " + target(s, n.line.second, 'n'));
      return out;
    };
    auto excepted = [&](const Side& s) {
      std::vector<std::string> out;
      for (const auto& n : s.image.cousin_exc)
        for (int64_t o : n.line.others) {
          std::string p = target(s, n.line.key, 'n'), q = target(s, o, 'n');
          // Puts the two names in a fixed order, so a pair listed as A with B in one database and
          // B with A in the other gives the same string.
          out.push_back(std::min(p, q) + " " + std::max(p, q));
        }
      return out;
    };
    lines("cousin.tps", "cousin.tps", tops(a), tops(b), cousins);
    lines("cousin.exc", "cousin.exc", excepted(a), excepted(b), cousins);
    doc["cousins"] = cousins;
  }
};

// Reads into its own Diagnostics, so that errors already in `diag` do not make this side fail.
// Only errors are passed on; warnings from the read are dropped.
bool read_side(const std::string& dir, Side& side, Diagnostics& diag) {
  Diagnostics read;
  read_image(dir, side.image, read);
  diag.errors.insert(diag.errors.end(), read.errors.begin(), read.errors.end());
  if (!read.errors.empty()) return false;
  make_keys(side);
  return true;
}

}  // namespace

// The first side that fails ends the run with `out` untouched, and the second is not read if the
// first failed. Matching has to come before the three reports, and "equal" is set after them, when
// `any` is final.
int diff_databases(const std::string& a, const std::string& b, bool as_json, std::string& out,
                   Diagnostics& diag) {
  Differ d;
  if (!read_side(a, d.a, diag) || !read_side(b, d.b, diag)) return 2;
  match(d.a, d.b);
  d.synsets();
  d.lemmas();
  d.other_files();
  d.doc["equal"] = !d.any;
  // By default dump() throws on text that is not valid UTF-8; the replace handler substitutes such
  // bytes instead. The indent of -1 keeps the document on one line.
  out = as_json ? d.doc.dump(-1, ' ', false, json::error_handler_t::replace) + "\n" : d.text;
  return d.any ? 1 : 0;
}

}  // namespace lxdb
