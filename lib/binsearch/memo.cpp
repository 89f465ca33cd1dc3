// The sorted-file search over bytes in memory (a session's mappings): the
// memo of a file's first bisection levels (SortedMemo), and find_sorted_line,
// from the table of keys when it can answer, else by the bisection.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "binsearch/probe.h"
#include "binsearch_view.h"

namespace lexora::detail {

namespace {

// Fills the memo node `node` (range top..bot of the bisection) and every node
// below it that a search can reach, as the searches themselves would.
void fill_memo(const sorted::MappedBytes& file, sorted::MemoNode* memo, size_t count, size_t node,
               long top, long bot) {
  if (node >= count) return;
  // Must be the same midpoint arithmetic as in bisect: probe_node looks a node up by its number
  // alone and never checks the position. For 2048 bytes the memo has 3 nodes, probed at 1024, 512
  // and 1536.
  long mid = top + (bot - top) / 2;
  sorted::Probe p = file.probe(mid);
  sorted::MemoNode& m = memo[node];
  if (!p.found) {
    m.start = sorted::MemoNode::kNoLine;
  } else {
    m.start = static_cast<int32_t>(p.start);
    m.keylen = p.key.size() < sorted::MemoNode::kHugeKey ? static_cast<uint16_t>(p.key.size())
                                                         : sorted::MemoNode::kHugeKey;
    // A key over 10 bytes leaves its first 10 here, which compare_probe tries before it touches
    // the mapping.
    std::memcpy(m.key, p.key.data(), std::min(p.key.size(), sizeof m.key));
  }
  // The same test that ends bisect's loop: a half whose own half is 0 is never probed.
  if ((mid - top) / 2 != 0) fill_memo(file, memo, count, 2 * node + 1, top, mid);
  if ((bot - mid) / 2 != 0) fill_memo(file, memo, count, 2 * node + 2, mid, bot);
}

}  // namespace

struct SortedMemo::Nodes {
  std::unique_ptr<sorted::MemoNode[]> nodes;
  size_t count = 0;
};

SortedMemo::SortedMemo() = default;
SortedMemo::~SortedMemo() = default;

// Only allocates; the bytes are not read until fill. The nodes start as kUnvisited, so a memo not
// yet filled still gives right answers, each probe going to the bytes. At 512 bytes or fewer there
// are no nodes.
std::unique_ptr<SortedMemo> SortedMemo::prepare(std::string_view bytes) {
  auto memo = std::unique_ptr<SortedMemo>(new SortedMemo);
  memo->nodes_ = std::make_unique<Nodes>();
  size_t n = sorted::memo_nodes_for(static_cast<long>(bytes.size()));
  memo->nodes_->nodes = std::make_unique<sorted::MemoNode[]>(n);
  memo->nodes_->count = n;
  return memo;
}

// `bytes` must be those given to prepare, since their size set the number of nodes.
void SortedMemo::fill(std::string_view bytes) {
  if (nodes_->count == 0 || bytes.empty()) return;
  sorted::MappedBytes file(bytes.data(), static_cast<long>(bytes.size()));
  fill_memo(file, nodes_->nodes.get(), nodes_->count, 0, 0, static_cast<long>(bytes.size()));
}

// The result is a view into `bytes`, newline included; an empty view means no match, as a found
// line has at least one byte. The memo is only read here.
std::string_view find_sorted_line(std::string_view bytes, std::string_view key,
                                  const SortedMemo* memo) {
  if (bytes.empty()) return {};
  sorted::MemoNode* nodes = memo != nullptr ? memo->nodes_->nodes.get() : nullptr;
  size_t count = memo != nullptr ? memo->nodes_->count : 0;
  sorted::ViewFile file(bytes.data(), static_cast<long>(bytes.size()), nodes, count);
  return sorted::bisect(file, key, nullptr) ? file.found() : std::string_view();
}

std::string_view find_sorted_line(std::string_view bytes, std::string_view key,
                                  const SortedMemo* memo, const SortedHash* hash) {
  if (hash != nullptr && !bytes.empty()) {
    size_t start = 0;
    switch (hash->find(bytes, key, &start)) {
      case SortedHash::Answer::kFound: {
        // find has checked that the key ends within `bytes`, so the length left may be 0 but not
        // negative. In "cat 1\ndog 2\n", "dog" has start 6, from 9 and end 12.
        const size_t from = start + key.size();
        const void* nl = std::memchr(bytes.data() + from, '\n', bytes.size() - from);
        const size_t end =
            nl == nullptr ? bytes.size()
                          : static_cast<size_t>(static_cast<const char*>(nl) - bytes.data()) + 1;
        return bytes.substr(start, end - start);
      }
      case SortedHash::Answer::kAbsent:
        return {};
      // An empty key, or one that several lines share: the bisection picks the line, so the answer
      // is the same with or without a table.
      case SortedHash::Answer::kBisect:
        break;
    }
  }
  return find_sorted_line(bytes, key, memo);
}

}  // namespace lexora::detail
