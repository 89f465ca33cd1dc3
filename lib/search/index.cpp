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
    int16_t type = getptrtype(f[at++].data());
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

template <typename T>
T* copy_array(const std::vector<T>& v) {
  if (v.empty()) return nullptr;
  T* out = static_cast<T*>(std::malloc(v.size() * sizeof(T)));
  LX_ASSERT(out, "search");
  std::memcpy(out, v.data(), v.size() * sizeof(T));
  return out;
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
  const IndexLineRead& e = c.index_entry;
  IndexPtr idx = static_cast<IndexPtr>(std::calloc(1, sizeof(Index)));
  LX_ASSERT(idx, "search");
  idx->wd = copy_text(e.wd);
  LX_ASSERT(idx->wd, "search");
  idx->pos = copy_text(e.pos);
  LX_ASSERT(idx->pos, "search");
  idx->sense_cnt = e.sense_cnt;
  idx->ptruse = copy_array(e.ptruse);
  idx->ptruse_cnt = static_cast<int16_t>(e.ptruse.size());
  idx->offset = copy_array(e.offsets);
  idx->off_cnt = static_cast<int16_t>(e.offsets.size());
  return idx;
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
  std::free(idx->wd);
  std::free(idx->pos);
  std::free(idx->ptruse);
  std::free(idx->offset);
  std::free(idx);
}
