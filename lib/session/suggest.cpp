// Suggest: lemmas near a misspelt word.
//
// The lemmas of the four index files are merged once into one sorted table
// (blanks for underscores) and a trie over it, its nodes stored level by level
// so that the upper levels, which every query visits, sit close together and
// the children of a node are one run. A query walks the trie depth first,
// computing one band of edit-distance rows per node, shared by every lemma
// below it; a subtree whose lemmas can no longer come within the distance
// allowed (given their lengths) is not entered. The index files are copied
// out of their mappings a chunk at a time under the SIGBUS guard, so a file
// that shrinks while the table is built ends its lemmas at its last whole line.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbfile/dbfile.h"
#include "lexora/database.h"
#include "lexora/types.h"
#include "session/osa.h"

namespace lexora {

namespace {

// Words of at most this many bytes get suggestions one edit away, longer ones two.
constexpr std::size_t kShortWord = 4;
constexpr int kShortDistance = 1;
constexpr int kLongDistance = 2;
// Lemmas longer than this (none in a sound database) are left out of the trie.
constexpr std::size_t kMaxTrieDepth = 255;
// Bytes of an index file copied out of its mapping at a time.
constexpr std::size_t kCopyChunk = std::size_t{64} << 10;

}  // namespace

struct Database::SuggestIndex {
  std::string bytes;               // every lemma, back to back
  std::vector<uint32_t> start;     // lemma i is bytes[start[i], start[i + 1])
  std::vector<uint8_t> pos_mask;   // bit p: part of speech p holds it
  std::vector<int32_t> senses;     // senses across those parts of speech

  // A trie node; the fields a walk reads together sit together.
  struct Node {
    char label;            // the node's byte
    uint8_t min_len;       // shortest and longest lemma of the subtree
    uint8_t max_len;
    uint32_t first_child;  // its children run up to the next node's first child
    int32_t lemma;         // the lemma ending here, or -1
  };
  // One node per distinct lemma prefix, level by level, and one more whose
  // first_child ends the children of the last. The first root_children nodes
  // are the first bytes of the lemmas.
  std::vector<Node> nodes;
  uint32_t root_children = 0;

  void BuildTrie();

  std::size_t size() const { return pos_mask.size(); }
  std::string_view lemma_at(std::size_t i) const {
    return std::string_view(bytes).substr(start[i], start[i + 1] - start[i]);
  }
};

void Database::SuggestIndexDeleter::operator()(SuggestIndex* index) const { delete index; }

namespace {

struct RawLemma {
  std::string lemma;
  int pos;
  int senses;
};

// Appends the lemmas of some whole lines of an index file. Lines that start
// with a blank (the notice at the head of the file) or carry no lemma are
// passed over.
void CollectLemmas(std::string_view file, int pos, std::vector<RawLemma>* out) {
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = file.find('\n', at);
    if (end == std::string_view::npos) end = file.size();
    std::string_view line = file.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == ' ') continue;
    std::size_t blank = line.find(' ');
    std::string_view lemma = line.substr(0, blank);
    if (lemma.find('\0') != std::string_view::npos) continue;  // zeros, not a lemma
    int senses = 0;
    if (blank != std::string_view::npos) {
      // lemma, part-of-speech letter, sense count
      std::size_t second = line.find(' ', blank + 1);
      if (second != std::string_view::npos) {
        std::string_view rest = line.substr(second + 1);
        auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), senses);
        if (ec != std::errc() || senses < 0) senses = 0;
      }
    }
    out->push_back({ShownLemma(lemma), pos, senses});
  }
}

// Appends the lemmas of one mapped index file, copying it out a chunk at a
// time. When the mapping faults (the file shrank) the line it cut is dropped
// with the rest of the file.
void CollectFileLemmas(std::string_view file, int pos, std::vector<RawLemma>* out) {
  std::string text;  // the lines copied and not yet collected
  for (std::size_t at = 0; at < file.size();) {
    const std::size_t n = std::min(kCopyChunk, file.size() - at);
    const std::size_t old = text.size();
    text.resize(old + n);
    if (!guarded_copy(text.data() + old, file.data() + at, n)) return;
    at += n;
    const std::size_t nl = text.rfind('\n');
    if (nl == std::string::npos) continue;
    CollectLemmas(std::string_view(text).substr(0, nl + 1), pos, out);
    text.erase(0, nl + 1);
  }
  CollectLemmas(text, pos, out);  // a last line without a newline
}

}  // namespace

