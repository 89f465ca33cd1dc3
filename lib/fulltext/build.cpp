// Building a session's full-text index: every synset line of the four data
// files, tokenized, each token reduced to its term once, then the postings
// laid out term by term.
//
// The data files are copied out of their mappings a chunk at a time under the
// SIGBUS guard, so a file cut short while the index is built ends its
// documents at its last whole line. A line that is not a synset line (the
// notice, the lexicographer file names), or whose fields are damaged, is no
// document.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dbfile/dbfile.h"
#include "fulltext/index.h"
#include "lexora/database.h"
#include "lexora/format.h"
#include "lexora/fulltext.h"
#include "lexora/types.h"
#include "session/access.h"
#include "session/database_impl.h"

namespace lexora {
namespace fulltext {
namespace {

// Bytes of a data file copied out of its mapping at a time.
constexpr std::size_t kCopyChunk = std::size_t{256} << 10;
// Room for the largest table before it doubles: at most half its slots used.
constexpr std::size_t kFirstSlots = 1024;

// Reads the number at the start of `field` in `base` (10 or 16); false when
// the field is empty or holds anything else.
bool ReadCount(std::string_view field, int base, uint32_t* out) {
  if (field.empty() || field.size() > 8) return false;
  uint32_t n = 0;
  for (char ch : field) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
      d = (c | 0x20) - 'a' + 10;
    else
      return false;
    n = n * static_cast<unsigned>(base) + d;
  }
  *out = n;
  return true;
}

// The blank-separated fields of a line, one after the other.
class Fields {
 public:
  explicit Fields(std::string_view line) : line_(line) {}
  bool Next(std::string_view* field) {
    while (at_ < line_.size() && line_[at_] == ' ') ++at_;
    if (at_ == line_.size()) return false;
    const std::size_t end = std::min(line_.find(' ', at_), line_.size());
    *field = line_.substr(at_, end - at_);
    at_ = end;
    return true;
  }
  bool Skip(std::size_t n) {
    std::string_view f;
    for (std::size_t i = 0; i < n; ++i)
      if (!Next(&f)) return false;
    return true;
  }
  // What follows the current field, without the blank after it.
  std::string_view Rest() const {
    return at_ < line_.size() ? line_.substr(at_ + 1) : std::string_view();
  }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
};

// Calls text(piece) for each piece of the document of a synset line, in
// order (each word up to its marker, then the gloss); false when the line is
// no synset line.
template <typename Fn>
bool DocumentText(std::string_view line, int pos, Fn&& text) {
  if (line.empty() || line[0] < '0' || line[0] > '9') return false;
  Fields f(line);
  std::string_view field;
  uint32_t words = 0, pointers = 0, frames = 0;
  if (!f.Skip(3) || !f.Next(&field) || !ReadCount(field, 16, &words)) return false;
  for (uint32_t i = 0; i < words; ++i) {
    if (!f.Next(&field)) return false;
    text(field.substr(0, field.find('(')));
    if (!f.Skip(1)) return false;  // the lexical id
  }
  if (!f.Next(&field) || !ReadCount(field, 10, &pointers)) return false;
  if (!f.Skip(std::size_t{4} * pointers)) return false;
  if (pos == VERB) {
    if (!f.Next(&field)) return true;  // ends without frames or gloss
    if (!ReadCount(field, 10, &frames) || !f.Skip(std::size_t{3} * frames)) return false;
  }
  if (f.Next(&field)) text(f.Rest());  // the separator, then the gloss
  return true;
}

class Builder {
 public:
  Builder(const Database& db, Index* index) : db_(db), index_(*index) {}

  void AddFile(int pos, std::string_view file) {
    std::string text;         // copied lines not yet taken
    std::size_t text_at = 0;  // file offset of text[0]
    bool cut = false;         // the mapping faulted: the file shrank under it
    for (std::size_t at = 0; at < file.size();) {
      const std::size_t n = std::min(kCopyChunk, file.size() - at);
      const std::size_t old = text.size();
      text.resize(old + n);
      const std::size_t kept = guarded_copy_readable(text.data() + old, file.data() + at, n);
      if (kept < n) {
        // The file shrank: the pages of the chunk that are still there are kept.
        text.resize(old + kept);
        cut = true;
        TakeLines(pos, text, text_at);
        break;
      }
      at += n;
      std::size_t done = TakeLines(pos, text, text_at);
      text.erase(0, done);
      text_at += done;
      if (text.size() > format::kDataLineMax) {  // a line too long for the format
        skipping_ = true;                        // until its newline
        text_at += text.size();
        text.clear();
      }
    }
    // A last line without its newline is a line, unless the file was cut:
    // then its last whole line ends it.
    if (!text.empty() && !skipping_ && !cut) AddLine(pos, text, text_at);
    skipping_ = false;
  }

