// Synthetic lexicons: made-up syllable words arranged like a real lexicon
// (deep noun hierarchy, skewed polysemy, adjective clusters, pertainyms,
// participles, verb frames, exception lists, cousin pairs). Every choice comes
// from one seeded generator, so a seed and a size fix the output.
#include "synth.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lexora/globals.h"
#include "lexora/types.h"

namespace lxdb {

namespace {

// Mixes a counter that moves by a fixed odd step, as splitmix64 does. Gen holds the one instance,
// which makes the order of calls part of the output: one draw added or dropped shifts the choices
// that follow it.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed ^ 0x6a09e667f3bcc909ULL) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // For n of zero this returns 0 without advancing the state, so callers that index a list with
  // the result must know the list is not empty.
  uint64_t below(uint64_t n) { return n == 0 ? 0 : next() % n; }
  // Both ends are included: range(5, 8) takes below(4) and gives 5 to 8. hi must not be less than
  // lo.
  int range(int lo, int hi) {
    return lo + static_cast<int>(below(static_cast<uint64_t>(hi - lo + 1)));
  }
  // The top 53 bits scaled by 2^-53 give a value from 0 up to but not including 1, so p of 0.0
  // never succeeds and p of 1.0 always does.
  bool chance(double p) {
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0) < p;
  }

 private:
  uint64_t s_;
};

// syllable_word() indexes these three tables with literal sizes 20, 7 and 7, and kSyllables is
// their product, 980. A table that grows or shrinks needs those literals and kSyllables changed
// with it.
const char* const kOnsets[] = {"b", "d", "f", "g", "k",  "l",  "m",  "n",  "p",  "r",
                               "s", "t", "v", "z", "sh", "th", "ch", "br", "pl", "tr"};
const char* const kVowels[] = {"a", "e", "i", "o", "u", "ai", "ou"};
const char* const kCodas[] = {"", "n", "r", "l", "s", "m", "k"};
constexpr uint64_t kSyllables = 20 * 7 * 7;

// Lexicographer file numbers by part of speech (numbering of lexfiles).
constexpr int kNounTops = 3, kNounFirst = 4, kNounLast = 28;
constexpr int kVerbFirst = 29, kVerbLast = 43;
constexpr int kAdjAll = 0, kAdjPert = 1, kAdjPpl = 44, kAdvAll = 2;
constexpr int kMaxDepth = 18;

// Usage count of one word within its part of speech. A target of 0 marks an ordinary lemma, which
// pick_lemma() stops reusing at 8 senses; a heavy one is reused until senses reaches target.
struct Lemma {
  std::string text;
  int senses = 0;
  int target = 0;  // heavy lemmas: senses wanted
};

// Working state of one run. Lemmas are numbered by position in pool[pos] and synsets by position
// in lex.synsets, so both lists may only grow while numbers are held elsewhere.
struct Gen {
  Rng rng;
  Lexicon& lex;
  std::unordered_set<std::string> taken;  // every lemma made so far
  uint64_t counter = 0;
  std::array<std::vector<Lemma>, 5> pool;
  std::array<std::vector<int>, 5> heavy;
  // The key is the lemma number shifted left by 8, plus the file number. Lemma numbers repeat
  // across parts of speech, but each part of speech has its own file numbers (nouns 3 to 28, verbs
  // 29 to 43), so noun 5 and verb 5 never share a key.
  std::unordered_map<uint64_t, int> per_file;  // lemma number and file -> senses there
  // Grows in step with lex.synsets in new_synset(), so it is indexed by creation order and no
  // longer matches once synth_lexicon() has sorted the synsets.
  std::vector<int> depth;                      // per synset (nouns and verbs)

  Gen(uint64_t seed, Lexicon& l) : rng(seed), lex(l) {}

  // Spells a running number in base 980, one digit per syllable, without using rng. For n = 0
  // there are two syllables and v = 12345: digit 585 gives "les", digit 12 gives "va", so the word
  // is "lesva". Numbers 960400 apart give the same two-syllable word, and the loop then moves on
  // to the next number.
  std::string syllable_word() {
    while (true) {
      uint64_t n = counter++;
      // By last digit of n, three words in ten get two syllables, five get three and two get four.
      int syl = n % 10 < 3 ? 2 : n % 10 < 8 ? 3 : 4;
      uint64_t space = 1;
      for (int i = 0; i < syl; ++i) space *= kSyllables;
      uint64_t v = (n * 7919 + 12345) % space;
      std::string w;
      for (int i = 0; i < syl; ++i) {
        uint64_t s = v % kSyllables;
        v /= kSyllables;
        w += kOnsets[s % 20];
        w += kVowels[(s / 20) % 7];
        w += kCodas[s / 140];
      }
      if (taken.insert(w).second) return w;
    }
  }

