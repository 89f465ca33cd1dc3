// Suggest: lemmas near a misspelt word.
//
// A trie over the session's lemmas (session/lemmas.h, blanks for
// underscores), its nodes stored level by level so that the upper levels,
// which every query visits, sit close together and the children of a node
// are one run. A query walks the trie depth first, computing one band of
// edit-distance rows per node, shared by every lemma below it; a subtree
// whose lemmas can no longer come within the distance allowed (given their
// lengths) is not entered. The lemmas are in index order, where an
// underscore (shown as a blank) sorts after other punctuation, so siblings
// are too: the walk visits every child of a node and needs no order of them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "dbfile/dbfile.h"
#include "lexora/database.h"
#include "lexora/types.h"
#include "session/access.h"
#include "session/database_impl.h"
#include "session/lemmas.h"
#include "session/osa.h"

namespace lexora {

namespace {

// Words of at most this many bytes get suggestions one edit away, longer ones two.
constexpr std::size_t kShortWord = 4;
constexpr int kShortDistance = 1;
constexpr int kLongDistance = 2;
// Lemmas longer than this (none in a sound database) are left out of the trie.
constexpr std::size_t kMaxTrieDepth = 255;

}  // namespace

// What a query reads: views of the session's lemmas and a trie built in this
// process, or of the suggestion index file `lxdb build` leaves beside the
// index files.
struct alignas(kCacheLineBytes) Database::SuggestIndex {
  // A trie node; the fields a walk reads together sit together.
  struct Node {
    char label;       // the node's byte
    uint8_t min_len;  // shortest and longest lemma of the subtree
    uint8_t max_len;
    uint8_t unused = 0;    // written as zero
    uint32_t first_child;  // its children run up to the next node's first child
    int32_t lemma;         // the lemma ending here, or -1
  };

  std::string_view bytes;             // every lemma, back to back, in index order
  const uint32_t* start = nullptr;    // lemma i is bytes[start[i], start[i + 1])
  const uint8_t* pos_mask = nullptr;  // bit p: part of speech p holds it
  const int32_t* senses = nullptr;    // senses across those parts of speech
  std::size_t count = 0;              // lemmas
  // One node per distinct lemma prefix, level by level, and one more whose
  // first_child ends the children of the last. The first root_children nodes
  // are the first bytes of the lemmas.
  const Node* nodes = nullptr;
  std::size_t node_count = 0;  // the last one included
  uint32_t root_children = 0;
  bool mapped = false;  // the views are of `file`, read under the fault guard

  // The storage of a table built here: the session's lemmas and its own trie.
  std::shared_ptr<const detail::LemmaList> lemmas;
  std::vector<Node> own_nodes;
  MappedFile file;  // the mapped index file

  // A table built here, for a mapped file found damaged while read.
  mutable std::once_flag fallback_once;
  mutable std::unique_ptr<SuggestIndex> fallback;

  void BuildTrie();

  std::size_t size() const { return count; }
  std::string_view lemma_at(std::size_t i) const {
    return bytes.substr(start[i], start[i + 1] - start[i]);
  }
};

void Database::SuggestIndexDeleter::operator()(SuggestIndex* index) const { delete index; }

const char* const kSuggestIndexFileName = "suggest.trie";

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
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view lemma = lemma_at(i);
    if (lemma.empty() || lemma.size() > kMaxTrieDepth) continue;
    std::size_t common = 0;
    while (common < open.size() && common < lemma.size() && lemma[common] == previous[common])
      ++common;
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
  own_nodes.reserve(total + 1);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const uint32_t u = order[k];
    const Pre& p = pre[u];
    own_nodes.push_back(
        {p.label, p.min_len, p.max_len, 0, static_cast<uint32_t>(order.size()), p.lemma});
    for (uint32_t c = u + 1; c < p.end; c = pre[c].end) order.push_back(c);
  }
  own_nodes.push_back({0, 0, 0, 0, static_cast<uint32_t>(order.size()), -1});
}