  void Finish() {
    const uint32_t docs = static_cast<uint32_t>(index_.offset.size());
    index_.pos_begin[NUMPARTS + 1] = docs;
    index_.average_length = docs == 0 ? 0 : static_cast<double>(total_tokens_) / docs;
    index_.length_norm.resize(std::size_t{max_length_} + 1);
    for (std::size_t len = 0; len < index_.length_norm.size(); ++len) {
      index_.length_norm[len] =
          kBm25K1 * (1.0 - kBm25B + kBm25B * static_cast<double>(len) / index_.average_length);
    }

    // Postings term by term, documents ascending since they were added so.
    const std::size_t terms = term_count_;
    index_.post_begin.assign(terms + 1, 0);
    for (const Pair& p : pairs_) ++index_.post_begin[p.term + 1];
    for (std::size_t t = 0; t < terms; ++t) index_.post_begin[t + 1] += index_.post_begin[t];
    index_.post_doc.resize(pairs_.size());
    index_.post_count.resize(pairs_.size());
    index_.best.assign(terms, 0.0f);
    std::vector<uint32_t> fill(index_.post_begin.begin(), index_.post_begin.end() - 1);
    std::vector<double> best(terms, 0.0);
    uint32_t doc = 0;
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
      while (i >= doc_pairs_end_[doc]) ++doc;
      const Pair& p = pairs_[i];
      const uint32_t at = fill[p.term]++;
      index_.post_doc[at] = doc;
      index_.post_count[at] = p.count;
      const double f = p.count;
      best[p.term] =
          std::max(best[p.term], f * (kBm25K1 + 1) / (f + index_.length_norm[index_.length[doc]]));
    }
    for (std::size_t t = 0; t < terms; ++t) {
      float b = static_cast<float>(best[t]);
      if (static_cast<double>(b) < best[t]) b = std::nextafter(b, 1e30f);
      index_.best[t] = b;
    }
    std::vector<Pair>().swap(pairs_);
    std::vector<std::size_t>().swap(doc_pairs_end_);
    index_.strings.ShrinkToFit();
    index_.offset.shrink_to_fit();
    index_.length.shrink_to_fit();
  }

 private:
  struct Pair {
    uint32_t term;
    uint16_t count;
  };

  // Adds the whole lines of `text` (at file offset `text_at`); returns the
  // bytes taken.
  std::size_t TakeLines(int pos, std::string_view text, std::size_t text_at) {
    std::size_t at = 0;
    for (;;) {
      const std::size_t nl = text.find('\n', at);
      if (nl == std::string_view::npos) return at;
      if (!skipping_) AddLine(pos, text.substr(at, nl - at), text_at + at);
      skipping_ = false;
      at = nl + 1;
    }
  }

  void AddLine(int pos, std::string_view line, std::size_t offset) {
    if (offset > static_cast<std::size_t>(format::kOffsetMax)) return;
    if (line.size() + 1 > format::kDataLineMax) return;  // longer than the format allows
    // A NUL is in no sound line: the zeros past the end of a file cut short
    // under its mapping, or damage.
    if (line.find('\0') != std::string_view::npos) return;
    doc_terms_.clear();
    uint32_t tokens = 0;
    const bool ok = DocumentText(line, pos, [&](std::string_view piece) {
      ForEachToken(piece, scratch_, [&](std::string_view token) {
        ++tokens;
        doc_terms_.push_back(TermOf(token));
      });
    });
    if (!ok) return;
    std::sort(doc_terms_.begin(), doc_terms_.end());
    for (std::size_t i = 0; i < doc_terms_.size();) {
      std::size_t j = i;
      while (j < doc_terms_.size() && doc_terms_[j] == doc_terms_[i]) ++j;
      pairs_.push_back(
          {doc_terms_[i], static_cast<uint16_t>(j - i)});  // a line holds < 2^16 tokens
      i = j;
    }
    doc_pairs_end_.push_back(pairs_.size());
    index_.offset.push_back(static_cast<uint32_t>(offset));
    index_.length.push_back(static_cast<uint16_t>(tokens));
    max_length_ = std::max(max_length_, tokens);
    total_tokens_ += tokens;
  }

  // The dense id of the term `token` reduces to, reducing it on first sight.
  uint32_t TermOf(std::string_view token) {
    bool added = false;
    const uint32_t entry = index_.strings.Insert(token, &added);
    uint32_t term = index_.strings.term(entry);
    if (term != StringTable::kNone) return term;
    const std::string reduced = FullTextTerm(db_, token);
    if (reduced == token) {
      term = term_count_++;
    } else {
      const uint32_t target = index_.strings.Insert(reduced, &added);
      term = index_.strings.term(target);
      if (term == StringTable::kNone) {
        term = term_count_++;
        index_.strings.set_term(target, term);
      }
    }
    index_.strings.set_term(entry, term);
    return term;
  }