  // A new lemma text for `pos`: mostly one word, some collocations with
  // underscores, hyphens or periods, some capitalised names.
  std::string fresh_text(int pos) {
    // One draw is compared with rising limits, so each share is the gap between neighbours: for a
    // noun, 0.22 falls between 0.20 and 0.23 and gives a three-part collocation.
    double r = static_cast<double>(rng.below(1000)) / 1000.0;
    std::string t;
    if (pos == NOUN && r < 0.16) {
      t = syllable_word() + "_" + syllable_word();
    } else if (pos == NOUN && r < 0.20) {
      t = syllable_word() + "-" + syllable_word();
    } else if (pos == NOUN && r < 0.23) {
      t = syllable_word() + "_" + syllable_word() + "_" + syllable_word();
    } else if (pos == NOUN && r < 0.24) {
      t = syllable_word() + "._" + syllable_word();
    } else if (pos == NOUN && r < 0.29) {
      t = syllable_word();
      // Every onset begins with a lowercase ASCII letter, which the subtraction relies on.
      t[0] = static_cast<char>(t[0] - 'a' + 'A');
    } else if (pos == VERB && r < 0.12) {
      static const char* const parts[] = {"up", "out", "off", "in", "down", "over"};
      t = syllable_word() + "_" + parts[rng.below(6)];
    } else if (pos == ADJ && r < 0.04) {
      t = syllable_word() + "-" + syllable_word();
    } else if (pos == ADV && r < 0.05) {
      t = "in_" + syllable_word();
    } else {
      t = syllable_word();
    }
    std::string lemma = make_lemma(t);
    // Keeps syllable_word() from later producing the normalised form as a new word. Collocations
    // need no further check, since each contains a syllable word not handed out before.
    if (lemma != t) taken.insert(lemma);
    return t;
  }

  int max_heavy(int pos) const { return pos == NOUN || pos == VERB ? 60 : 15; }

  // The lemma number of a word for a new synset of `pos` in file `fnum`,
  // distinct from those already in the synset.
  int pick_lemma(int pos, int fnum, const std::vector<int>& in_synset, double reuse) {
    auto& lemmas = pool[static_cast<std::size_t>(pos)];
    auto usable = [&](int id) {
      if (std::find(in_synset.begin(), in_synset.end(), id) != in_synset.end()) return false;
      auto it = per_file.find(static_cast<uint64_t>(id) << 8 | static_cast<uint64_t>(fnum));
      // Caps a lemma at kLexIdMax + 1 senses in one file, as many as there are numbers from 0 to
      // kLexIdMax.
      return it == per_file.end() || it->second < fmt::kLexIdMax + 1;
    };
    int chosen = -1;
    // Reuse is only attempted, not guaranteed: one heavy candidate may be tried, then one ordinary
    // candidate, and if neither qualifies a new lemma is made. There is no retry loop, so the real
    // reuse rate lies below `reuse`.
    if (!lemmas.empty() && rng.chance(reuse)) {
      auto& hv = heavy[static_cast<std::size_t>(pos)];
      if (!hv.empty() && rng.chance(0.35)) {
        int id = hv[rng.below(hv.size())];
        if (lemmas[static_cast<std::size_t>(id)].senses <
                lemmas[static_cast<std::size_t>(id)].target &&
            usable(id))
          chosen = id;
      }
      if (chosen < 0) {
        int id = static_cast<int>(rng.below(lemmas.size()));
        if (lemmas[static_cast<std::size_t>(id)].target == 0 &&
            lemmas[static_cast<std::size_t>(id)].senses < 8 && usable(id))
          chosen = id;
      }
    }
    if (chosen < 0) {
      // The number is the index that push_back below will fill. A new lemma needs no usable()
      // check, because it has no senses yet and cannot be in the synset.
      chosen = static_cast<int>(lemmas.size());
      Lemma l;
      l.text = fresh_text(pos);
      // About one lemma in 400 becomes heavily polysemous.
      if (rng.below(400) == 0) {
        l.target = pos == NOUN || pos == VERB ? rng.range(30, max_heavy(pos))
                                              : rng.range(8, max_heavy(pos));
        heavy[static_cast<std::size_t>(pos)].push_back(chosen);
      }
      lemmas.push_back(l);
    }
    // Counted at the moment of choice, so the caller must put the returned lemma into a synset of
    // this file.
    lemmas[static_cast<std::size_t>(chosen)].senses++;
    per_file[static_cast<uint64_t>(chosen) << 8 | static_cast<uint64_t>(fnum)]++;
    return chosen;
  }

