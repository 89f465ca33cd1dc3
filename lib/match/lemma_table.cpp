// Building the folded lemma table: the session's lemmas folded once, then
// ordered by folded form and by Soundex code.
#include "match/lemma_table.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "lexora/fold.h"
#include "lexora/match.h"
#include "session/access.h"
#include "session/database_impl.h"

namespace lexora {
namespace detail {
namespace {

// Folds the session's lemmas into one text buffer, then sorts lemma numbers instead of strings, so
// that folded forms and Soundex codes can both be bisected. SessionFolded keeps the result with
// the database, and FoldedLemmaView takes positions in folded order and maps them through
// by_folded to lemma numbers.
FoldedTable BuildFolded(const Database& db) {
  FoldedTable table;
  SessionLemmas(db);
  table.lemmas = DatabaseAccess::impl(db).lemmas;
  const LemmaList& lemmas = *table.lemmas;
  table.start.reserve(lemmas.size() + 1);
  table.soundex.reserve(lemmas.size());
  // With this leading 0, lemma i ends where lemma i + 1 starts, and the last one has an end too.
  table.start.push_back(0);
  for (std::size_t i = 0; i < lemmas.size(); ++i) {
    const std::string_view shown = lemmas.shown_at(i);
    // Offsets are 32 bits: a table that would pass them ends there (a
    // folded form is at most three times as long as its lemma).
    if (table.text.size() + 3 * shown.size() + 16 > std::numeric_limits<uint32_t>::max()) break;
    FoldAppend(shown, table.text);
    table.start.push_back(static_cast<uint32_t>(table.text.size()));
    table.soundex.push_back(PackSoundex(Soundex(shown)));
  }
  table.text.shrink_to_fit();
  // Taken from the table, not from lemmas, because the loop may have stopped early.
  const auto n = static_cast<uint32_t>(table.size());
  table.by_folded.resize(n);
  for (uint32_t i = 0; i < n; ++i) table.by_folded[i] = i;
  std::sort(table.by_folded.begin(), table.by_folded.end(), [&](uint32_t a, uint32_t b) {
    const std::string_view fa = table.folded(a), fb = table.folded(b);
    return fa != fb ? fa < fb : a < b;
  });
  for (uint32_t i = 0; i < n; ++i)
    if (table.soundex[i] != 0) table.by_soundex.push_back(i);
  table.by_soundex.shrink_to_fit();
  // The numbers went in ascending, so a stable sort leaves equal codes in lemma order.
  std::stable_sort(table.by_soundex.begin(), table.by_soundex.end(),
                   [&](uint32_t a, uint32_t b) { return table.soundex[a] < table.soundex[b]; });
  return table;
}

}  // namespace

uint32_t PackSoundex(std::string_view code) {
  uint32_t packed = 0;
  // The first character lands in the highest byte, so packed codes sort as their text does: "A100"
  // gives 0x41313030.
  for (std::size_t i = 0; i < 4; ++i)
    packed = (packed << 8) | (i < code.size() ? static_cast<unsigned char>(code[i]) : 0u);
  return packed;
}

const FoldedTable& SessionFolded(const Database& db) {
  const Database::Impl& impl = DatabaseAccess::impl(db);
  // Concurrent first callers wait for one build; if it throws, the next call tries again.
  std::call_once(impl.folded_once,
                 [&] { impl.folded = std::make_shared<const FoldedTable>(BuildFolded(db)); });
  return *static_cast<const FoldedTable*>(impl.folded.get());
}

}  // namespace detail

FoldedLemmaView Database::FoldedLemmas() const {
  return FoldedLemmaView(&detail::SessionFolded(*this));
}

std::size_t FoldedLemmaView::size() const { return table_->size(); }
std::string_view FoldedLemmaView::folded(std::size_t i) const {
  return table_->folded(table_->by_folded[i]);
}
std::string_view FoldedLemmaView::shown(std::size_t i) const {
  return table_->shown(table_->by_folded[i]);
}
// Compares bytes, so the key must already be folded; returns size() when every form is below it.
std::size_t FoldedLemmaView::lower_bound(std::string_view key) const {
  return static_cast<std::size_t>(
      std::partition_point(table_->by_folded.begin(), table_->by_folded.end(),
                           [&](uint32_t i) { return table_->folded(i) < key; }) -
      table_->by_folded.begin());
}

}  // namespace lexora