void Database::SuggestIndex::BuildTrie() {
  // First in depth-first order, which the sorted lemmas give directly: a node's
  // subtree runs up to its `end`.
  struct Pre {
    char label;
    uint8_t min_len, max_len;
    uint32_t end;
    int32_t lemma;
  };
  std::vector<Pre> pre;
  std::vector<uint32_t> open;  // the nodes of the current path, by depth - 1
  std::string_view previous;
  auto close_to = [&](std::size_t keep) {
    while (open.size() > keep) {
      pre[open.back()].end = static_cast<uint32_t>(pre.size());
      open.pop_back();
    }
  };
  for (std::size_t i = 0; i < size(); ++i) {
    std::string_view lemma = lemma_at(i);
    if (lemma.empty() || lemma.size() > kMaxTrieDepth) continue;
    std::size_t common = 0;
    while (common < open.size() && common < lemma.size() && lemma[common] == previous[common]) ++common;
    close_to(common);
    const auto len = static_cast<uint8_t>(lemma.size());
    for (std::size_t d = common; d < lemma.size(); ++d) {
      open.push_back(static_cast<uint32_t>(pre.size()));
      pre.push_back({lemma[d], len, len, 0, -1});
    }
    pre[open.back()].lemma = static_cast<int32_t>(i);
    for (uint32_t at : open) {
      pre[at].min_len = std::min(pre[at].min_len, len);
      pre[at].max_len = std::max(pre[at].max_len, len);
    }
    previous = lemma;
  }
  close_to(0);

  // Then level by level: the children of the k-th node are appended when it is
  // reached, so they form one run.
  const auto total = static_cast<uint32_t>(pre.size());
  std::vector<uint32_t> order;  // depth-first index of each node, level by level
  order.reserve(total);
  for (uint32_t c = 0; c < total; c = pre[c].end) order.push_back(c);
  root_children = static_cast<uint32_t>(order.size());
  nodes.reserve(total + 1);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const uint32_t u = order[k];
    const Pre& p = pre[u];
    nodes.push_back({p.label, p.min_len, p.max_len, static_cast<uint32_t>(order.size()), p.lemma});
    for (uint32_t c = u + 1; c < p.end; c = pre[c].end) order.push_back(c);
  }
  nodes.push_back({0, 0, 0, static_cast<uint32_t>(order.size()), -1});
}

const Database::SuggestIndex& Database::suggest_index() const {
  std::call_once(suggest_once_, [this] {
    std::vector<RawLemma> raw;
    for (int pos = 1; pos <= NUMPARTS; ++pos) CollectFileLemmas(IndexFileBytes(pos), pos, &raw);
    std::sort(raw.begin(), raw.end(),
              [](const RawLemma& a, const RawLemma& b) { return a.lemma < b.lemma; });
    std::unique_ptr<SuggestIndex, SuggestIndexDeleter> index(new SuggestIndex);
    index->start.push_back(0);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (i > 0 && raw[i].lemma == raw[i - 1].lemma) {
        index->pos_mask.back() |= static_cast<uint8_t>(1u << raw[i].pos);
        index->senses.back() += raw[i].senses;
        continue;
      }
      index->bytes += raw[i].lemma;
      index->start.push_back(static_cast<uint32_t>(index->bytes.size()));
      index->pos_mask.push_back(static_cast<uint8_t>(1u << raw[i].pos));
      index->senses.push_back(raw[i].senses);
    }
    index->bytes.shrink_to_fit();
    index->BuildTrie();
    suggest_index_ = std::move(index);
  });
  return *suggest_index_;
}

std::vector<Suggestion> Database::Suggest(std::string_view word, std::size_t limit) const {
  std::vector<Suggestion> result;
  if (limit == 0) return result;
  const std::string query = ShownLemma(QueryLemma(word));
  const int max_distance = query.size() <= kShortWord ? kShortDistance : kLongDistance;
  // No lemma is longer than the longest search string.
  if (query.size() > static_cast<std::size_t>(LX_MAXSTR + max_distance)) return result;

  const SuggestIndex& index = suggest_index();
  std::size_t query_chars = 0;
  for (char c : query) query_chars += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  struct Hit {
    std::size_t lemma;
    int distance;
  };
  std::vector<Hit> hits;
  OsaRows rows(query, max_distance);
  struct Frame {
    uint32_t next, end;  // the children of the node above still to visit
  };
  Frame frames[kMaxTrieDepth + 1];
  char path[kMaxTrieDepth + 1] = {};
  std::size_t depth = 1;
  frames[1] = {0, index.root_children};
  while (depth > 0) {
    Frame& f = frames[depth];
    if (f.next == f.end) {
      --depth;
      continue;
    }
    const uint32_t id = f.next++;
    const SuggestIndex::Node& node = index.nodes[id];
    path[depth] = node.label;
    if (rows.Extend(depth, node.label, path[depth - 1], node.min_len, node.max_len) > max_distance)
      continue;  // nothing below comes near enough
    if (node.lemma >= 0) {
      const int distance = rows.Distance(depth);
      const auto lemma = static_cast<std::size_t>(node.lemma);
      if (distance <= max_distance && index.lemma_at(lemma) != query) hits.push_back({lemma, distance});
    }
    const uint32_t first = node.first_child, last = index.nodes[id + 1].first_child;
    if (first < last && depth < rows.depth_limit() && depth < kMaxTrieDepth)
      frames[++depth] = {first, last};
  }

  // Characters, not bytes: a lemma as long as the query is most likely the
  // intended one (a swap beats a dropped letter).
  auto length_gap = [&](std::size_t lemma) {
    std::size_t n = 0;
    for (char c : index.lemma_at(lemma)) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return n > query_chars ? n - query_chars : query_chars - n;
  };
  std::sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    const std::size_t gap_a = length_gap(a.lemma), gap_b = length_gap(b.lemma);
    if (gap_a != gap_b) return gap_a < gap_b;
    if (index.senses[a.lemma] != index.senses[b.lemma])
      return index.senses[a.lemma] > index.senses[b.lemma];
    return a.lemma < b.lemma;  // the table is in bytewise order
  });
  if (hits.size() > limit) hits.resize(limit);
  for (const Hit& hit : hits) {
    Suggestion s;
    s.lemma = std::string(index.lemma_at(hit.lemma));
    s.distance = hit.distance;
    for (int pos = 1; pos <= NUMPARTS; ++pos)
      if (index.pos_mask[hit.lemma] & (1u << pos)) s.pos.push_back(pos);
    s.senses = index.senses[hit.lemma];
    result.push_back(std::move(s));
  }
  return result;
}

}  // namespace lexora
