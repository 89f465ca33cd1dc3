// The tables of a taxonomy, built from one pass over a data file.
//
// The file is copied out of its mapping a block at a time (a file that
// shrinks under the session ends the synsets at its last whole line). Each
// synset line gives its offset (which must be its byte position: another
// line is no synset of the taxonomy) and the targets of its "@" pointers of
// its own part of speech. The ancestors of every synset are then found by a
// breadth-first walk up from it, each synset once, so that a cycle ends the
// walk and the distances are the fewest steps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "lexora/format.h"
#include "taxonomy/tables.h"

namespace lexora {
namespace {

// Bytes of the data file copied out of the mapping at a time.
constexpr std::size_t kReadBlock = std::size_t{1} << 22;

// The fields of a line, one after the other.
class Fields {
 public:
  explicit Fields(std::string_view line) : s_(line) {}
  bool next(std::string_view* f) {
    while (at_ < s_.size() && s_[at_] == ' ') ++at_;
    if (at_ >= s_.size()) return false;
    const std::size_t start = at_;
    while (at_ < s_.size() && s_[at_] != ' ') ++at_;
    *f = s_.substr(start, at_ - start);
    return true;
  }

 private:
  std::string_view s_;
  std::size_t at_ = 0;
};

struct RawSynset {
  int32_t offset;
  uint32_t first_target;  // its targets: targets[first_target, next one's)
};

struct Scan {
  int pos;
  std::vector<RawSynset> synsets;
  std::vector<int32_t> targets;

  // One line at byte `at` of the file, without its newline.
  void Line(std::string_view line, std::size_t at) {
    if (line.empty() || line[0] < '0' || line[0] > '9') return;  // the notice, or not a synset
    Fields f(line);
    std::string_view field;
    if (!f.next(&field)) return;
    auto off = parse_number(field, 10, 0, format::kOffsetMax);
    if (!off || static_cast<std::size_t>(*off) != at) return;
    if (!f.next(&field)) return;  // lexicographer file
    if (!f.next(&field) || field.size() != 1 || format::pos_of_letter(field[0]) != pos) return;
    if (!f.next(&field)) return;
    auto words = parse_number(field, 16, 0, format::kWordsMax);
    if (!words) return;
    for (int64_t i = 0; i < 2 * *words; ++i)
      if (!f.next(&field)) return;
    synsets.push_back({static_cast<int32_t>(*off), static_cast<uint32_t>(targets.size())});
    if (!f.next(&field)) return;
    auto count = parse_number(field, 10, 0, INT16_MAX);
    if (!count) return;
    for (int64_t i = 0; i < *count; ++i) {
      std::string_view sym, target, letter, words_field;
      if (!f.next(&sym) || !f.next(&target) || !f.next(&letter) || !f.next(&words_field)) return;
      if (sym != "@" || letter.size() != 1 || format::pos_of_letter(letter[0]) != pos) continue;
      if (auto t = parse_number(target, 10, 0, format::kOffsetMax))
        targets.push_back(static_cast<int32_t>(*t));
    }
  }

  void File(const FileReader& file) {
    const std::size_t size = file.size();
    std::vector<char> buf(kReadBlock + format::kDataLineMax + 1);
    std::size_t have = 0;     // bytes held in buf
    std::size_t base = 0;     // file position of buf[0]
    std::size_t read_to = 0;  // file position read up to
    bool skipping = false;    // inside a line too long to be one
    while (read_to < size) {
      const std::size_t n = std::min(kReadBlock, size - read_to);
      if (!file.copy(read_to, n, buf.data() + have)) break;
      read_to += n;
      have += n;
      std::size_t start = 0;
      if (skipping) {
        const void* nl = std::memchr(buf.data(), '\n', have);
        if (nl == nullptr) {
          base += have;
          have = 0;
          continue;
        }
        start = static_cast<std::size_t>(static_cast<const char*>(nl) - buf.data()) + 1;
        skipping = false;
      }
      while (start < have) {
        const void* nl = std::memchr(buf.data() + start, '\n', have - start);
        if (nl == nullptr) break;
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - buf.data());
        Line(std::string_view(buf.data() + start, end - start), base + start);
        start = end + 1;
      }
      if (read_to == size && start < have) {  // a last line without its newline
        Line(std::string_view(buf.data() + start, have - start), base + start);
        start = have;
      }
      std::size_t left = have - start;
      if (left > format::kDataLineMax) {
        skipping = true;
        start = have;
        left = 0;
      }
      std::memmove(buf.data(), buf.data() + start, left);
      base += start;
      have = left;
    }
  }
};

}  // namespace

