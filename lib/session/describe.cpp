// Describe, SynsetAt and Relations: the entries a word reaches, in readable
// form.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexora/database.h"
#include "lexora/globals.h"
#include "lexora/types.h"
#include "lexora/walk.h"
#include "search/internal.h"
#include "session/database_impl.h"

namespace lexora {
namespace {

constexpr int kFrameCount = 35;  // frame texts 1..35

bool ValidPos(int pos) { return pos >= NOUN && pos <= ADV; }

// The written forms lx tries for a search string, in its order: the string as
// given, then underscores as hyphens, hyphens as underscores, both removed,
// periods removed; empty forms and repeats of the first left out.
std::vector<std::string> WrittenVariants(const std::string& word) {
  // Most words hold none of the characters the variants change.
  if (word.find_first_of("_-.") == std::string::npos) {
    std::vector<std::string> out;
    if (!word.empty()) out.push_back(word);
    return out;
  }
  std::string variant[5];  // [0], the word itself, is not copied
  for (char c : word) {
    variant[1].push_back(c == '_' ? '-' : c);
    variant[2].push_back(c == '-' ? '_' : c);
    if (c != '_' && c != '-') variant[3].push_back(c);
    if (c != '.') variant[4].push_back(c);
  }
  std::vector<std::string> out;
  if (!word.empty()) out.push_back(word);
  for (int i = 1; i < 5; ++i) {
    if (variant[i].empty() || variant[i] == word) continue;
    out.push_back(std::move(variant[i]));
  }
  return out;
}

// The index entry lx finds for a search string: the first of its written
// variants that the index holds.
std::optional<IndexEntry> LookupWritten(const Database& db, const std::string& word, int pos) {
  for (const std::string& v : WrittenVariants(word)) {
    if (auto entry = db.Lookup(v, pos)) return entry;
  }
  return std::nullopt;
}

// The index entries a word reaches in one part of speech: the word as typed,
// then each base form, each lemma once.
std::vector<IndexEntry> ReachedEntries(const Database& db, std::string_view word, int pos) {
  std::vector<IndexEntry> entries;
  const std::string typed = QueryLemma(word);
  if (typed.empty() || typed.size() > static_cast<std::size_t>(LX_MAXSTR)) return entries;
  auto add = [&](std::optional<IndexEntry> entry) {
    if (!entry) return;
    for (const IndexEntry& e : entries)
      if (e.lemma == entry->lemma) return;
    entries.push_back(std::move(*entry));
  };
  add(LookupWritten(db, typed, pos));
  for (const std::string& base : db.BaseForms(typed, pos)) add(LookupWritten(db, base, pos));
  return entries;
}

// A word as printed: marker cut off at the first parenthesis and named, blanks
// for underscores.
WordForm ToWordForm(std::string_view text, int lexid) {
  WordForm form;
  std::size_t paren = text.find('(');
  if (paren != std::string_view::npos) {
    std::string_view tail = text.substr(paren);
    if (tail.substr(0, 3) == "(a)")
      form.marker = "a";
    else if (tail.substr(0, 4) == "(ip)")
      form.marker = "ip";
    else if (tail.substr(0, 3) == "(p)")
      form.marker = "p";
    text = text.substr(0, paren);
  }
  form.word = ShownLemma(text);
  form.lexid = lexid;
  return form;
}

SynsetInfo ToInfo(const SynsetRecord& r) {
  SynsetInfo info;
  info.pos = r.pos;
  info.offset = r.offset;
  info.type = r.type;
  info.lexfile = r.lexfile_name;
  for (const SynsetWordRecord& w : r.words) info.words.push_back(ToWordForm(w.word, w.lexid));
  if (r.gloss) {
    std::string_view g = *r.gloss;
    if (g.size() >= 2 && g.front() == '(' && g.back() == ')') g = g.substr(1, g.size() - 2);
    info.gloss = std::string(g);
  }
  for (const SynsetPointerRecord& p : r.pointers) {
    const char* relation = RelationName(p.type);
    if (*relation == '\0') continue;
    info.pointers.push_back({relation, ptrtyp[p.type], p.pos, p.offset, p.source, p.target});
  }
  if (r.pos == VERB) {
    for (const SynsetFrameRecord& f : r.frames) {
      const char* text = f.frame >= 1 && f.frame <= kFrameCount ? frametext[f.frame] : "";
      info.frames.push_back({f.frame, f.word, text});
    }
  }
  return info;
}

// The same readable form straight from a parsed data line (pos 1-4, the
// file it was read from), without the record in between.
SynsetInfo ToInfo(const Synset& s, int pos, const char* lexfile) {
  SynsetInfo info;
  info.pos = pos;
  info.offset = s.hereiam;
  if (s.pos != nullptr) info.type = s.pos;
  if (lexfile != nullptr) info.lexfile = lexfile;
  info.words.reserve(static_cast<std::size_t>(s.wcount));
  for (int i = 0; i < s.wcount; ++i)
    info.words.push_back(ToWordForm(s.words[i] != nullptr ? s.words[i] : "", s.lxsense[i]));
  if (s.defn != nullptr) {
    std::string_view g = s.defn;
    if (g.size() >= 2 && g.front() == '(' && g.back() == ')') g = g.substr(1, g.size() - 2);
    info.gloss.emplace(g);
  }
  info.pointers.reserve(static_cast<std::size_t>(s.ptrcount));
  for (int i = 0; i < s.ptrcount; ++i) {
    const char* relation = RelationName(s.ptrtyp[i]);
    if (*relation == '\0') continue;
    info.pointers.push_back(
        {relation, ptrtyp[s.ptrtyp[i]], s.ppos[i], s.ptroff[i], s.pfrm[i], s.pto[i]});
  }
  if (pos == VERB) {
    info.frames.reserve(static_cast<std::size_t>(s.fcount));
    for (int i = 0; i < s.fcount; ++i) {
      const int frame = s.frmid[i];
      const char* text = frame >= 1 && frame <= kFrameCount ? frametext[frame] : "";
      info.frames.push_back({frame, s.frmto[i], text});
    }
  }
  return info;
}

// A sense whose synset cannot be read keeps its place, with nothing but its
// address, so that sense numbers stay right.
SynsetInfo Unreadable(int pos, int32_t offset) {
  SynsetInfo info;
  info.pos = pos;
  info.offset = offset;
  return info;
}

// 1-based position of the last word of `r` that is `lemma` in index form.
int WhichWord(const SynsetRecord& r, const std::string& lemma) {
  int which = 0;
  for (std::size_t i = 0; i < r.words.size(); ++i)
    if (!lemma.empty() && QueryLemma(r.words[i].word) == lemma) which = static_cast<int>(i) + 1;
  return which;
}

// A relation tree under the walker's rules: a synset on its own path is shown
// as a cycle and not followed again, the tree holds at most kWalkNodeBudget
// synsets (a damaged database with many shared branches must not make it grow
// without end).
class RelationWalk {
 public:
  RelationWalk(const Database& db, int ptr_type, int depth)
      : db_(db), type_(ptr_type), walk_({CycleRule::kOnPath, depth, kWalkNodeBudget, {}}) {}

