// The bisection of a sorted file, shared by the stream search of the classic
// interface (stream.cpp) and the search over bytes in memory (memo.cpp): the
// probes, the memo of the first levels, the bisection itself.
//
// The search bisects the file's byte range and looks at one line per probe:
// the first line that starts at or after the probe position.
//
// Limits and choices:
// - A line's key is the text before its first blank; a line without a blank
//   has the whole line (without its newline) as key.  Keys are compared in
//   full, however long, byte-wise and unsigned.
// - A probe at byte 1 reads the first line of the file, so the first line
//   can be found.  When the first line is a lone newline (an empty line),
//   that probe reads the line after it instead; otherwise that second line
//   could never be reached.
#ifndef LEXORA_LIB_BINSEARCH_PROBE_H_
#define LEXORA_LIB_BINSEARCH_PROBE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "binsearch_view.h"

namespace lexora::detail::sorted {

// What a probe found at one of the first positions every search visits.
// The bisection starts at the same byte for every word and goes on to one of
// two fixed places, so the probes of its first levels form a fixed binary
// tree (node n has children 2n+1 below and 2n+2 above).  Those lines are
// spread over the whole file, one memory page or more apart; keeping what
// they hold together here saves most of a search's cache and TLB misses.
// Filled on first visit, dropped with the mapping.
struct MemoNode {
  int32_t start = kUnvisited;  // line start; kNoLine when the probe found none
  uint16_t keylen = 0;         // kHugeKey: measured again in the mapping
  char key[10];                // the key, or its first 10 bytes when longer
  static constexpr int32_t kUnvisited = -1;
  static constexpr int32_t kNoLine = -2;
  static constexpr uint16_t kHugeKey = UINT16_MAX;
};
static_assert(sizeof(MemoNode) == 16);

// Levels kept: enough that the range left below them is a few cache lines,
// at most 16383 nodes (256 KiB).
inline size_t memo_nodes_for(long size) {
  size_t nodes = 0;
  for (long range = size; range > 512 && nodes < 16383; range /= 2) nodes = nodes * 2 + 1;
  return nodes;
}

// Compares a line's key with the word sought: <0, 0, >0 as strcmp would,
// bytes taken as unsigned.  Keys are short, so a plain loop beats a call.
inline int compare_key(std::string_view key, std::string_view word) {
  const size_t n = key.size() < word.size() ? key.size() : word.size();
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* w = reinterpret_cast<const unsigned char*>(word.data());
  for (size_t i = 0; i < n; ++i)
    if (k[i] != w[i]) return k[i] < w[i] ? -1 : 1;
  if (key.size() == word.size()) return 0;
  return key.size() < word.size() ? -1 : 1;
}

// The probe of one line: where it starts and ends, and its key.
struct Probe {
  bool found = false;
  long start = 0;
  long end = -1;  // just past its newline (or the end of the file); -1 not yet known
  std::string_view key;
  std::string_view prefix;  // when set: the key's first bytes, held apart from it
};

// Compares a probe's key with the word, from its prefix alone when that
// decides, so that the key itself need not be loaded.
inline int compare_probe(const Probe& p, std::string_view word) {
  if (!p.prefix.empty()) {
    std::string_view head = word.substr(0, p.prefix.size());
    int c = compare_key(p.prefix.substr(0, head.size()), head);
    if (c != 0) return c;
    // The key is longer than its prefix: longer than a word the prefix covers.
    if (word.size() <= p.prefix.size()) return 1;
  }
  return compare_key(p.key, word);
}

// Probing bytes in memory (a mapping of the whole file); the derived file
// says what becomes of a line found (keep_line).
class MappedBytes {
 public:
  // Bytes owned elsewhere, with a memo filled beforehand (never written here).
  MappedBytes(const char* data, long size, MemoNode* memo = nullptr, size_t memo_count = 0)
      : data_(data), size_(size), memo_(memo), memo_count_(memo_count), frozen_(memo != nullptr) {}
  long size() const { return size_; }

  Probe probe(long mid) const {
    Probe p;
    long start;
    if (mid <= 1) {
      start = (size_ > 0 && data_[0] == '\n') ? 1 : 0;
    } else {
      const void* nl = std::memchr(data_ + mid - 1, '\n', static_cast<size_t>(size_ - (mid - 1)));
      start = nl == nullptr ? size_ : static_cast<const char*>(nl) - data_ + 1;
    }
    if (start >= size_) return p;
    long k = start;
    while (k < size_ && data_[k] != ' ' && data_[k] != '\n') ++k;
    p.found = true;
    p.start = start;
    p.key = std::string_view(data_ + start, static_cast<size_t>(k - start));
    return p;
  }
  // The probe at `mid`, which is tree node `node` of the bisection.
  Probe probe_node(long mid, size_t node) const {
    if (node >= memo_count_) return probe(mid);
    MemoNode& m = memo_[node];
    if (m.start == MemoNode::kUnvisited) {
      if (frozen_) return probe(mid);
      Probe p = probe(mid);
      if (!p.found) {
        m.start = MemoNode::kNoLine;
        return p;
      }
      m.start = static_cast<int32_t>(p.start);
      m.keylen = p.key.size() < MemoNode::kHugeKey ? static_cast<uint16_t>(p.key.size())
                                                   : MemoNode::kHugeKey;
      std::memcpy(m.key, p.key.data(), std::min(p.key.size(), sizeof m.key));
      return p;
    }
    if (m.start == MemoNode::kNoLine) return Probe{};
    if (m.keylen == MemoNode::kHugeKey) return probe(mid);
    Probe p;
    p.found = true;
    p.start = m.start;
    if (m.keylen <= sizeof m.key) {
      p.key = std::string_view(m.key, m.keylen);
    } else {
      p.key = std::string_view(data_ + m.start, m.keylen);
      p.prefix = std::string_view(m.key, sizeof m.key);
    }
    return p;
  }
  const char* data() const { return data_; }
  const SortedHash* hash() const { return hash_; }
  long line_end(const Probe& p) const {
    if (p.end >= 0) return p.end;
    long from = p.start + static_cast<long>(p.key.size());
    const void* nl = std::memchr(data_ + from, '\n', static_cast<size_t>(size_ - from));
    return nl == nullptr ? size_ : static_cast<const char*>(nl) - data_ + 1;
  }
  // Starts loading the bytes that a later probe at `mid`, tree node `node`,
  // will look at, unless the memo already holds them.
  void hint(long mid, size_t node) const {
    if (node < memo_count_) return;
    if (mid >= 2 && mid <= size_) __builtin_prefetch(data_ + mid - 1);
  }
  // Starts loading every byte the probes between `top` and `bot` can touch.
  void hint_range(long top, long bot) const {
    long from = top > 0 ? top - 1 : 0;
    long to = bot + 64 < size_ ? bot + 64 : size_;
    for (long at = from & ~63L; at < to; at += 64) __builtin_prefetch(data_ + at);
  }

