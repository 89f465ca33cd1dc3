// Optimal-string-alignment distance on bytes (Levenshtein with adjacent
// transpositions), computed row by row so that lemmas sharing a prefix share
// its rows.
#ifndef LEXORA_LIB_SESSION_OSA_H_
#define LEXORA_LIB_SESSION_OSA_H_

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace lexora {

// Rows of the distance between the first d bytes of a candidate and every
// prefix of the query, for candidates taken one byte at a time along the paths
// of a trie. Only the band of cells within the distance allowed is computed;
// every other cell counts as "too far" (max + 1).
class OsaRows {
 public:
  OsaRows(std::string_view query, int max_distance)
      : query_(query),
        n_(query.size()),
        max_(max_distance),
        far_(max_distance + 1),
        depth_limit_(query.size() + static_cast<std::size_t>(max_distance)),
        cells_((depth_limit_ + 1) * (n_ + 1), far_) {
    for (std::size_t j = 0; j <= n_ && j <= static_cast<std::size_t>(max_); ++j)
      cells_[j] = static_cast<int>(j);
  }

  // The deepest row that can still hold a cell within the distance allowed.
  std::size_t depth_limit() const { return depth_limit_; }

  // Computes row `depth` (1..depth_limit()) for candidate byte `c` at that
  // depth, `prev` being the byte before it; the rows above must be those of the
  // same candidate. Returns a lower bound of the distance of every candidate
  // that runs through this row and is between `min_len` and `max_len` bytes
  // long (both >= depth): each cell, plus the difference in length between
  // the rest of the query and the rest of the candidate still to make up.
  int Extend(std::size_t depth, char c, char prev, std::size_t min_len, std::size_t max_len) {
    const std::size_t w = n_ + 1;
    int* row = &cells_[depth * w];
    const int* up = row - w;
    const int* up2 = depth >= 2 ? up - w : nullptr;
    const std::size_t m = static_cast<std::size_t>(max_);
    const std::size_t lo = depth > m ? depth - m : 0;
    const std::size_t hi = std::min(n_, depth + m);
    if (lo > 0) row[lo - 1] = far_;
    if (hi < n_) row[hi + 1] = far_;
    // rest + depth must lie in [min_len, max_len] for a cell to cost nothing more
    const std::size_t shortest = min_len - depth, longest = max_len - depth;
    auto gap = [&](std::size_t j) {
      const std::size_t rest = n_ - j;  // query bytes still to match
      std::size_t g = rest < shortest ? shortest - rest : rest > longest ? rest - longest : 0;
      return static_cast<int>(std::min<std::size_t>(g, m + 1));
    };
    int best = far_;
    std::size_t j = lo;
    if (j == 0) {
      row[0] = std::min(static_cast<int>(depth), far_);
      best = row[0] + gap(0);
      j = 1;
    }
    const bool swap_possible = up2 != nullptr;
    for (; j <= hi; ++j) {
      int v = std::min(up[j] + 1, row[j - 1] + 1);
      v = std::min(v, up[j - 1] + (query_[j - 1] == c ? 0 : 1));
      if (swap_possible && j >= 2 && query_[j - 2] == c && query_[j - 1] == prev)
        v = std::min(v, up2[j - 2] + 1);
      v = std::min(v, far_);
      row[j] = v;
      best = std::min(best, v + gap(j));
    }
    return best;
  }

  // The distance of the candidate that ends at row `depth` (max + 1 when it is
  // beyond the distance allowed).
  int Distance(std::size_t depth) const {
    if (depth + static_cast<std::size_t>(max_) < n_) return far_;
    return cells_[depth * (n_ + 1) + n_];
  }

 private:
  std::string_view query_;
  std::size_t n_;
  int max_;
  int far_;
  std::size_t depth_limit_;
  std::vector<int> cells_;
};

// The whole distance between two byte strings, with no bound.
inline int OsaDistance(std::string_view a, std::string_view b) {
  const std::size_t w = b.size() + 1;
  std::vector<int> d((a.size() + 1) * w);
  for (std::size_t j = 0; j < w; ++j) d[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    d[i * w] = static_cast<int>(i);
    for (std::size_t j = 1; j < w; ++j) {
      int v = std::min(d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1);
      v = std::min(v, d[(i - 1) * w + j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1));
      if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        v = std::min(v, d[(i - 2) * w + j - 2] + 1);
      d[i * w + j] = v;
    }
  }
  return d[a.size() * w + b.size()];
}

}  // namespace lexora

#endif  // LEXORA_LIB_SESSION_OSA_H_