  // The targets of `from` (whose searched word is `which`, 0 for none), and
  // theirs in turn down to the depth asked for.
  void Follow(const SynsetRecord& from, int which, int level, RelationNode* node) {
    Walk::OnPath on_path(walk_, {from.pos, from.offset});
    for (const SynsetPointerRecord& p : from.pointers) {
      if (p.type != type_ || (p.source != 0 && p.source != which)) continue;
      if (!walk_.Take()) break;
      RelationNode target;
      std::optional<SynsetRecord> r = db_.ReadSynset(p.pos, p.offset);
      if (!r) {
        target.synset = Unreadable(p.pos, p.offset);
      } else {
        target.synset = ToInfo(*r);
        if (walk_.Repeats({r->pos, r->offset}))
          target.cycle = true;
        else if (walk_.Deeper(level))
          Follow(*r, 0, level + 1, &target);
      }
      node->targets.push_back(std::move(target));
    }
  }

  bool truncated() const { return walk_.end() == WalkEnd::kBudget; }

 private:
  using Walk = Walker<>;
  const Database& db_;
  int type_;
  Walk walk_;
};

}  // namespace

std::optional<SynsetInfo> Database::SynsetAt(int pos, int32_t offset) const {
  std::optional<SynsetRecord> r = ReadSynset(pos, offset);
  if (!r) return std::nullopt;
  return ToInfo(*r);
}

std::vector<Entry> Database::Describe(std::string_view word, int pos) const {
  std::vector<Entry> entries;
  if (pos != 0 && !ValidPos(pos)) return entries;
  const std::string typed = QueryLemma(word);
  if (typed.empty() || typed.size() > static_cast<std::size_t>(LX_MAXSTR)) return entries;
  // One context serves every lookup, reduction and synset of the call.
  detail::Ctx c(impl_->source);
  const std::vector<std::string> typed_variants = WrittenVariants(typed);
  std::vector<std::string> bases;
  std::vector<std::string> lemmas;  // index lemmas of this part of speech taken so far
  // The word's place in each index starts loading at once, not one part of
  // speech after the other.
  for (int p = NOUN; p <= ADV; ++p)
    if (pos == 0 || p == pos) c.src.prefetch_index(p, typed);
  for (int p = NOUN; p <= ADV; ++p) {
    if (pos != 0 && p != pos) continue;
    lemmas.clear();
    // The index entry of the first written variant found; taken unless its
    // lemma was taken already.
    auto reach = [&](const std::vector<std::string>& variants) {
      for (const std::string& v : variants) {
        if (!detail::read_index_line(c, v.c_str(), p)) continue;
        const detail::IndexLineRead& r = c.index_entry;
        for (const std::string& l : lemmas)
          if (l == r.wd) return;
        lemmas.emplace_back(r.wd);
        Entry& e = entries.emplace_back();
        e.lemma = ShownLemma(r.wd);
        e.pos = p;
        e.sense_count = r.sense_cnt;
        // The offsets are copied before the synsets overwrite the line.
        const std::vector<int32_t> offsets = r.offsets;
        for (int32_t offset : offsets) c.src.prefetch_data(p, offset);  // all loading at once
        e.senses.reserve(offsets.size());
        for (int32_t offset : offsets) {
          detail::SynsetOwner s(offset < 0 ? nullptr : detail::read_synset(c, p, offset, ""));
          e.senses.push_back(s ? ToInfo(*s, p, impl_->source.lexfile_name(s->fnum))
                               : Unreadable(p, offset));
        }
        return;
      }
    };
    reach(typed_variants);
    // The reductions first, all of them, then their lookups: a lookup would
    // disturb the reduction running on the same context.
    bases.clear();
    for (const char* base = detail::morphstr(c, typed.c_str(), p); base != nullptr;
         base = detail::morphstr(c, nullptr, p))
      bases.emplace_back(base);
    for (const std::string& base : bases) reach(WrittenVariants(base));
  }
  return entries;
}

std::vector<RelationEntry> Database::Relations(std::string_view word, int pos, int ptr_type,
                                               int depth) const {
  std::vector<RelationEntry> result;
  if (!ValidPos(pos) || *RelationName(ptr_type) == '\0') return result;
  if (depth < 1) depth = 1;
  if (depth > kMaxRelationDepth) depth = kMaxRelationDepth;
  for (IndexEntry& idx : ReachedEntries(*this, word, pos)) {
    RelationEntry entry;
    entry.lemma = ShownLemma(idx.lemma);
    entry.pos = pos;
    RelationWalk walk(*this, ptr_type, depth);
    for (std::size_t k = 0; k < idx.offsets.size(); ++k) {
      RelationSense sense;
      sense.sense = static_cast<int>(k) + 1;
      std::optional<SynsetRecord> r = ReadSynset(pos, idx.offsets[k]);
      if (!r) {
        sense.root.synset = Unreadable(pos, idx.offsets[k]);
      } else {
        sense.root.synset = ToInfo(*r);
        walk.Follow(*r, WhichWord(*r, idx.lemma), 1, &sense.root);
      }
      entry.senses.push_back(std::move(sense));
    }
    entry.truncated = walk.truncated();
    result.push_back(std::move(entry));
  }
  return result;
}

}  // namespace lexora