namespace {

// --- the suggestion index file ---------------------------------------------
// A header, then the table's arrays as they lie in memory, each at a multiple
// of 8 bytes: starts, part-of-speech masks, sense counts, trie nodes, lemma
// bytes. The lemmas are in index order, though neither the walk nor the
// ranking depends on their order. The header names the identity (size and
// fingerprint) of each index file it was made from; a file whose index files
// are not those any more, or whose sizes do not add up, is not used.
constexpr char kSuggestMagic[8] = {'L', 'X', 'S', 'U', 'G', 'G', 'S', '\n'};
constexpr uint32_t kSuggestVersion = 2;
constexpr uint32_t kByteOrderMark = 0x01020304;
// Lemmas and nodes a file may claim: far above any database, well below overflow.
constexpr uint64_t kMaxFileLemmas = uint64_t{1} << 28;
constexpr uint64_t kMaxFileNodes = uint64_t{1} << 31;

// What the file knows of an index file it was made from: its size and a
// fingerprint of its head, its tail and windows spread between. No inode and
// no time: a database copied, packaged or installed keeps its file.
struct FileStamp {
  uint64_t size = 0;
  uint64_t fingerprint = 0;
};
// Bytes of the head and the tail, and windows between, that the fingerprint reads.
constexpr std::size_t kStampEnds = 4096;
constexpr std::size_t kStampWindows = 16;
constexpr std::size_t kStampWindow = 256;

struct SuggestFileHeader {
  char magic[8];
  uint32_t version;
  uint32_t byte_order;
  uint64_t lemma_count;
  uint64_t bytes_size;
  uint64_t node_count;  // the last node included
  uint32_t root_children;
  uint32_t unused;
  FileStamp index_files[NUMPARTS];
};

using Node = Database::SuggestIndex::Node;
static_assert(sizeof(Node) == 12 && alignof(Node) == 4,
              "the file holds nodes as they lie in memory");

uint64_t Align8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

// Where each array starts, and the whole size, for the header's counts.
struct FileLayout {
  uint64_t start, pos_mask, senses, nodes, bytes, total;
  explicit FileLayout(const SuggestFileHeader& h) {
    start = Align8(sizeof(SuggestFileHeader));
    pos_mask = Align8(start + (h.lemma_count + 1) * sizeof(uint32_t));
    senses = Align8(pos_mask + h.lemma_count);
    nodes = Align8(senses + h.lemma_count * sizeof(int32_t));
    bytes = Align8(nodes + h.node_count * sizeof(Node));
    total = bytes + h.bytes_size;
  }
};

// FNV-1a over the bytes `fingerprint` reads of `file`; 0 for an absent file,
// or one that faults while read.
uint64_t Fingerprint(std::string_view file) {
  uint64_t h = 1469598103934665603ull;
  // The running hash is kept in a local while the bytes are read: the bytes
  // are chars, which may alias it, and the loop would store and reload it on
  // every byte (most of what a one-shot miss spends before its suggestions).
  auto add = [&](std::size_t at, std::size_t n) {
    const std::size_t end = std::min(file.size(), at + n);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(file.data());
    uint64_t v = h;
    for (std::size_t i = at; i < end; ++i) v = (v ^ p[i]) * 1099511628211ull;
    h = v;
  };
  bool ok = guarded_read([&] {
    add(0, kStampEnds);
    for (std::size_t k = 1; k <= kStampWindows; ++k)
      add(file.size() / (kStampWindows + 1) * k, kStampWindow);
    add(file.size() > kStampEnds ? file.size() - kStampEnds : 0, kStampEnds);
  });
  return ok ? h : 0;
}

FileStamp StampOf(const MappedFile& file) {
  FileStamp stamp;
  if (!file.valid()) return stamp;
  stamp.size = file.size();
  stamp.fingerprint = Fingerprint(file.bytes());
  return stamp;
}

bool SameStamp(const FileStamp& a, const FileStamp& b) {
  return a.size == b.size && a.fingerprint == b.fingerprint;
}

// The table of the suggestion index file of `db`, or null when there is none
// that is whole and current.
std::unique_ptr<Database::SuggestIndex> MapSuggestFile(const Database& db) {
  const detail::SessionSource& source = detail::DatabaseAccess::impl(db).source;
  MappedFile file = source.directory().map_file(kSuggestIndexFileName);
  if (!file.valid() || file.size() < sizeof(SuggestFileHeader)) return nullptr;
  SuggestFileHeader h;
  if (!guarded_copy(&h, file.data(), sizeof h)) return nullptr;
  if (std::memcmp(h.magic, kSuggestMagic, sizeof h.magic) != 0 || h.version != kSuggestVersion ||
      h.byte_order != kByteOrderMark || h.lemma_count > kMaxFileLemmas ||
      h.node_count > kMaxFileNodes || h.node_count == 0 || h.root_children > h.node_count - 1 ||
      h.bytes_size > UINT32_MAX)
    return nullptr;
  const FileLayout layout(h);
  if (layout.total != file.size()) return nullptr;
  for (int pos = 1; pos <= NUMPARTS; ++pos)
    if (!SameStamp(h.index_files[pos - 1], StampOf(source.index_mapping(pos)))) return nullptr;
  auto index = std::make_unique<Database::SuggestIndex>();
  const char* base = file.data();
  index->start = reinterpret_cast<const uint32_t*>(base + layout.start);
  index->pos_mask = reinterpret_cast<const uint8_t*>(base + layout.pos_mask);
  index->senses = reinterpret_cast<const int32_t*>(base + layout.senses);
  index->nodes = reinterpret_cast<const Node*>(base + layout.nodes);
  index->bytes = std::string_view(base + layout.bytes, h.bytes_size);
  index->count = h.lemma_count;
  index->node_count = h.node_count;
  index->root_children = h.root_children;
  index->mapped = true;
  index->file = std::move(file);
  return index;
}

// A table of the session's lemmas with a trie built here.
std::unique_ptr<Database::SuggestIndex> BuildSuggestIndex(const Database& db) {
  auto index = std::make_unique<Database::SuggestIndex>();
  const detail::LemmaList& lemmas = detail::SessionLemmas(db);
  index->lemmas = detail::DatabaseAccess::impl(db).lemmas;
  index->bytes = lemmas.shown;
  index->start = lemmas.start.data();
  index->pos_mask = lemmas.pos_mask.data();
  index->senses = lemmas.senses.data();
  index->count = lemmas.size();
  index->BuildTrie();
  index->nodes = index->own_nodes.data();
  index->node_count = index->own_nodes.size();
  return index;
}

// --- the walk ------------------------------------------------------------------

struct Hit {
  std::size_t lemma;
  int distance;
};

// The state of a walk of the trie, plain data so that it can stop (when its
// hits fill their room, or the mapping faults) and go on.
struct Walk {
  static constexpr std::size_t kRoom = 256;  // hits kept between two stops
  struct Frame {
    uint32_t next, end;  // the children of the node above still to visit
  };
  Frame frames[kMaxTrieDepth + 2];
  char path[kMaxTrieDepth + 2] = {};
  std::size_t depth = 1;
  Hit hits[kRoom];
  std::size_t hit_count = 0;
  bool damaged = false;  // a node or a lemma points outside the table
};

// Walks on until the walk is over, its hits fill their room, or the table is
// found damaged. Reads only, allocates nothing (it runs under the fault guard).
void WalkOn(const Database::SuggestIndex& index, std::string_view query, int max_distance,
            OsaRows& rows, Walk& w) {
  while (w.depth > 0 && w.hit_count < Walk::kRoom) {
    Walk::Frame& f = w.frames[w.depth];
    if (f.next == f.end) {
      --w.depth;
      continue;
    }
    const uint32_t id = f.next++;
    const Node& node = index.nodes[id];
    w.path[w.depth] = node.label;
    // What every sound node holds, checked before the node is judged by its
    // lengths: a damaged one would otherwise just look too far away.
    const uint32_t first = node.first_child, last = index.nodes[id + 1].first_child;
    if (node.min_len < w.depth || node.max_len < node.min_len || first > last ||
        last >= index.node_count || (first < last && first <= id) ||
        (first == last && node.lemma < 0)) {
      w.damaged = true;
      return;
    }
    if (rows.Extend(w.depth, node.label, w.path[w.depth - 1], node.min_len, node.max_len) >
        max_distance)
      continue;  // nothing below comes near enough
    if (node.lemma >= 0) {
      const auto lemma = static_cast<std::size_t>(node.lemma);
      if (lemma >= index.count || index.start[lemma] > index.start[lemma + 1] ||
          index.start[lemma + 1] > index.bytes.size()) {
        w.damaged = true;
        return;
      }
      const int distance = rows.Distance(w.depth);
      if (distance <= max_distance && index.lemma_at(lemma) != query)
        w.hits[w.hit_count++] = {lemma, distance};
    }
    if (first < last && w.depth < rows.depth_limit() && w.depth < kMaxTrieDepth)
      w.frames[++w.depth] = {first, last};
  }
}

// The lemmas of `index` within `max_distance` of `query`; false when the
// table turned out damaged or its mapping faulted.
bool FindNear(const Database::SuggestIndex& index, std::string_view query, int max_distance,
              std::vector<Hit>* hits) {
  OsaRows rows(query, max_distance);
  auto walk = std::make_unique<Walk>();
  if (index.root_children > index.node_count - 1) return false;
  walk->frames[1] = {0, index.root_children};
  while (walk->depth > 0) {
    walk->hit_count = 0;
    if (!guarded_read([&] { WalkOn(index, query, max_distance, rows, *walk); }) || walk->damaged)
      return false;
    hits->insert(hits->end(), walk->hits, walk->hits + walk->hit_count);
  }
  return true;
}

}  // namespace