  const Database& db_;
  Index& index_;
  std::string scratch_;
  std::vector<uint32_t> doc_terms_;
  std::vector<Pair> pairs_;                 // (term, count) of every document in turn
  std::vector<std::size_t> doc_pairs_end_;  // where each document's pairs end
  uint32_t term_count_ = 0;
  uint32_t max_length_ = 0;
  uint64_t total_tokens_ = 0;
  bool skipping_ = false;  // the rest of an overlong line is being passed over
};

}  // namespace

uint32_t StringTable::Hash(std::string_view s) {
  // FNV-1a: strings are short words.
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

uint32_t StringTable::Find(std::string_view s) const {
  if (slots_.empty()) return kNone;
  const uint32_t h = Hash(s);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = h & mask;; k = (k + 1) & mask) {
    const uint32_t slot = slots_[k];
    if (slot == 0) return kNone;
    const Entry& e = entries_[slot - 1];
    if (e.hash == h && text(e) == s) return slot - 1;
  }
}

uint32_t StringTable::Insert(std::string_view s, bool* added) {
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
  const uint32_t h = Hash(s);
  const std::size_t mask = slots_.size() - 1;
  std::size_t k = h & mask;
  for (;; k = (k + 1) & mask) {
    const uint32_t slot = slots_[k];
    if (slot == 0) break;
    const Entry& e = entries_[slot - 1];
    if (e.hash == h && text(e) == s) {
      *added = false;
      return slot - 1;
    }
  }
  entries_.push_back(
      {static_cast<uint32_t>(arena_.size()), static_cast<uint32_t>(s.size()), kNone, h});
  arena_.append(s);
  slots_[k] = static_cast<uint32_t>(entries_.size());
  *added = true;
  return static_cast<uint32_t>(entries_.size() - 1);
}

void StringTable::Grow() {
  std::vector<uint32_t> slots(std::max(kFirstSlots, slots_.size() * 2), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t k = entries_[i].hash & mask;
    while (slots[k] != 0) k = (k + 1) & mask;
    slots[k] = static_cast<uint32_t>(i + 1);
  }
  slots_.swap(slots);
}

void StringTable::ShrinkToFit() {
  arena_.shrink_to_fit();
  entries_.shrink_to_fit();
}

std::size_t StringTable::bytes() const {
  return arena_.capacity() + entries_.capacity() * sizeof(Entry) +
         slots_.capacity() * sizeof(uint32_t);
}

std::size_t Index::bytes() const {
  return offset.capacity() * sizeof(uint32_t) + length.capacity() * sizeof(uint16_t) +
         length_norm.capacity() * sizeof(double) + strings.bytes() +
         post_begin.capacity() * sizeof(uint32_t) + post_doc.capacity() * sizeof(uint32_t) +
         post_count.capacity() * sizeof(uint16_t) + best.capacity() * sizeof(float);
}

const Index& SessionIndex(const Database& db) {
  const Database::Impl& impl = detail::DatabaseAccess::impl(db);
  std::call_once(impl.fulltext_once, [&db, &impl] {
    auto index = std::make_shared<Index>();
    Builder builder(db, index.get());
    for (int pos = 1; pos <= NUMPARTS; ++pos) {
      index->pos_begin[pos] = static_cast<uint32_t>(index->offset.size());
      if (impl.source.has_data(pos)) builder.AddFile(pos, impl.source.data_file(pos));
    }
    builder.Finish();
    impl.fulltext = std::move(index);
  });
  return *static_cast<const Index*>(impl.fulltext.get());
}

}  // namespace fulltext

std::vector<std::string> FullTextTokens(std::string_view text) {
  std::vector<std::string> out;
  std::string scratch;
  fulltext::ForEachToken(text, scratch, [&](std::string_view t) { out.emplace_back(t); });
  return out;
}

std::string FullTextTerm(const Database& db, std::string_view token) {
  for (int pos = 1; pos <= NUMPARTS; ++pos)
    if (db.Lookup(token, pos)) return std::string(token);
  for (int pos = 1; pos <= NUMPARTS; ++pos) {
    for (const std::string& base : db.BaseForms(token, pos))
      if (db.Lookup(base, pos)) return base;
  }
  return std::string(token);
}

FullTextIndexInfo FullTextIndexSize(const Database& db) {
  const fulltext::Index& index = fulltext::SessionIndex(db);
  FullTextIndexInfo info;
  info.documents = index.documents();
  info.terms = index.terms();
  info.strings = index.strings.size();
  info.postings = index.post_doc.size();
  info.bytes = index.bytes();
  info.average_length = index.average_length;
  return info;
}

}  // namespace lexora