  // For nouns the limits are 30, 60, 74 and 87, which leaves 13 in 100 for five to eight words.
  // For the others they are 55, 85, 99 and 100, so four words is the most they get.
  int word_count(int pos) {
    uint64_t r = rng.below(100);
    int one = pos == NOUN ? 30 : 55;
    if (r < static_cast<uint64_t>(one)) return 1;
    if (r < static_cast<uint64_t>(one) + 30) return 2;
    if (r < static_cast<uint64_t>(one) + 44) return 3;
    if (r < static_cast<uint64_t>(one) + 45 + (100 - one - 45) / 2) return 4;
    return rng.range(5, 8);
  }

  std::string gloss_word() {
    return pool[NOUN].empty() ? syllable_word()
                              : make_lemma(pool[NOUN][rng.below(pool[NOUN].size())].text);
  }

  // Only nouns use `parent`, and a null one marks a root. The parent must already have a word,
  // since its first word names the broader class.
  std::string gloss(int pos, const Synset* parent) {
    auto w = [&] {
      std::string s = gloss_word();
      std::replace(s.begin(), s.end(), '_', ' ');
      return s;
    };
    std::string g;
    switch (pos) {
      case NOUN:
        g = parent != nullptr ? "a kind of " + make_lemma(parent->words.front().text)
                              : "the widest class of " + w();
        std::replace(g.begin(), g.end(), '_', ' ');
        g +=
            rng.chance(0.5) ? " that is found near the " + w() : " used for " + w() + " and " + w();
        break;
      case VERB:
        g = "cause a " + w() + " to move toward the " + w();
        break;
      case ADJ:
        g = "having the quality of a " + w();
        break;
      default:
        g = "in the manner of a " + w();
        break;
    }
    if (rng.chance(0.3)) g += "; \"the " + w() + " was left by the " + w() + "\"";
    // A plain cut at the limit, which may fall inside a word or the quoted example.
    if (g.size() > fmt::kGlossMax) g.resize(fmt::kGlossMax);
    return g;
  }

  // An nwords of 0 draws the count from word_count(). The id records creation order and stays with
  // the synset through the later sort, so ids do not follow the final positions.
  int new_synset(int pos, int fnum, double reuse, int nwords = 0) {
    Synset s;
    s.pos = pos;
    s.fnum = fnum;
    s.id = "s";
    s.id += std::to_string(lex.synsets.size());
    int n = nwords > 0 ? nwords : word_count(pos);
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) {
      int id = pick_lemma(pos, fnum, ids, reuse);
      ids.push_back(id);
      Word w;
      w.text = pool[static_cast<std::size_t>(pos)][static_cast<std::size_t>(id)].text;
      w.lemma = make_lemma(w.text);
      if (pos == ADJ && fnum == kAdjAll && rng.below(40) == 0) w.marker = rng.range(1, 3);
      s.words.push_back(std::move(w));
    }
    lex.synsets.push_back(std::move(s));
    depth.push_back(0);
    return static_cast<int>(lex.synsets.size()) - 1;
  }

  // The reference lasts only until the next new_synset(), which may reallocate the list; hold the
  // index across such calls.
  Synset& at(int i) { return lex.synsets[static_cast<std::size_t>(i)]; }
  // Adds the pointer to `from` alone and makes no reverse pointer. Word numbers count from 1; the
  // default 0 ties the pointer to no single word.
  void link(int from, int type, int to, int wfrom = 0, int wto = 0) {
    at(from).ptrs.push_back(Pointer{type, to, wfrom, wto});
  }
  int pick(const std::vector<int>& v) { return v[rng.below(v.size())]; }
};

}  // namespace