const Database::SuggestIndex& Database::suggest_index() const {
  std::call_once(suggest_once_, [this] {
    std::unique_ptr<SuggestIndex> index = MapSuggestFile(*this);
    if (!index) index = BuildSuggestIndex(*this);
    suggest_index_.reset(index.release());
  });
  return *suggest_index_;
}

bool Database::WriteSuggestIndex(std::string* error) const {
  std::unique_ptr<SuggestIndex> index = BuildSuggestIndex(*this);
  SuggestFileHeader h = {};
  std::memcpy(h.magic, kSuggestMagic, sizeof h.magic);
  h.version = kSuggestVersion;
  h.byte_order = kByteOrderMark;
  h.lemma_count = index->count;
  h.bytes_size = index->bytes.size();
  h.node_count = index->node_count;
  h.root_children = index->root_children;
  for (int pos = 1; pos <= NUMPARTS; ++pos)
    h.index_files[pos - 1] = StampOf(impl().source.index_mapping(pos));
  const FileLayout layout(h);
  std::string out(layout.total, '\0');
  auto put = [&](uint64_t at, const void* p, std::size_t n) {
    if (n > 0) std::memcpy(out.data() + at, p, n);
  };
  put(0, &h, sizeof h);
  put(layout.start, index->start, (index->count + 1) * sizeof(uint32_t));
  put(layout.pos_mask, index->pos_mask, index->count);
  put(layout.senses, index->senses, index->count * sizeof(int32_t));
  put(layout.nodes, index->nodes, index->node_count * sizeof(Node));
  put(layout.bytes, index->bytes.data(), index->bytes.size());
  // Written beside, then renamed over: a reader sees the old file or the new one.
  const std::string path = directory() + "/" + kSuggestIndexFileName;
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  bool ok = fd.valid();
  for (std::size_t at = 0; ok && at < out.size();) {
    const ssize_t n = ::write(fd.get(), out.data() + at, out.size() - at);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) at += static_cast<std::size_t>(n);
  }
  int err = ok ? 0 : errno;
  if (ok && ::close(fd.release()) != 0) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    if (error != nullptr) *error = path + ": " + std::strerror(err != 0 ? err : EIO);
  }
  return ok;
}

