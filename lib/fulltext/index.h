// The in-memory full-text index of one session and the pieces it is made of:
// the tokenizer, the table of strings (tokens and terms) and the postings.
#ifndef LEXORA_LIB_FULLTEXT_INDEX_H_
#define LEXORA_LIB_FULLTEXT_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/database.h"

namespace lexora::fulltext {

// A byte that belongs to a token: ASCII letter or digit, or 0x80 and above.
inline bool IsTokenByte(unsigned char c) {
  return c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

inline char LowerTokenByte(unsigned char c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
}

// Calls fn(token) for each token of `text` in order; `scratch` holds the
// lowered token while fn runs.
template <typename Fn>
void ForEachToken(std::string_view text, std::string& scratch, Fn&& fn) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && !IsTokenByte(static_cast<unsigned char>(text[i]))) ++i;
    if (i == n) break;
    scratch.clear();
    while (i < n && IsTokenByte(static_cast<unsigned char>(text[i]))) {
      scratch.push_back(LowerTokenByte(static_cast<unsigned char>(text[i])));
      ++i;
    }
    fn(std::string_view(scratch));
  }
}

// Strings (tokens and terms) to the term each reduces to: open addressing
// over one arena of bytes. A term is also its own entry.
class StringTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // The entry of `s`, or kNone.
  uint32_t Find(std::string_view s) const;
  // The entry of `s`, added (with term kNone) when missing; *added says which.
  uint32_t Insert(std::string_view s, bool* added);

  uint32_t term(uint32_t entry) const { return entries_[entry].term; }
  void set_term(uint32_t entry, uint32_t term) { entries_[entry].term = term; }
  std::size_t size() const { return entries_.size(); }
  std::size_t bytes() const;
  void ShrinkToFit();

 private:
  struct Entry {
    uint32_t at;  // in arena_
    uint32_t size;
    uint32_t term;  // the dense term id it reduces to
    uint32_t hash;
  };
  static uint32_t Hash(std::string_view s);
  std::string_view text(const Entry& e) const {
    return std::string_view(arena_).substr(e.at, e.size);
  }
  void Grow();

  std::string arena_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // entry + 1, 0 when empty; size a power of two
};

struct alignas(lexora::kCacheLineBytes) Index {
  // Documents are numbered noun first, then verb, adjective, adverb, each in
  // offset order: the order of equal scores.
  uint32_t pos_begin[6] = {};    // part of speech p holds [pos_begin[p], pos_begin[p + 1])
  std::vector<uint32_t> offset;  // per document
  std::vector<uint16_t> length;  // per document: its tokens
  double average_length = 0;
  std::vector<double> length_norm;  // k1 * (1 - b + b * |D| / avgdl) for each |D|

  StringTable strings;
  // Postings of term t: [post_begin[t], post_begin[t + 1]) of post_doc and
  // post_count, documents ascending.
  std::vector<uint32_t> post_begin;
  std::vector<uint32_t> post_doc;
  std::vector<uint16_t> post_count;
  std::vector<float> best;  // per term: the largest f(k1+1)/(f+norm), rounded up

  std::size_t documents() const { return offset.size(); }
  std::size_t terms() const { return post_begin.empty() ? 0 : post_begin.size() - 1; }
  std::size_t bytes() const;
  int pos_of(uint32_t doc) const {
    int p = 1;
    while (p < 4 && doc >= pos_begin[p + 1]) ++p;
    return p;
  }
};

}  // namespace lexora::fulltext

#endif  // LEXORA_LIB_FULLTEXT_INDEX_H_
