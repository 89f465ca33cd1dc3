// Reading a session's lemmas: each index file is copied out of its mapping a
// chunk at a time under the SIGBUS guard and its lemmas kept back to back,
// then the four files are merged into index order, a lemma of several files
// once.
#include "session/lemmas.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "dbfile/dbfile.h"
#include "lexora/types.h"
#include "session/access.h"
#include "session/database_impl.h"

namespace lexora::detail {
namespace {

// Bytes of an index file copied out of its mapping at a time.
constexpr std::size_t kCopyChunk = std::size_t{64} << 10;

// The lemmas of one index file as written, in the file's order.
struct FileLemmas {
  std::string written;             // lemma after lemma
  std::vector<uint32_t> start{0};  // lemma i is written[start[i], start[i + 1])
  std::vector<int32_t> senses;

  std::size_t size() const { return senses.size(); }
  std::string_view at(std::size_t i) const {
    return std::string_view(written).substr(start[i], start[i + 1] - start[i]);
  }
};

// Adds the lemmas of some whole lines of an index file. Lines that start
// with a blank (the notice at the head of the file) or carry no lemma are
// passed over.
void CollectLines(std::string_view text, FileLemmas* out) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == ' ') continue;
    const std::size_t blank = line.find(' ');
    const std::string_view lemma = line.substr(0, blank);
    if (lemma.find('\0') != std::string_view::npos) continue;  // zeros, not a lemma
    int senses = 0;
    if (blank != std::string_view::npos) {  // lemma, part-of-speech letter, sense count
      const std::size_t second = line.find(' ', blank + 1);
      if (second != std::string_view::npos) {
        const std::string_view rest = line.substr(second + 1);
        auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), senses);
        if (ec != std::errc() || senses < 0) senses = 0;
      }
    }
    // An index file is below 2 GiB: its lemma bytes fit 32-bit offsets.
    out->written += lemma;
    out->start.push_back(static_cast<uint32_t>(out->written.size()));
    out->senses.push_back(senses);
  }
}

// The lemmas of one mapped index file. When the mapping faults (the file
// shrank), the lines wholly before the first page it no longer backs.
FileLemmas ReadFile(std::string_view file) {
  FileLemmas out;
  std::string text;  // the lines copied and not yet collected; no newline before `old`
  bool cut = false;
  for (std::size_t at = 0; at < file.size();) {
    const std::size_t n = std::min(kCopyChunk, file.size() - at);
    const std::size_t old = text.size();
    text.resize(old + n);
    const std::size_t kept = guarded_copy_readable(text.data() + old, file.data() + at, n);
    at += kept;
    const void* nl = kept == 0 ? nullptr : ::memrchr(text.data() + old, '\n', kept);
    text.resize(old + kept);
    if (nl != nullptr) {
      const std::size_t whole = static_cast<const char*>(nl) - text.data() + 1;
      CollectLines(std::string_view(text).substr(0, whole), &out);
      text.erase(0, whole);
    }
    if (kept < n) {
      cut = true;
      break;
    }
  }
  if (!cut) CollectLines(text, &out);  // a last line without a newline
  return out;
}

int32_t AddSenses(int32_t a, int32_t b) {
  return a > std::numeric_limits<int32_t>::max() - b ? std::numeric_limits<int32_t>::max() : a + b;
}

LemmaList ReadLemmas(const Database& db) {
  FileLemmas files[NUMPARTS + 1];
  // Each file's lemmas in bytewise order: the file's own order when it is
  // sorted, as a sound one is.
  std::vector<uint32_t> order[NUMPARTS + 1];
  for (int pos = 1; pos <= NUMPARTS; ++pos) {
    const FileLemmas& f = files[pos] = ReadFile(DatabaseAccess::index_bytes(db, pos));
    bool sorted = true;
    for (std::size_t i = 1; i < f.size() && sorted; ++i) sorted = !(f.at(i) < f.at(i - 1));
    if (sorted) continue;
    order[pos].resize(f.size());
    for (uint32_t i = 0; i < f.size(); ++i) order[pos][i] = i;
    std::stable_sort(order[pos].begin(), order[pos].end(),
                     [&](uint32_t a, uint32_t b) { return f.at(a) < f.at(b); });
  }
  auto nth = [&](int pos, std::size_t k) { return order[pos].empty() ? k : order[pos][k]; };

  LemmaList list;
  list.start.push_back(0);
  std::size_t next[NUMPARTS + 1] = {};
  std::string_view last;  // the written form of the lemma last kept
  for (;;) {
    int from = 0;
    std::string_view least;
    for (int pos = 1; pos <= NUMPARTS; ++pos) {
      if (next[pos] == files[pos].size()) continue;
      const std::string_view w = files[pos].at(nth(pos, next[pos]));
      if (from == 0 || w < least) {
        from = pos;
        least = w;
      }
    }
    if (from == 0) break;
    const int32_t senses = files[from].senses[nth(from, next[from]++)];
    if (!list.pos_mask.empty() && least == last) {
      list.pos_mask.back() |= static_cast<uint8_t>(1u << from);
      list.senses.back() = AddSenses(list.senses.back(), senses);
      continue;
    }
    // Offsets are 32 bits: a list that would pass them ends there.
    if (list.shown.size() + least.size() > std::numeric_limits<uint32_t>::max()) break;
    const std::size_t at = list.shown.size();
    list.shown += least;
    std::replace(list.shown.begin() + static_cast<std::ptrdiff_t>(at), list.shown.end(), '_', ' ');
    list.start.push_back(static_cast<uint32_t>(list.shown.size()));
    list.pos_mask.push_back(static_cast<uint8_t>(1u << from));
    list.senses.push_back(senses);
    last = least;
  }
  list.shown.shrink_to_fit();
  list.start.shrink_to_fit();
  list.pos_mask.shrink_to_fit();
  list.senses.shrink_to_fit();
  return list;
}

}  // namespace

const LemmaList& SessionLemmas(const Database& db) {
  const Database::Impl& impl = DatabaseAccess::impl(db);
  std::call_once(impl.lemmas_once,
                 [&] { impl.lemmas = std::make_shared<const LemmaList>(ReadLemmas(db)); });
  return *impl.lemmas;
}

}  // namespace lexora::detail