std::unique_ptr<const Taxonomy::Tables> BuildTables(int pos, const FileReader& file) {
  Scan scan{pos, {}, {}};
  scan.File(file);
  auto t = std::make_unique<Taxonomy::Tables>();
  t->pos = pos;
  const uint32_t n = static_cast<uint32_t>(scan.synsets.size());
  t->n = n;
  t->offset.resize(n);
  for (uint32_t i = 0; i < n; ++i) t->offset[i] = scan.synsets[i].offset;

  uint32_t slots = 16;
  while (slots < 2 * n) slots *= 2;
  t->slots.assign(slots, Taxonomy::Tables::Slot{0, 0});
  t->slot_mask = slots - 1;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t key = static_cast<uint32_t>(t->offset[i]) + 1;
    uint32_t at = Taxonomy::Tables::Hash(key) & t->slot_mask;
    while (t->slots[at].key != 0) at = (at + 1) & t->slot_mask;
    t->slots[at] = {key, i};
  }

  // Hypernyms as nodes, each once, in pointer order; targets that are no
  // synset of the file are left out.
  t->parent_at.resize(n + 1);
  t->parents.reserve(scan.targets.size());
  for (uint32_t i = 0; i < n; ++i) {
    t->parent_at[i] = static_cast<uint32_t>(t->parents.size());
    const std::size_t from = scan.synsets[i].first_target;
    const std::size_t to = i + 1 < n ? scan.synsets[i + 1].first_target : scan.targets.size();
    for (std::size_t k = from; k < to; ++k) {
      const int64_t p = t->node_of(scan.targets[k]);
      if (p < 0) continue;
      const auto node = static_cast<uint32_t>(p);
      if (std::find(t->parents.begin() + t->parent_at[i], t->parents.end(), node) ==
          t->parents.end())
        t->parents.push_back(node);
    }
  }
  t->parent_at[n] = static_cast<uint32_t>(t->parents.size());
  scan = Scan{pos, {}, {}};

  // Ancestors, breadth first from each synset.
  t->anc_at.resize(n + 1);
  t->anc.reserve(std::size_t{n} * 8);
  t->depth.resize(n);
  t->hypo.assign(n, 0);
  std::vector<uint32_t> stamp(n, UINT32_MAX);
  for (uint32_t s = 0; s < n; ++s) {
    const std::size_t first = t->anc.size();
    t->anc_at[s] = static_cast<uint32_t>(first);
    stamp[s] = s;
    t->anc.push_back({s, 0});
    for (std::size_t q = first; q < t->anc.size(); ++q) {
      const Reach r = t->anc[q];
      for (uint32_t k = t->parent_at[r.node]; k < t->parent_at[r.node + 1]; ++k) {
        const uint32_t p = t->parents[k];
        if (stamp[p] == s) continue;
        stamp[p] = s;
        if (t->anc.size() >= kMaxAncestorEntries) return nullptr;
        t->anc.push_back({p, r.dist + 1});
      }
    }
    // Depth: from the nearest synset without hypernyms, else (every chain
    // closes a cycle) from the farthest synset reached.
    uint32_t to_root = UINT32_MAX, farthest = 0;
    for (std::size_t q = first; q < t->anc.size(); ++q) {
      const Reach r = t->anc[q];
      if (t->parent_at[r.node] == t->parent_at[r.node + 1]) to_root = std::min(to_root, r.dist);
      farthest = std::max(farthest, r.dist);
      if (r.node != s) ++t->hypo[r.node];
    }
    t->depth[s] = 1 + (to_root != UINT32_MAX ? to_root : farthest);
    t->max_depth = std::max(t->max_depth, t->depth[s]);
    std::sort(t->anc.begin() + static_cast<std::ptrdiff_t>(first), t->anc.end(),
              [](const Reach& a, const Reach& b) { return a.node < b.node; });
  }
  t->anc_at[n] = static_cast<uint32_t>(t->anc.size());
  t->anc.shrink_to_fit();

  t->ic.resize(n);
  const double log_n = std::log(static_cast<double>(n));
  for (uint32_t s = 0; s < n; ++s)
    t->ic[s] = n == 1 ? 1.0 : 1.0 - std::log(static_cast<double>(t->hypo[s]) + 1.0) / log_n;
  return t;
}

}  // namespace lexora
