// Index entries: finding a word's line in the index file of its part of
// speech and turning it into an Index record.
//
// A damaged index line never makes the parser read past the line: fields are
// read in order until the first one that is missing or not a number in range,
// and everything after it stays empty.  Each array holds exactly what was
// read, and its count says so.  Pointer symbols the table does not know are
// skipped.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/binsearch.h"
#include "lexora/globals.h"
#include "lexora/lxassert.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "search/fields.h"
#include "search/internal.h"
#include "search/search_state.h"

namespace lexora::detail {
namespace {

// The parse into a search's IndexLineRead, whose texts stay views of the line.
struct ReadInto {
  IndexLineRead& e;
  void start(std::string_view wd, std::string_view pos) {
    e.wd = wd;
    e.pos = pos;
    e.sense_cnt = 0;
    e.ptruse.clear();
    e.offsets.clear();
  }
  void sense_count(int16_t n) { e.sense_cnt = n; }
  void reserve(size_t, size_t) {}
  void pointer(int16_t type) { e.ptruse.push_back(type); }
  void offset(int32_t off) { e.offsets.push_back(off); }
};

// An Index record and everything it points to live in one block: the
// header, the offsets, the pointer types, then the two texts. free_index
// frees the pointed-to parts only when they lie outside that block, so a
// record put together field by field is freed as before.
IndexPtr make_index_record(const IndexLineRead& e) {
  const size_t offs = e.offsets.size() * sizeof(int32_t);
  const size_t ptrs = e.ptruse.size() * sizeof(int16_t);
  const size_t size = sizeof(Index) + offs + ptrs + e.wd.size() + 1 + e.pos.size() + 1;
  char* block = static_cast<char*>(std::malloc(size));
  LX_ASSERT(block, "search");
  static_assert(sizeof(Index) % alignof(int32_t) == 0 && alignof(int32_t) >= alignof(int16_t));
  IndexPtr idx = new (block) Index{};
  char* at = block + sizeof(Index);
  idx->sense_cnt = e.sense_cnt;
  idx->off_cnt = static_cast<int16_t>(e.offsets.size());
  if (offs != 0) {
    idx->offset = reinterpret_cast<int32_t*>(at);
    std::memcpy(at, e.offsets.data(), offs);
    at += offs;
  }
  idx->ptruse_cnt = static_cast<int16_t>(e.ptruse.size());
  if (ptrs != 0) {
    idx->ptruse = reinterpret_cast<int16_t*>(at);
    std::memcpy(at, e.ptruse.data(), ptrs);
    at += ptrs;
  }
  idx->wd = at;
  std::memcpy(at, e.wd.data(), e.wd.size());
  at += e.wd.size();
  *at++ = '\0';
  idx->pos = at;
  std::memcpy(at, e.pos.data(), e.pos.size());
  at[e.pos.size()] = '\0';
  return idx;
}

}  // namespace

bool read_index_line(Ctx& c, const char* word, int dbase) {
  if (dbase < NOUN || dbase > ADV) return false;
  if (!c.src.has_index(dbase)) {
    c.error(std::string("Error: ") + partnames[dbase] + " indexfile not open\n");
    return false;
  }
  // No lemma is empty; an empty word would only match the blank-keyed lines
  // that may head a file.
  if (word == nullptr || word[0] == '\0') return false;
  std::string_view line;
  if (!c.src.index_line(dbase, word, c.parse_line, line)) return false;
  ReadInto into{c.index_entry};
  return parse_index_text(line, into);
}

IndexPtr index_lookup(Ctx& c, const char* word, int dbase) {
  if (!read_index_line(c, word, dbase)) return nullptr;
  return make_index_record(c.index_entry);
}

IndexPtr getindex(Ctx& c, const char* searchstr, int dbase) {
  // A search string is at most 255 characters; a longer one is refused
  // rather than cut, since a cut string would name another word.
  if (searchstr == nullptr || std::strlen(searchstr) > LX_MAXSTR) return nullptr;
  // Without an underscore, hyphen or period every variant is the string itself.
  if (std::strpbrk(searchstr, "_-.") == nullptr) return index_lookup(c, searchstr, dbase);

  constexpr int kVariants = 5;
  std::string variant[kVariants];
  variant[0] = searchstr;
  for (char c : variant[0]) {
    variant[1].push_back(c == '_' ? '-' : c);
    variant[2].push_back(c == '-' ? '_' : c);
    if (c != '_' && c != '-') variant[3].push_back(c);
    if (c != '.') variant[4].push_back(c);
  }
  for (int i = 1; i < kVariants; ++i)
    if (variant[i] == variant[0]) variant[i].clear();

  // A lower-numbered variant wins: the first one found is the entry.
  for (int i = 0; i < kVariants; ++i) {
    if (variant[i].empty()) continue;
    if (IndexPtr idx = index_lookup(c, variant[i].c_str(), dbase)) return idx;
  }
  return nullptr;
}

}  // namespace lexora::detail

// --- the classic interface -------------------------------------------------------

IndexPtr index_lookup(const char* word, int dbase) {
  // Reads no flag and no counter: the classic context as it is.
  return lexora::detail::index_lookup(lexora::search_state(), word, dbase);
}

IndexPtr getindex(const char* searchstr, int dbase) {
  lexora::detail::ClassicCall call;
  return lexora::detail::getindex(call.ctx(), searchstr, dbase);
}

void free_index(IndexPtr idx) {
  if (idx == nullptr) return;
  const lexora::detail::RecordBlock block(idx);
  for (void* part : {static_cast<void*>(idx->wd), static_cast<void*>(idx->pos),
                     static_cast<void*>(idx->ptruse), static_cast<void*>(idx->offset)})
    block.release(part);
  std::free(idx);
}
