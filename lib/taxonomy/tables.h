// The tables of one taxonomy: synsets as dense node numbers in offset order,
// each with its ancestors (itself included) and their distances, sorted by
// node, its depth and its information content; what MostSimilar walks (the
// descendants of every node) is made on its first call.
#ifndef LEXORA_LIB_TAXONOMY_TABLES_H_
#define LEXORA_LIB_TAXONOMY_TABLES_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "lexora/similarity.h"

namespace lexora {

// A node reached from another and the fewest steps between them.
struct Reach {
  uint32_t node;
  uint32_t dist;
};

// jcn's distance at or below this is infinitely similar.
inline constexpr double kJcnZero = 1e-12;

// What the comparison of two nodes finds among their common ancestors (R
// included); every measure is read off it.
struct Common {
  uint32_t distance;   // least d(x, a) + d(y, a)
  uint32_t lcs_depth;  // greatest depth of a common ancestor, 0 for R alone
  uint32_t lcs_sum;    // least d(x, a) + d(y, a) among those of that depth
  double res;          // greatest information content among them
};

struct alignas(kCacheLineBytes) Taxonomy::Tables {
  int pos = 0;
  uint32_t n = 0;
  uint32_t max_depth = 0;
  std::vector<int32_t> offset;      // node -> offset, ascending
  std::vector<uint32_t> parent_at;  // parents of node i: parents[parent_at[i], parent_at[i+1])
  std::vector<uint32_t> parents;
  std::vector<uint32_t> anc_at;  // ancestors of node i: anc[anc_at[i], anc_at[i+1])
  std::vector<Reach> anc;
  std::vector<uint32_t> depth;
  std::vector<uint32_t> hypo;
  std::vector<double> ic;
  // Offset to node: open addressing, key offset + 1 (0 empty).
  struct Slot {
    uint32_t key;
    uint32_t node;
  };
  std::vector<Slot> slots;
  uint32_t slot_mask = 0;

  // The descendants of every node, made on MostSimilar's first call.
  struct alignas(kCacheLineBytes) Below {
    std::vector<uint32_t> at;    // descendants of node i: [at[i], at[i+1])
    std::vector<Reach> by_node;  // (descendant, distance) by descendant
    std::vector<Reach> by_dist;  // the same by distance, then descendant
    std::vector<Reach> by_ic;    // the same by information content, then descendant
    // Every node with its depth (what lies below R): by node, by depth, and by
    // information content (hyponyms, descending); then by node.
    std::vector<Reach> all_by_node;
    std::vector<Reach> all_by_depth;
    std::vector<Reach> all_by_ic;
  };
  mutable std::once_flag below_once;
  mutable std::unique_ptr<const Below> below;
  const Below& below_tables() const;

  // The node of `off`, or -1.
  int64_t node_of(int32_t off) const {
    if (off < 0 || slots.empty()) return -1;
    const uint32_t key = static_cast<uint32_t>(off) + 1;
    for (uint32_t i = Hash(key) & slot_mask;; i = (i + 1) & slot_mask) {
      const Slot& s = slots[i];
      if (s.key == key) return s.node;
      if (s.key == 0) return -1;
    }
  }
  static uint32_t Hash(uint32_t key) { return (key * 0x9E3779B1u) ^ (key >> 15); }

  Common Compare(uint32_t x, uint32_t y) const {
    Common c{depth[x] + depth[y], 0, 0, 0.0};
    const Reach* a = anc.data() + anc_at[x];
    const Reach* ae = anc.data() + anc_at[x + 1];
    const Reach* b = anc.data() + anc_at[y];
    const Reach* be = anc.data() + anc_at[y + 1];
    while (a != ae && b != be) {
      if (a->node < b->node) {
        ++a;
      } else if (b->node < a->node) {
        ++b;
      } else {
        const uint32_t sum = a->dist + b->dist;
        const uint32_t d = depth[a->node];
        if (sum < c.distance) c.distance = sum;
        if (d > c.lcs_depth || (d == c.lcs_depth && sum < c.lcs_sum)) {
          c.lcs_depth = d;
          c.lcs_sum = sum;
        }
        if (ic[a->node] > c.res) c.res = ic[a->node];
        ++a;
        ++b;
      }
    }
    return c;
  }

  // The measures from what Compare found. Each is also the bound MostSimilar
  // prunes with, so both are computed by these expressions alone.
  double PathOf(uint32_t distance) const { return 1.0 / (1.0 + static_cast<double>(distance)); }
  double LchOf(uint32_t distance) const {
    return -std::log((static_cast<double>(distance) + 1.0) /
                     (2.0 * (static_cast<double>(max_depth) + 1.0)));
  }
  static double WupOf(uint32_t lcs_depth, uint32_t lcs_sum) {
    if (lcs_depth == 0) return 0.0;
    const double d = static_cast<double>(lcs_depth);
    return 2.0 * d / (static_cast<double>(lcs_sum) + 2.0 * d);
  }
  static double LinOf(double ic_x, double ic_y, double res) {
    const double sum = ic_x + ic_y;
    return sum == 0.0 ? 0.0 : 2.0 * res / sum;
  }
  static double JcnOf(double ic_x, double ic_y, double res) {
    const double d = ic_x + ic_y - 2.0 * res;
    return d <= kJcnZero ? std::numeric_limits<double>::infinity() : 1.0 / d;
  }

  double Score(uint32_t x, uint32_t y, Measure m) const {
    if (x == y) {
      switch (m) {
        case Measure::kWup:
        case Measure::kLin:
          return 1.0;
        case Measure::kJcn:
          return std::numeric_limits<double>::infinity();
        default:
          break;
      }
    }
    const Common c = Compare(x, y);
    switch (m) {
      case Measure::kPath:
        return PathOf(c.distance);
      case Measure::kLch:
        return LchOf(c.distance);
      case Measure::kWup:
        return WupOf(c.lcs_depth, c.lcs_sum);
      case Measure::kRes:
        return c.res;
      case Measure::kLin:
        return LinOf(ic[x], ic[y], c.res);
      case Measure::kJcn:
        return JcnOf(ic[x], ic[y], c.res);
    }
    return 0.0;
  }
};

// Builds the tables of `pos` from the bytes of its data file, read through
// `copy` (bytes [at, at + n) of the file into dst; false when the file can no
// longer be read there); null when the graph needs more than
// kMaxAncestorEntries.
struct FileReader {
  virtual ~FileReader() = default;
  virtual std::size_t size() const = 0;
  virtual bool copy(std::size_t at, std::size_t n, char* dst) const = 0;
};
std::unique_ptr<const Taxonomy::Tables> BuildTables(int pos, const FileReader& file);

}  // namespace lexora

#endif  // LEXORA_LIB_TAXONOMY_TABLES_H_
