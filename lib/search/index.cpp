// Index entries: finding a word's line in the index file of its part of
// speech and turning it into an Index record.
//
// A damaged index line never makes the parser read past the line: fields are
// read in order until the first one that is missing or not a number in range,
// and everything after it stays empty.  Each array holds exactly what was
// read, and its count says so.  Pointer symbols the table does not know are
// skipped.
#include <malloc.h>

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

namespace lexora::detail {
namespace {

// Reads the fields of one index line into the context's entry.
void parse_index_line(const std::vector<std::string_view>& f, IndexLineRead& e) {
  size_t at = 0;
  auto remaining = [&] { return f.size() - at; };

  e.wd = f[at++];
  e.pos = f[at++];
  e.sense_cnt = 0;
  e.ptruse.clear();
  e.offsets.clear();

  if (remaining() == 0) return;
  auto sense_cnt = parse_number(f[at], 10, 0, INT16_MAX);
  if (!sense_cnt) return;
  e.sense_cnt = static_cast<int16_t>(*sense_cnt);
  ++at;

  if (remaining() == 0) return;
  auto ptr_cnt = parse_number(f[at], 10, 0, INT16_MAX);
  if (!ptr_cnt) return;
  ++at;
  size_t want = static_cast<size_t>(*ptr_cnt);
  if (want > remaining()) return;  // a count the line cannot hold: the rest is not trusted
  for (size_t i = 0; i < want; ++i) {
    int16_t type = pointer_type(f[at++]);
    if (type >= 1 && type < MAXSEARCH) e.ptruse.push_back(type);
  }

  if (remaining() == 0) return;
  auto off_cnt = parse_number(f[at], 10, 0, INT16_MAX);
  if (!off_cnt) return;
  ++at;
  size_t offs = static_cast<size_t>(*off_cnt);
  if (offs > remaining()) offs = remaining();
  for (size_t i = 0; i < offs; ++i) {
    auto off = parse_number(f[at++], 10, 0, INT32_MAX);
    if (!off) break;
    e.offsets.push_back(static_cast<int32_t>(*off));
  }
}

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

// True when `p` points into the block that starts at `idx`.
bool in_record_block(const void* p, IndexPtr idx) {
  const char* base = reinterpret_cast<const char*>(idx);
  const char* q = static_cast<const char*>(p);
  return q >= base && q < base + malloc_usable_size(idx);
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
  // The line is parsed in place, in a copy the search owns.
  std::string& text = c.parse_line;
  if (!c.src.index_line(dbase, word, text)) return false;
  char* line = text.data();

  // A line longer than 8191 characters comes back cut; its last field may
  // be cut in two, so drop it rather than read a wrong number.
  size_t len = std::strlen(line);  // a NUL in the line ends it there
  if (len == LX_INDEX_LINE - 1 && line[len - 1] != '\n') {
    const char* blank = std::strrchr(line, ' ');
    len = blank == nullptr ? 0 : static_cast<size_t>(blank - line);
  }
  std::vector<std::string_view>& fields = c.fields;
  split_fields_in_place(line, len, fields);
  if (fields.size() < 2) return false;  // without its part of speech it is no entry
  parse_index_line(fields, c.index_entry);
  return true;
}

IndexPtr index_lookup(Ctx& c, const char* word, int dbase) {
  if (!read_index_line(c, word, dbase)) return nullptr;
  return make_index_record(c.index_entry);
}

IndexPtr getindex(Ctx& c, const char* searchstr, int dbase) {
  // A search string is at most 255 characters; a longer one is refused
  // rather than cut, since a cut string would name another word.
  if (searchstr == nullptr || std::strlen(searchstr) > LX_MAXSTR) return nullptr;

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
  lexora::detail::ClassicCall call;
  return lexora::detail::index_lookup(call.ctx(), word, dbase);
}

IndexPtr getindex(const char* searchstr, int dbase) {
  lexora::detail::ClassicCall call;
  return lexora::detail::getindex(call.ctx(), searchstr, dbase);
}

void free_index(IndexPtr idx) {
  if (idx == nullptr) return;
  for (void* part : {static_cast<void*>(idx->wd), static_cast<void*>(idx->pos),
                     static_cast<void*>(idx->ptruse), static_cast<void*>(idx->offset)})
    if (part != nullptr && !lexora::detail::in_record_block(part, idx)) std::free(part);
  std::free(idx);
}