 protected:
  // A memo filled as the probes first visit it, and the file's table of keys.
  MappedBytes(const char* data, long size, MemoNode* memo, size_t memo_count,
              const SortedHash* hash)
      : data_(data), size_(size), memo_(memo), memo_count_(memo_count), hash_(hash) {}

 private:
  const char* data_;
  long size_;
  MemoNode* memo_;
  size_t memo_count_;
  bool frozen_ = false;
  const SortedHash* hash_ = nullptr;
};

// Probing bytes that someone else owns: the line found is handed back as a
// view of them instead of being copied into the module's buffer.
class ViewFile : public MappedBytes {
 public:
  using MappedBytes::MappedBytes;
  void keep_line(const Probe& p) {
    found_ = {data() + p.start, static_cast<size_t>(line_end(p) - p.start)};
  }
  std::string_view found() const { return found_; }

 private:
  std::string_view found_;
};

// The bisection of every sorted-file search.  Returns true when a probed
// line's key equals `word`.  With `offset` it also keeps there the insertion
// point: after a smaller key the end of that line, after a greater key its
// start (the found line's start when found).
template <typename File>
bool bisect(File& file, std::string_view word, long* offset) {
  long top = 0;
  long bot = file.size();
  long mid = (bot - top) / 2;
  long diff;
  size_t node = 0;                            // where this probe sits in the tree of probes
  constexpr size_t kDeep = SIZE_MAX / 4 - 2;  // past any tree: children not counted
  constexpr long kNear = 2048;                // a range small enough to load at once
  bool near = false;
  do {
    if (bot - top <= kNear) {
      // All the probes left lie within a few cache lines: load them together
      // instead of one after the other.
      if (!near) file.hint_range(top, bot);
      near = true;
    } else {
      // The next two probes are among six places, whatever this one shows:
      // ask for them now, so their loads overlap this probe's.
      long up = mid + (bot - mid) / 2, down = top + (mid - top) / 2;
      size_t n = node < kDeep ? node : kDeep;
      file.hint(up, 2 * n + 2);
      file.hint(down, 2 * n + 1);
      file.hint(up + (bot - up) / 2, 4 * n + 6);
      file.hint(mid + (up - mid) / 2, 4 * n + 5);
      file.hint(down + (mid - down) / 2, 4 * n + 4);
      file.hint(top + (down - top) / 2, 4 * n + 3);
    }
    Probe p = file.probe_node(mid, node);
    node = node < kDeep ? 2 * node + 1 : kDeep;  // below, unless the key is smaller
    if (!p.found) {
      bot = mid;
      diff = (bot - top) / 2;
      mid = top + diff;
      continue;
    }
    int c = compare_probe(p, word);
    if (c == 0) {
      file.keep_line(p);
      if (offset != nullptr) *offset = p.start;
      return true;
    }
    if (c < 0) {
      top = mid;
      if (node < kDeep) ++node;
      if (offset != nullptr) *offset = file.line_end(p);
    } else {
      bot = mid;
      if (offset != nullptr) *offset = p.start;
    }
    diff = (bot - top) / 2;
    mid = top + diff;
  } while (diff != 0);
  return false;
}

// The line keyed `word` kept as bisect(file, word, nullptr) keeps it, from the
// file's table of keys when it has one that can answer.
template <typename File>
bool find_line(File& file, std::string_view word) {
  if (const SortedHash* hash = file.hash(); hash != nullptr) {
    size_t start = 0;
    switch (
        hash->find(std::string_view(file.data(), static_cast<size_t>(file.size())), word, &start)) {
      case SortedHash::Answer::kFound: {
        Probe p;
        p.found = true;
        p.start = static_cast<long>(start);
        p.key = std::string_view(file.data() + start, word.size());
        file.keep_line(p);
        return true;
      }
      case SortedHash::Answer::kAbsent:
        return false;
      case SortedHash::Answer::kBisect:
        break;
    }
  }
  return bisect(file, word, nullptr);
}

}  // namespace lexora::detail::sorted

#endif  // LEXORA_LIB_BINSEARCH_PROBE_H_
