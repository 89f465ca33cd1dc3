// The lemmas of a benchmark database's index files, for the benchmarks that
// cycle through real words.
#ifndef LEXORA_BENCH_INDEX_LEMMAS_H_
#define LEXORA_BENCH_INDEX_LEMMAS_H_

#include <string>
#include <string_view>
#include <vector>

#include "../lib/session/access.h"
#include "lexora/database.h"

namespace lexora::bench {

// The keys of index file `pos` (1-4) of `db` as written (underscores kept), in
// the file's order; the lines of the notice at its head are passed over.
inline std::vector<std::string> IndexFileLemmas(const Database& db, int pos) {
  std::vector<std::string> lemmas;
  const std::string_view bytes = lexora::detail::DatabaseAccess::index_bytes(db, pos);
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t nl = bytes.find('\n', at);
    if (nl == std::string_view::npos) nl = bytes.size();
    const std::string_view line = bytes.substr(at, nl - at);
    at = nl + 1;
    if (!line.empty() && line[0] != ' ') lemmas.emplace_back(line.substr(0, line.find(' ')));
  }
  return lemmas;
}

}  // namespace lexora::bench

#endif  // LEXORA_BENCH_INDEX_LEMMAS_H_