// Stages run in dependency order: glosses draw on noun lemmas, adjectives point to nouns and
// verbs, adverbs to adjective heads. `lex` must hold no synsets on entry, because depth and the
// root test count from index 0.
void synth_lexicon(uint64_t seed, long total, Lexicon& lex) {
  Gen g(seed, lex);
  // A total of 91000 splits into 60000, 11000, 16000 and 4000. The minimums win for tiny totals,
  // so even a total of 0 yields 20 synsets.
  long n_noun = std::max(8L, total * 60000 / 91000);
  long n_verb = std::max(4L, total * 11000 / 91000);
  long n_adj = std::max(6L, total * 16000 / 91000);
  long n_adv = std::max(2L, total - n_noun - n_verb - n_adj);

  // Nouns: a handful of roots, then each synset below an earlier one, often a
  // recent one so that chains grow deep.
  std::vector<int> nouns;
  int roots = static_cast<int>(std::min(6L, std::max(1L, n_noun / 1000 + 1)));
  for (int i = 0; i < roots; ++i) {
    nouns.push_back(g.new_synset(NOUN, kNounTops, 0.0, 1));
    g.at(nouns.back()).gloss = g.gloss(NOUN, nullptr);
  }
  while (static_cast<long>(nouns.size()) < n_noun) {
    int parent = -1;
    for (int tries = 0; tries < 8 && parent < 0; ++tries) {
      // The recent branch reaches back at most 40 entries, and the min() keeps the index from
      // going below zero while the list is short.
      std::size_t k = g.rng.chance(0.55)
                          ? nouns.size() - 1 - g.rng.below(std::min<std::size_t>(40, nouns.size()))
                          : g.rng.below(nouns.size());
      if (g.depth[static_cast<std::size_t>(nouns[k])] < kMaxDepth - 1) parent = nouns[k];
    }
    // After eight parents that were too deep, a root is taken, so a noun's depth stays at 17 or
    // less.
    if (parent < 0) parent = nouns[g.rng.below(static_cast<uint64_t>(roots))];
    // Children of a root move to a random content file; deeper synsets mostly inherit the parent's
    // file, which keeps subtrees together.
    int fnum = g.at(parent).fnum == kNounTops || g.rng.chance(0.08)
                   ? g.rng.range(kNounFirst, kNounLast)
                   : g.at(parent).fnum;
    int s = g.new_synset(NOUN, fnum, 0.45);
    g.depth[static_cast<std::size_t>(s)] = g.depth[static_cast<std::size_t>(parent)] + 1;
    g.link(s, PTR_HYPERNYM, parent);
    if (g.rng.below(50) == 0) {
      // A second hypernym: an earlier synset (no cycles) no deeper than the
      // first, so that no path from a root grows past the depth limit.
      int other = g.pick(nouns);
      if (other != parent &&
          g.depth[static_cast<std::size_t>(other)] <= g.depth[static_cast<std::size_t>(parent)])
        g.link(s, PTR_HYPERNYM, other);
    }
    g.at(s).gloss = g.gloss(NOUN, &g.at(parent));
    // Added only now, so the picks above could not return s as its own hypernym.
    nouns.push_back(s);
  }
  for (int s : nouns) {
    // Roots were created first, so their synset numbers are exactly 0 to roots - 1.
    if (s < roots) continue;
    uint64_t r = g.rng.below(100);
    int other = g.pick(nouns);
    if (other == s) continue;
    if (r < 30)
      g.link(s, PTR_PART_OF, other);
    else if (r < 42)
      g.link(s, PTR_MEMBER_OF, other);
    else if (r < 48)
      g.link(s, PTR_SUBSTANCE_OF, other);
    else if (r < 51)
      g.link(s, PTR_ANTONYM, other, 1, 1);
  }

  // Verbs: shallow hierarchies, frames, entailment, cause, also see.
  std::vector<int> verbs;
  while (static_cast<long>(verbs.size()) < n_verb) {
    int fnum = g.rng.range(kVerbFirst, kVerbLast);
    int s = g.new_synset(VERB, fnum, 0.35);
    if (!verbs.empty() && g.rng.chance(0.7)) {
      int parent = g.pick(verbs);
      // A parent at depth 6 is refused and the verb stays a root, so verb chains end at depth 6.
      if (g.depth[static_cast<std::size_t>(parent)] < 6) {
        g.link(s, PTR_HYPERNYM, parent);
        g.depth[static_cast<std::size_t>(s)] = g.depth[static_cast<std::size_t>(parent)] + 1;
      }
    }
    int nf = g.rng.range(1, 3);
    for (int k = 0; k < nf; ++k) g.at(s).frames.push_back(Frame{g.rng.range(1, 35), 0});
    if (g.at(s).words.size() > 1 && g.rng.chance(0.2))
      g.at(s).frames.push_back(
          Frame{g.rng.range(1, 35),
                static_cast<int>(g.rng.range(1, static_cast<int>(g.at(s).words.size())))});
    g.at(s).gloss = g.gloss(VERB, nullptr);
    verbs.push_back(s);
  }
  // A second pass over the finished list lets a verb point to later ones as well as earlier ones.
  for (int s : verbs) {
    int other = g.pick(verbs);
    if (other == s) continue;
    uint64_t r = g.rng.below(100);
    if (r < 3)
      g.link(s, PTR_ENTAILS, other);
    else if (r < 5)
      g.link(s, PTR_CAUSES, other);
    else if (r < 7)
      g.link(s, PTR_SEE_ALSO, other, 1, 1);
    else if (r < 9)
      g.link(s, PTR_ANTONYM, other, 1, 1);
  }

  // Adjectives: heads in antonym pairs with satellites around them,
  // pertainyms to nouns, participles of verbs.
  std::vector<int> heads;
  long n_pert = n_adj / 10, n_ppl = n_adj / 20;
  long n_all = n_adj - n_pert - n_ppl;
  long n_heads = std::max(2L, n_all / 4);
  while (static_cast<long>(heads.size()) < n_heads) {
    int a = g.new_synset(ADJ, kAdjAll, 0.2, 1);
    int b = g.new_synset(ADJ, kAdjAll, 0.2, 1);
    g.link(a, PTR_ANTONYM, b, 1, 1);
    g.at(a).gloss = g.gloss(ADJ, nullptr);
    g.at(b).gloss = g.gloss(ADJ, nullptr);
    heads.push_back(a);
    heads.push_back(b);
    if (g.rng.chance(0.15)) {
      int noun = nouns[g.rng.below(nouns.size())];
      g.link(noun, PTR_ATTRIBUTE, a);
      g.link(noun, PTR_ATTRIBUTE, b);
    }
  }
  // Starts from the real number of heads, which is one above n_heads when that is odd because
  // heads come in pairs; the total still comes to n_all.
  for (long k = static_cast<long>(heads.size()); k < n_all; ++k) {
    int s = g.new_synset(ADJ, kAdjAll, 0.2);
    // This reference stays valid through the block, as nothing in it adds a synset.
    Synset& sat = g.at(s);
    sat.satellite = true;
    sat.head = g.pick(heads);
    sat.gloss = g.gloss(ADJ, nullptr);
    if (g.rng.below(30) == 0) g.link(s, PTR_SEE_ALSO, g.pick(heads), 1, 1);
  }
  for (long k = 0; k < n_pert; ++k) {
    int s = g.new_synset(ADJ, kAdjPert, 0.1, 1);
    int noun = g.pick(nouns);
    g.link(s, PTR_PERTAINS, noun, 1, 1);
    g.at(s).gloss = g.gloss(ADJ, nullptr);
  }
  for (long k = 0; k < n_ppl; ++k) {
    int s = g.new_synset(ADJ, kAdjPpl, 0.1, 1);
    g.link(s, PTR_PARTICIPLE, g.pick(verbs), 1, 1);
    g.at(s).gloss = g.gloss(ADJ, nullptr);
  }

  // Adverbs: most derived from an adjective, a few antonym pairs.
  std::vector<int> advs;
  while (static_cast<long>(advs.size()) < n_adv) {
    int s = g.new_synset(ADV, kAdvAll, 0.1);
    if (g.rng.chance(0.6)) g.link(s, PTR_PERTAINS, g.pick(heads), 1, 1);
    if (!advs.empty() && g.rng.below(40) == 0) g.link(s, PTR_ANTONYM, g.pick(advs), 1, 1);
    g.at(s).gloss = g.gloss(ADV, nullptr);
    advs.push_back(s);
  }

  // Cousin pairs between synsets high in the noun hierarchy; exceptions
  // between senses of polysemous nouns.
  std::vector<int> high;
  for (int s : nouns)
    if (g.depth[static_cast<std::size_t>(s)] >= 1 && g.depth[static_cast<std::size_t>(s)] <= 4)
      high.push_back(s);
  std::size_t tops = std::min<std::size_t>(200, high.size() / 4);
  for (std::size_t k = 0; k < tops; ++k) {
    // Steps of 7 spread the first members over the list: with 100 entries, k = 14 takes position
    // 98 and k = 15 takes position 5. An empty list gives tops = 0, so the modulo is never
    // reached.
    int a = high[k * 7 % high.size()], b = g.pick(high);
    if (a != b) lex.cousin_tops.push_back(SynsetPair{a, b, {}});
  }
  std::size_t excs = std::min<std::size_t>(300, nouns.size() / 100);
  for (std::size_t k = 0; k < excs; ++k) {
    int a = g.pick(nouns), b = g.pick(nouns);
    if (a != b) lex.cousin_exc.push_back(SynsetPair{a, b, {}});
  }

  // Data file order groups synsets by lexicographer file, as a compiled
  // source would; the remapping keeps every reference.
  std::vector<int> order(lex.synsets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // The comparison reads lex.synsets, so it must finish before the synsets are moved out.
  // Stability keeps creation order within a file.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return g.at(a).fnum < g.at(b).fnum; });
  // Inverse of `order`, from old number to new. For files 4, 29, 3 the order is 2, 0, 1, and
  // `where` becomes 1, 2, 0.
  std::vector<int> where(order.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    where[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
  std::vector<Synset> sorted;
  sorted.reserve(order.size());
  for (int i : order) sorted.push_back(std::move(lex.synsets[static_cast<std::size_t>(i)]));
  for (Synset& s : sorted) {
    for (Pointer& p : s.ptrs) p.target = where[static_cast<std::size_t>(p.target)];
    // A negative head means the synset has none and is left as it is.
    if (s.head >= 0) s.head = where[static_cast<std::size_t>(s.head)];
  }
  // From here on, the numbers in nouns, verbs, heads and g.depth are stale. The exceptions below
  // use only lemma pools, which the sort does not touch.
  lex.synsets = std::move(sorted);
  for (auto* pairs : {&lex.cousin_tops, &lex.cousin_exc})
    for (SynsetPair& p : *pairs) {
      p.first = where[static_cast<std::size_t>(p.first)];
      p.second = where[static_cast<std::size_t>(p.second)];
    }

  // Irregular forms of single-word lemmas.
  auto plain = [](const std::string& t) {
    return t.find_first_of("_-.ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
  };
  struct Rule {
    int pos;
    const char* suffix;
  };
  static const Rule rules[] = {{NOUN, "i"},  {NOUN, "ae"},  {VERB, "en"}, {VERB, "ought"},
                               {ADJ, "rer"}, {ADJ, "rest"}, {ADV, "lier"}};
  for (const Rule& r : rules) {
    const auto& lemmas = g.pool[static_cast<std::size_t>(r.pos)];
    for (std::size_t i = 0; i < lemmas.size(); ++i) {
      // Words that are not plain are skipped before the draw and use up no random number. A noun
      // passes one time in 60 under each of its two rules, others one in 25.
      if (!plain(lemmas[i].text) || g.rng.below(r.pos == NOUN ? 60 : 25) != 0) continue;
      Exception e;
      e.inflected = lemmas[i].text + r.suffix;
      e.bases.push_back(lemmas[i].text);
      // About one form in ten tries for a second base, making it ambiguous; an unsuitable pick is
      // dropped, not redrawn.
      if (g.rng.below(10) == 0) {
        const std::string& other = lemmas[g.rng.below(lemmas.size())].text;
        if (plain(other) && other != lemmas[i].text) e.bases.push_back(other);
      }
      lex.exceptions[static_cast<std::size_t>(r.pos)].push_back(std::move(e));
    }
  }
}

}  // namespace lxdb
