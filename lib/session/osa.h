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

// Row d holds the distances between the first d bytes of a candidate and every
// prefix of the query.
class OsaRows {
 public:
  OsaRows(std::string_view query, int max_distance)
      : query_(query), width_(query.size() + 1), max_(max_distance),
        depth_limit_(query.size() + static_cast<std::size_t>(max_distance) + 1),
        cells_((depth_limit_ + 1) * width_) {
    for (std::size_t j = 0; j < width_; ++j) cells_[j] = static_cast<int>(j);
  }

  // Computes row `depth` (>= 1) for candidate[depth - 1], rows depth - 1 and
  // depth - 2 being those of the same candidate. False when every entry of the
  // row exceeds the distance allowed: no extension of this prefix can come back
  // within it.
  bool Extend(std::string_view candidate, std::size_t depth) {
    if (depth > depth_limit_) return false;
    int* row = &cells_[depth * width_];
    const int* up = row - width_;
    const int* up2 = depth >= 2 ? up - width_ : nullptr;
    const char c = candidate[depth - 1];
    row[0] = static_cast<int>(depth);
    int best = row[0];
    for (std::size_t j = 1; j < width_; ++j) {
      int v = std::min(up[j] + 1, row[j - 1] + 1);
      v = std::min(v, up[j - 1] + (query_[j - 1] == c ? 0 : 1));
      if (up2 && j >= 2 && query_[j - 2] == c && query_[j - 1] == candidate[depth - 2])
        v = std::min(v, up2[j - 2] + 1);
      row[j] = v;
      best = std::min(best, v);
    }
    return best <= max_;
  }

  // The distance between the first `depth` bytes of the candidate and the query.
  int Distance(std::size_t depth) const { return cells_[depth * width_ + width_ - 1]; }

 private:
  std::string_view query_;
  std::size_t width_;
  int max_;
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