std::vector<Suggestion> Database::Suggest(std::string_view word, std::size_t limit) const {
  std::vector<Suggestion> result;
  if (limit == 0) return result;
  const std::string query = ShownLemma(QueryLemma(word));
  const int max_distance = query.size() <= kShortWord ? kShortDistance : kLongDistance;
  // No lemma is longer than the longest search string.
  if (query.size() > static_cast<std::size_t>(LX_MAXSTR + max_distance)) return result;

  const SuggestIndex* index = &suggest_index();
  std::vector<Hit> hits;
  if (!FindNear(*index, query, max_distance, &hits)) {
    // The mapped file is damaged, or shrank: the table built here instead.
    std::call_once(index->fallback_once, [&] { index->fallback = BuildSuggestIndex(*this); });
    index = index->fallback.get();
    hits.clear();
    FindNear(*index, query, max_distance, &hits);
  }

  std::size_t query_chars = 0;
  for (char c : query) query_chars += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  // Characters, not bytes: a lemma as long as the query is most likely the
  // intended one (a swap beats a dropped letter).
  std::vector<std::string> lemmas(hits.size());
  std::vector<std::size_t> gaps(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    std::string_view view = index->lemma_at(hits[i].lemma);
    lemmas[i].resize(view.size());
    if (!guarded_copy(lemmas[i].data(), view.data(), view.size())) lemmas[i].clear();
    std::size_t n = 0;
    for (char c : lemmas[i]) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    gaps[i] = n > query_chars ? n - query_chars : query_chars - n;
  }
  std::vector<int32_t> senses(hits.size());
  std::vector<uint8_t> masks(hits.size());
  guarded_read([&] {
    for (std::size_t i = 0; i < hits.size(); ++i) {
      senses[i] = index->senses[hits[i].lemma];
      masks[i] = index->pos_mask[hits[i].lemma];
    }
  });
  std::vector<std::size_t> order(hits.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A lemma lost to a fault of the mapping takes no place.
  order.erase(
      std::remove_if(order.begin(), order.end(), [&](std::size_t i) { return lemmas[i].empty(); }),
      order.end());
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (hits[a].distance != hits[b].distance) return hits[a].distance < hits[b].distance;
    if (gaps[a] != gaps[b]) return gaps[a] < gaps[b];
    if (senses[a] != senses[b]) return senses[a] > senses[b];
    return lemmas[a] < lemmas[b];  // each lemma is in the table once
  });
  if (order.size() > limit) order.resize(limit);
  for (std::size_t i : order) {
    Suggestion s;
    s.lemma = std::move(lemmas[i]);
    s.distance = hits[i].distance;
    for (int pos = 1; pos <= NUMPARTS; ++pos)
      if (masks[i] & (1u << pos)) s.pos.push_back(pos);
    s.senses = senses[i];
    result.push_back(std::move(s));
  }
  return result;
}

}  // namespace lexora
