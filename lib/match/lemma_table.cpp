// Building the lemma table: the index files are copied out of their mappings
// a chunk at a time under the SIGBUS guard, their lemmas merged into index
// order, folded once, and ordered by folded form and by Soundex code.
#include "match/lemma_table.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>

#include "dbfile/dbfile.h"
#include "lexora/entry.h"
#include "lexora/fold.h"
#include "lexora/match.h"
#include "lexora/types.h"
#include "session/access.h"

namespace lexora {
namespace {

// Bytes of an index file copied out of its mapping at a time.
constexpr std::size_t kCopyChunk = std::size_t{64} << 10;

struct RawLemma {
  std::string written;  // as in the index file, underscores kept
  int pos;
  int senses;
};

// The lemmas of some whole lines of an index file. Lines that start with a
// blank (the notice at the head of the file) or carry no lemma are passed over.
void CollectLemmas(std::string_view file, int pos, std::vector<RawLemma>* out) {
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = file.find('\n', at);
    if (end == std::string_view::npos) end = file.size();
    std::string_view line = file.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == ' ') continue;
    const std::size_t blank = line.find(' ');
    std::string_view lemma = line.substr(0, blank);
    if (lemma.find('\0') != std::string_view::npos) continue;  // zeros, not a lemma
    int senses = 0;
    if (blank != std::string_view::npos) {  // lemma, part-of-speech letter, sense count
      const std::size_t second = line.find(' ', blank + 1);
      if (second != std::string_view::npos) {
        std::string_view rest = line.substr(second + 1);
        auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), senses);
        if (ec != std::errc() || senses < 0) senses = 0;
      }
    }
    out->push_back({std::string(lemma), pos, senses});
  }
}

void CollectFileLemmas(std::string_view file, int pos, std::vector<RawLemma>* out) {
  std::string text;  // the lines copied and not yet collected
  for (std::size_t at = 0; at < file.size();) {
    const std::size_t n = std::min(kCopyChunk, file.size() - at);
    const std::size_t old = text.size();
    text.resize(old + n);
    if (!guarded_copy(text.data() + old, file.data() + at, n)) return;  // cut short: its lines so far
    at += n;
    const std::size_t nl = text.rfind('\n');
    if (nl == std::string::npos) continue;
    CollectLemmas(std::string_view(text).substr(0, nl + 1), pos, out);
    text.erase(0, nl + 1);
  }
  CollectLemmas(text, pos, out);  // a last line without a newline
}

}  // namespace

uint32_t PackSoundex(std::string_view code) {
  uint32_t packed = 0;
  for (std::size_t i = 0; i < 4; ++i)
    packed = (packed << 8) | (i < code.size() ? static_cast<unsigned char>(code[i]) : 0u);
  return packed;
}

Database::LemmaTable Database::LemmaTable::Build(const Database& db) {
  std::vector<RawLemma> raw;
  for (int pos = 1; pos <= NUMPARTS; ++pos) CollectFileLemmas(detail::DatabaseAccess::index_bytes(db, pos), pos, &raw);
  std::stable_sort(raw.begin(), raw.end(),
                   [](const RawLemma& a, const RawLemma& b) { return a.written < b.written; });
  LemmaTable table;
  std::string_view previous;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const RawLemma& r = raw[i];
    if (i > 0 && r.written == previous) {
      table.lemmas.back().pos_mask |= static_cast<uint8_t>(1u << r.pos);
      table.lemmas.back().senses += r.senses;
      continue;
    }
    previous = r.written;
    // Offsets are 32 bits: a table that would pass them ends there.
    if (table.text.size() + 3 * r.written.size() + 16 > std::numeric_limits<uint32_t>::max()) break;
    Lemma lemma;
    lemma.shown = static_cast<uint32_t>(table.text.size());
    const std::string shown = ShownLemma(r.written);
    table.text += shown;
    lemma.folded = static_cast<uint32_t>(table.text.size());
    FoldAppend(shown, table.text);
    lemma.end = static_cast<uint32_t>(table.text.size());
    lemma.soundex = PackSoundex(Soundex(shown));
    lemma.pos_mask = static_cast<uint8_t>(1u << r.pos);
    lemma.senses = r.senses;
    table.lemmas.push_back(lemma);
  }
  table.text.shrink_to_fit();
  const auto n = static_cast<uint32_t>(table.lemmas.size());
  table.by_folded.resize(n);
  for (uint32_t i = 0; i < n; ++i) table.by_folded[i] = i;
  std::sort(table.by_folded.begin(), table.by_folded.end(), [&](uint32_t a, uint32_t b) {
    const std::string_view fa = table.folded(a), fb = table.folded(b);
    return fa != fb ? fa < fb : a < b;
  });
  for (uint32_t i = 0; i < n; ++i)
    if (table.lemmas[i].soundex != 0) table.by_soundex.push_back(i);
  std::stable_sort(table.by_soundex.begin(), table.by_soundex.end(), [&](uint32_t a, uint32_t b) {
    return table.lemmas[a].soundex < table.lemmas[b].soundex;
  });
  return table;
}

const Database::LemmaTable& Database::lemma_table() const {
  std::call_once(lemma_once_, [this] { lemma_table_ = std::make_shared<const LemmaTable>(LemmaTable::Build(*this)); });
  return *lemma_table_;
}

}  // namespace lexora
