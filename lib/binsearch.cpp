// Bisection search in sorted text files, and the editing routines that keep
// such a file sorted.
//
// The search bisects the file's byte range and looks at one line per probe:
// the first line that starts at or after the probe position.  Regular files
// are looked at through a read-only shared mapping (cached per stream and
// re-validated with fstat on every call); anything that cannot be mapped
// (an empty file, a memory stream, a pipe) is probed through the stream
// itself.  Both ways run the same bisection and give the same results.
// A mapping is made again whenever the file's device, inode, size or times
// differ from those it was made with, and the editing routines drop it.
// The probes of a mapping run under the SIGBUS guard: a file cut shorter
// while it is being searched (rewritten in place) finds nothing, the mapping
// is dropped and the next search maps the file as it is then.
// A mapped file searched often gets a table of its keys (SortedHash, below):
// made only when the bisection finds each of its keys and no other word, so
// its answers are the bisection's; the lines of a key that heads several, and
// every search of a file in another order, are bisected as before.
//
// Limits and choices:
// - A line's key is the text before its first blank; a line without a blank
//   has the whole line (without its newline) as key.  Keys are compared in
//   full, however long, byte-wise and unsigned.
// - The text handed back in `line` holds at most 8191 characters: a longer
//   line comes back cut to its first 8191 characters, without its newline.
//   Insertion points always use the real end of a line.
// - A probe at byte 1 reads the first line of the file, so the first line
//   can be found.  When the first line is a lone newline (an empty line),
//   that probe reads the line after it instead; otherwise that second line
//   could never be reached.
#include "lexora/binsearch.h"

#include "binsearch_view.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if defined(__GLIBC__) || defined(__linux__)
#include <stdio_ext.h>
#define LX_HAVE_FPENDING 1
#endif

#include "dbfile/dbfile.h"
#include "lexora/types.h"

namespace {

constexpr long kLineMax = LX_INDEX_LINE - 1;  // characters kept in `line`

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
size_t memo_nodes_for(long size) {
  size_t nodes = 0;
  for (long range = size; range > 512 && nodes < 16383; range /= 2) nodes = nodes * 2 + 1;
  return nodes;
}

using lexora::detail::SortedHash;

// One read-only mapping of a whole regular file, tied to the descriptor it
// was made through and to the file's identity at that time.
struct Mapping {
  int fd = -1;
  lexora::MappedFile file;
  unsigned long stamp = 0;  // last use, for eviction
  std::unique_ptr<MemoNode[]> memo;  // made once the file has been searched often
  size_t memo_count = 0;
  std::unique_ptr<SortedHash> hash;  // made once the file has been searched more often
  bool hash_tried = false;
  unsigned searches = 0;

  Mapping() = default;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() { drop(); }

  void drop() {
    file.reset();
    fd = -1;
    memo.reset();
    memo_count = 0;
    hash.reset();
    hash_tried = false;
    searches = 0;
  }
  // A program that searches a file a few times only never pays for the memo
  // or the table.
  void count_search() {
    constexpr unsigned kMemoAfter = 32;
    if (hash_tried) return;
    ++searches;
    if (!memo && searches >= kMemoAfter) {
      size_t n = memo_nodes_for(static_cast<long>(file.size()));
      if (n != 0) {
        memo = std::make_unique<MemoNode[]>(n);
        memo_count = n;
      }
    }
    if (searches >= SortedHash::searches_before(file.size())) make_hash();
  }
  // The table of the keys, when the file allows one; a fault while it is
  // read leaves none (the search that follows faults too and drops the mapping).
  void make_hash() {
    hash_tried = true;
    hash = SortedHash::make(file.bytes());
  }
  bool in_use() const { return file.data() != nullptr; }
  bool matches(const struct stat& st) const { return in_use() && file.unchanged(st); }
};

struct BinsearchState {
  char line[LX_INDEX_LINE] = {};
  long offset = 0;
  std::array<Mapping, 16> maps;  // the database keeps ten sorted files open
  unsigned long clock = 0;
  std::string key;  // key of the last line probed through a stream
};

BinsearchState& state() {
  static BinsearchState s;
  return s;
}

// Compares a line's key with the word sought: <0, 0, >0 as strcmp would,
// bytes taken as unsigned.  Keys are short, so a plain loop beats a call.
int compare_key(std::string_view key, std::string_view word) {
  const size_t n = key.size() < word.size() ? key.size() : word.size();
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* w = reinterpret_cast<const unsigned char*>(word.data());
  for (size_t i = 0; i < n; ++i)
    if (k[i] != w[i]) return k[i] < w[i] ? -1 : 1;
  if (key.size() == word.size()) return 0;
  return key.size() < word.size() ? -1 : 1;
}

void set_line(const char* text, long len) {
  if (len > kLineMax) len = kLineMax;
  std::memcpy(state().line, text, static_cast<size_t>(len));
  state().line[len] = '\0';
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
int compare_probe(const Probe& p, std::string_view word) {
  if (!p.prefix.empty()) {
    std::string_view head = word.substr(0, p.prefix.size());
    int c = compare_key(p.prefix.substr(0, head.size()), head);
    if (c != 0) return c;
    // The key is longer than its prefix: longer than a word the prefix covers.
    if (word.size() <= p.prefix.size()) return 1;
  }
  return compare_key(p.key, word);
}

// Probing through a mapping of the whole file.
class MappedFile {
 public:
  explicit MappedFile(Mapping& m)
      : data_(m.file.data()), size_(static_cast<long>(m.file.size())), memo_(m.memo.get()),
        memo_count_(m.memo_count), hash_(m.hash.get()) {}
  // Bytes owned elsewhere, with a memo filled beforehand (never written here).
  MappedFile(const char* data, long size, MemoNode* memo = nullptr, size_t memo_count = 0)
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
  void keep_line(const Probe& p) const { set_line(data_ + p.start, line_end(p) - p.start); }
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
class ViewFile : public MappedFile {
 public:
  using MappedFile::MappedFile;
  void keep_line(const Probe& p) { found_ = {data() + p.start, static_cast<size_t>(line_end(p) - p.start)}; }
  std::string_view found() const { return found_; }

 private:
  std::string_view found_;
};

// Probing through the stream: seek, skip to the next line, read it.  The
// probed line is copied into `line` (cut at 8191 characters) as it is read.
class StreamFile {
 public:
  StreamFile(FILE* fp, long size) : fp_(fp), size_(size) {}
  long size() const { return size_; }

  Probe probe(long mid) {
    Probe p;
    long pos;
    if (mid <= 1) {
      if (std::fseek(fp_, 0, SEEK_SET) != 0) return p;
      pos = 0;
      int c = getc_unlocked(fp_);
      if (c == '\n') pos = 1;
      else if (c != EOF) std::ungetc(c, fp_);
    } else {
      if (std::fseek(fp_, mid - 1, SEEK_SET) != 0) return p;
      pos = mid - 1;
      int c;
      while ((c = getc_unlocked(fp_)) != EOF) {
        ++pos;
        if (c == '\n') break;
      }
    }
    std::string& key = state().key;
    key.clear();
    long start = pos;
    int c = getc_unlocked(fp_);
    if (c == EOF) return p;
    while (c != EOF && c != ' ' && c != '\n') {
      key.push_back(static_cast<char>(c));
      c = getc_unlocked(fp_);
    }
    // Copy the line into `line` as far as it fits, then skip the rest.
    char* out = state().line;
    long kept = 0;
    for (char ch : key) {
      if (kept < kLineMax) out[kept++] = ch;
    }
    long len = static_cast<long>(key.size());
    while (c != EOF) {
      if (kept < kLineMax) out[kept++] = static_cast<char>(c);
      ++len;
      if (c == '\n') break;
      c = getc_unlocked(fp_);
    }
    out[kept] = '\0';
    p.found = true;
    p.start = start;
    p.end = start + len;
    p.key = key;
    return p;
  }
  long line_end(const Probe& p) const { return p.end; }
  void keep_line(const Probe&) const {}  // already copied while reading
  void hint(long, size_t) const {}
  void hint_range(long, long) const {}
  Probe probe_node(long mid, size_t) { return probe(mid); }
  const SortedHash* hash() const { return nullptr; }  // a stream is always bisected
  const char* data() const { return nullptr; }

 private:
  FILE* fp_;
  long size_;
};

// The bisection shared by bin_search and bin_search_key.  Returns true when
// a probed line's key equals `word`.  With `track` it also keeps `offset`:
// after a smaller key the end of that line, after a greater key its start.
template <typename File>
bool bisect(File& file, std::string_view word, bool track) {
  long top = 0;
  long bot = file.size();
  long mid = (bot - top) / 2;
  long diff;
  size_t node = 0;  // where this probe sits in the tree of probes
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
      if (track) state().offset = p.start;
      return true;
    }
    if (c < 0) {
      top = mid;
      if (node < kDeep) ++node;
      if (track) state().offset = file.line_end(p);
    } else {
      bot = mid;
      if (track) state().offset = p.start;
    }
    diff = (bot - top) / 2;
    mid = top + diff;
  } while (diff != 0);
  return false;
}

// The line keyed `word` kept as bisect(file, word, false) keeps it, from the
// file's table of keys when it has one that can answer.
template <typename File>
bool find_line(File& file, std::string_view word) {
  if (const SortedHash* hash = file.hash(); hash != nullptr) {
    size_t start = 0;
    switch (hash->find(std::string_view(file.data(), static_cast<size_t>(file.size())), word, &start)) {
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
  return bisect(file, word, false);
}

// Flushes output still buffered in the stream, so that the descriptor (and
// a mapping of it) sees everything written through the stream.
void sync_stream(FILE* fp) {
#ifdef LX_HAVE_FPENDING
  if (__fpending(fp) > 0) std::fflush(fp);
#else
  std::fflush(fp);
#endif
}

// fstat of a descriptor. The C library's fstat asks the kernel for the status
// of the empty path relative to the descriptor, which costs a path lookup per
// call; where the kernel's own fstat fills the same struct, that is asked.
int stat_fd(int fd, struct stat* st) {
#if defined(__linux__) && defined(__x86_64__) && defined(SYS_fstat)
  return static_cast<int>(syscall(SYS_fstat, fd, st));
#else
  return fstat(fd, st);
#endif
}

// The mapping for the stream's file, made or re-made when needed; null when
// the file cannot be mapped.
Mapping* mapping_for(FILE* fp) {
  int fd = fileno(fp);
  if (fd < 0) return nullptr;
  struct stat st;
  if (stat_fd(fd, &st) != 0) return nullptr;
  if (!S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
  if (static_cast<unsigned long long>(st.st_size) > static_cast<unsigned long long>(INT32_MAX))
    return nullptr;  // offsets are 32-bit; leave such files to the stream
  BinsearchState& s = state();
  ++s.clock;
  Mapping* slot = nullptr;
  for (Mapping& m : s.maps) {
    if (m.fd == fd) {
      if (m.matches(st)) {
        m.stamp = s.clock;
        return &m;
      }
      slot = &m;  // same descriptor, another file or another version of it
      break;
    }
  }
  if (slot == nullptr) {
    slot = &s.maps[0];
    for (Mapping& m : s.maps) {
      if (!m.in_use()) {
        slot = &m;
        break;
      }
      if (m.stamp < slot->stamp) slot = &m;
    }
  }
  slot->drop();
  lexora::MappedFile file = lexora::MappedFile::map(fd, nullptr, INT32_MAX);
  if (file.data() == nullptr) return nullptr;
  slot->fd = fd;
  slot->file = std::move(file);
  slot->stamp = s.clock;
  return slot;
}

// Forgets any mapping made through the stream's descriptor.
void drop_mapping(FILE* fp) {
  int fd = fileno(fp);
  if (fd < 0) return;
  for (Mapping& m : state().maps)
    if (m.fd == fd) m.drop();
}

long stream_length(FILE* fp) {
  if (std::fseek(fp, 0, SEEK_END) != 0) return -1;
  return std::ftell(fp);
}

// Runs the bisection over the mapping when there is one, else the stream.
// Returns -1 when the file's length cannot be told or the file shrank under
// the mapping while it was read (nothing found then), else 1 or 0.
template <typename Fn>
int with_file(FILE* fp, Fn&& fn) {
  sync_stream(fp);
  if (Mapping* m = mapping_for(fp)) {
    m->count_search();
    MappedFile file(*m);
    int found = 0;
    // The probes are plain reads of the mapping, so a fault can cut them short.
    if (!lexora::guarded_read([&] { found = fn(file) ? 1 : 0; })) {
      m->drop();  // made again, from the file as it is now, by the next search
      state().line[0] = '\0';
      return -1;
    }
    return found;
  }
  long len = stream_length(fp);
  if (len < 0) return -1;
  StreamFile file(fp, len);
  return fn(file) ? 1 : 0;
}

// Reads the line at the stream's position into `line` (cut at 8191
// characters) and skips the rest of it.  Returns the line's full length.
long read_whole_line(FILE* fp) {
  char* out = state().line;
  long kept = 0;
  long len = 0;
  int c;
  while ((c = getc_unlocked(fp)) != EOF) {
    if (kept < kLineMax) out[kept++] = static_cast<char>(c);
    ++len;
    if (c == '\n') break;
  }
  out[kept] = '\0';
  return len;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using TempFile = std::unique_ptr<FILE, FileCloser>;

// Writes `text` character for character and adds its newline when missing,
// so a line never runs into the one after it.  Returns the bytes written.
long put_line(const char* text, FILE* fp) {
  size_t n = std::strlen(text);
  std::fwrite(text, 1, n, fp);
  if (n > 0 && text[n - 1] == '\n') return static_cast<long>(n);
  std::fputc('\n', fp);
  return static_cast<long>(n) + 1;
}

long copy_counting(FILE* fromfp, FILE* tofp) {
  char buf[8192];
  long total = 0;
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fromfp)) > 0) {
    std::fwrite(buf, 1, n, tofp);
    total += static_cast<long>(n);
  }
  return total;
}

// Saves everything from fp's position on into a new temporary file, which
// comes back rewound; null when that could not be done completely, so that
// nothing of the file is overwritten before its tail is safe.
TempFile save_rest(FILE* fp, long& saved) {
  TempFile tmp(std::tmpfile());
  if (!tmp) return tmp;
  saved = copy_counting(fp, tmp.get());
  if (std::ferror(fp) || std::fflush(tmp.get()) != 0 || std::ferror(tmp.get())) {
    std::clearerr(fp);
    return nullptr;
  }
  std::rewind(tmp.get());
  return tmp;
}

// Writes the new line and the saved tail at `at`; false on a write error.
bool write_back(FILE* fp, long at, bool end_last, const char* newline, FILE* tail,
                long& written) {
  if (std::fseek(fp, at, SEEK_SET) != 0) return false;
  written = 0;
  if (end_last) written += std::fputc('\n', fp) == EOF ? 0 : 1;
  written += put_line(newline, fp);
  copy_counting(tail, fp);
  bool ok = std::fflush(fp) == 0 && !std::ferror(fp);
  if (!ok) std::clearerr(fp);
  return ok;
}

// bin_search_key with -1 for a file that could not be searched, so that the
// editing routines never write at an insertion point they did not find.
int search_key(const char* word, FILE* fp) {
  BinsearchState& s = state();
  s.line[0] = '\0';
  s.offset = 0;
  if (word == nullptr || fp == nullptr) return 0;
  return with_file(fp, [word, &s](auto& file) {
    if (file.size() <= 0) {
      s.offset = 0;
      return false;
    }
    // A file of a single line is decided by that line's key alone.
    Probe first = file.probe(0);
    if (!first.found) {  // the file is one empty line
      bool empty_word = word[0] == '\0';
      s.offset = empty_word ? 0 : file.size();
      return empty_word;
    }
    if (file.line_end(first) >= file.size()) {
      int c = compare_key(first.key, word);
      if (c == 0) {
        file.keep_line(first);
        s.offset = first.start;
        return true;
      }
      s.offset = c > 0 ? first.start : file.size();
      return false;
    }
    return bisect(file, word, true);
  });
}

}  // namespace

// When the stream's file had a table, starts loading the line the search
// will read, so that the load overlaps the kernel's answer about the file
// (whether the table and the mapping are still that file's is decided after).
void prefetch_table(const char* word, FILE* fp) {
  int fd = fileno(fp);
  for (const Mapping& m : state().maps)
    if (m.fd == fd && fd >= 0) {
      if (m.hash) m.hash->prefetch(m.file.data(), word);
      return;
    }
}

char* bin_search(const char* word, FILE* fp) {
  BinsearchState& s = state();
  s.line[0] = '\0';
  if (word == nullptr || fp == nullptr) return nullptr;
  prefetch_table(word, fp);
  int r = with_file(fp, [word](auto& file) { return find_line(file, word); });
  return r == 1 ? s.line : nullptr;
}

int bin_search_key(const char* word, FILE* fp) {
  int r = search_key(word, fp);
  if (r < 0) state().offset = 0;
  return r == 1 ? 1 : 0;
}

long bin_search_offset() { return state().offset; }

void copyfile(FILE* fromfp, FILE* tofp) {
  if (fromfp == nullptr || tofp == nullptr) return;
  copy_counting(fromfp, tofp);
}

char* replace_line(const char* newline, const char* word, FILE* fp) {
  if (newline == nullptr || word == nullptr || fp == nullptr) return nullptr;
  if (search_key(word, fp) != 1) return nullptr;
  long at = state().offset;
  if (std::fseek(fp, at, SEEK_SET) != 0) return nullptr;
  long oldlen = read_whole_line(fp);
  long rest = 0;
  TempFile tmp = save_rest(fp, rest);
  if (!tmp) return nullptr;
  long written = 0;
  bool ok = write_back(fp, at, false, newline, tmp.get(), written);
  // A shorter line leaves the old tail behind: cut the file to its new length.
  if (ok && written < oldlen) {
    int fd = fileno(fp);
    ok = fd >= 0 && ftruncate(fd, static_cast<off_t>(at + written + rest)) == 0;
  }
  drop_mapping(fp);
  return ok ? state().line : nullptr;
}

char* insert_line(const char* newline, const char* word, FILE* fp) {
  if (newline == nullptr || word == nullptr || fp == nullptr) return nullptr;
  if (search_key(word, fp) != 0) return nullptr;
  long at = state().offset;
  // When the file's last line lacks its newline and the new line goes after
  // it, that line is ended first.
  bool end_last = false;
  if (at > 0) {
    if (std::fseek(fp, at - 1, SEEK_SET) != 0) return nullptr;
    int c = getc_unlocked(fp);
    end_last = c != '\n' && c != EOF;
  }
  if (std::fseek(fp, at, SEEK_SET) != 0) return nullptr;
  long rest = 0;
  TempFile tmp = save_rest(fp, rest);
  if (!tmp) return nullptr;
  long written = 0;
  bool ok = write_back(fp, at, end_last, newline, tmp.get(), written);
  drop_mapping(fp);
  return ok ? const_cast<char*>(newline) : nullptr;
}

namespace lexora::detail {

namespace {

// Fills the memo node `node` (range top..bot of the bisection) and every node
// below it that a search can reach, as the searches themselves would.
void fill_memo(const ::MappedFile& file, ::MemoNode* memo, size_t count, size_t node, long top,
               long bot) {
  if (node >= count) return;
  long mid = top + (bot - top) / 2;
  ::Probe p = file.probe(mid);
  ::MemoNode& m = memo[node];
  if (!p.found) {
    m.start = ::MemoNode::kNoLine;
  } else {
    m.start = static_cast<int32_t>(p.start);
    m.keylen = p.key.size() < ::MemoNode::kHugeKey ? static_cast<uint16_t>(p.key.size())
                                                 : ::MemoNode::kHugeKey;
    std::memcpy(m.key, p.key.data(), std::min(p.key.size(), sizeof m.key));
  }
  if ((mid - top) / 2 != 0) fill_memo(file, memo, count, 2 * node + 1, top, mid);
  if ((bot - mid) / 2 != 0) fill_memo(file, memo, count, 2 * node + 2, mid, bot);
}

}  // namespace

// --- the table of keys ---------------------------------------------------------

namespace {

constexpr size_t kMaxHashSlots = size_t{1} << 22;  // 32 MiB: larger files are bisected
constexpr std::uint32_t kEmptySlot = UINT32_MAX;
constexpr std::uint32_t kShared = UINT32_C(1) << 31;  // line starts are below INT32_MAX

// Eight bytes of `key` at a time (the last word overlapping the one before,
// a short key read in two overlapping halves), each word mixed in, so that
// the low bits (the slot) and the high half (the tag) both depend on every
// byte. Keys are short: a byte at a time cost most of a lookup.
struct KeyWords {
  std::uint64_t hash;
  bool has_separator;  // a blank or newline, which no key holds
};

inline std::uint64_t load_word(const char* p, size_t n) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, n);
  return w;
}

// Not 0 when a byte of `w` equals c, each byte of `repeated` being c.
inline std::uint64_t bytes_equal(std::uint64_t w, std::uint64_t repeated) {
  const std::uint64_t v = w ^ repeated;
  return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
}

KeyWords key_words(std::string_view key) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020ull, kNewlines = 0x0a0a0a0a0a0a0a0aull;
  const char* p = key.data();
  const size_t n = key.size();
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
  std::uint64_t seps = 0;
  auto mix = [&](std::uint64_t w) {
    seps |= bytes_equal(w, kBlanks) | bytes_equal(w, kNewlines);
    h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
  };
  if (n >= 8) {
    size_t i = 0;
    for (; i + 8 < n; i += 8) mix(load_word(p + i, 8));
    mix(load_word(p + n - 8, 8));
  } else if (n >= 4) {
    mix(load_word(p, 4) | load_word(p + n - 4, 4) << 32);
  } else if (n > 0) {
    // Every byte at least once; the zero bytes above them are neither
    // blank nor newline.
    mix(static_cast<unsigned char>(p[0]) | static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
        static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
  }
  h ^= h >> 29;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 32;
  return KeyWords{h, seps != 0};
}

std::uint64_t hash_key(std::string_view key) { return key_words(key).hash; }

// Walks the lines of `bytes` in order: each line's start and its key as a
// probe reads it; `fn` returns false to stop. (A first line that is a lone
// newline, which no probe returns, has the empty key, which the table leaves
// to the bisection.)
template <typename Fn>
void each_line(std::string_view bytes, Fn&& fn) {
  const char* data = bytes.data();
  const size_t size = bytes.size();
  size_t at = 0;
  while (at < size) {
    size_t k = at;
    while (k < size && data[k] != ' ' && data[k] != '\n') ++k;
    if (!fn(at, std::string_view(data + at, k - at))) return;
    const void* nl = k < size ? std::memchr(data + k, '\n', size - k) : nullptr;
    if (nl == nullptr) return;
    at = static_cast<size_t>(static_cast<const char*>(nl) - data) + 1;
  }
}

// Walks the lines of `bytes` as the table sees them: fn(start, key, repeat)
// for each, `repeat` when its key is the one of the line before; stops when fn
// returns false. False when a key sorts before the one before it (the file is
// not in the bisection's order).
template <typename Fn>
bool each_key_in_order(std::string_view bytes, Fn&& fn) {
  bool sorted = true;
  bool first = true;
  std::string_view last;
  each_line(bytes, [&](size_t start, std::string_view key) {
    if (!first) {
      const int c = compare_key(last, key);
      if (c > 0) return sorted = false;
      if (c == 0) return fn(start, key, true);
    }
    first = false;
    last = key;
    return fn(start, key, false);
  });
  return sorted;
}

}  // namespace

unsigned SortedHash::searches_before(size_t size) {
  // Making the table reads the file twice, about 2 ns a byte; a search it
  // saves is worth half a microsecond or more.
  constexpr unsigned kFirst = 64;
  size_t n = size / 1024;
  if (n < kFirst) return kFirst;
  return n > UINT32_MAX / 2 ? UINT32_MAX / 2 : static_cast<unsigned>(n);
}

SortedHash::Plan SortedHash::plan(std::string_view bytes) {
  Plan p;
  if (bytes.empty() || bytes.size() >= kShared) return p;
  size_t keys = 0;
  const bool sorted = each_key_in_order(bytes, [&](size_t, std::string_view key, bool repeat) {
    if (!repeat && !key.empty()) ++keys;
    return true;
  });
  if (!sorted) return p;
  size_t slots = 16;
  while (slots < 2 * keys) slots *= 2;
  if (slots > kMaxHashSlots) return p;
  p.usable = true;
  p.keys = keys;
  p.slots = slots;
  return p;
}

std::unique_ptr<SortedHash> SortedHash::prepare(const Plan& plan) {
  if (!plan.usable || plan.slots == 0 || (plan.slots & (plan.slots - 1)) != 0) return nullptr;
  auto hash = std::unique_ptr<SortedHash>(new SortedHash);
  // Anonymous memory of its own, in large pages where the system gives them:
  // a search then costs one cache miss in the table and no TLB miss.
  const size_t bytes = plan.slots * sizeof(Slot);
  void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  if (bytes >= (size_t{2} << 20)) madvise(mem, bytes, MADV_HUGEPAGE);
#endif
  hash->slots_ = std::unique_ptr<Slot[], Unmap>(static_cast<Slot*>(mem), Unmap{bytes});
  for (size_t i = 0; i < plan.slots; ++i) hash->slots_[i] = Slot{kEmptySlot, 0};
  hash->mask_ = plan.slots - 1;
  hash->keys_ = plan.keys;
  return hash;
}

SortedHash::~SortedHash() = default;

void SortedHash::Unmap::operator()(Slot* p) const {
  if (p != nullptr) munmap(p, bytes);
}

bool SortedHash::fill(std::string_view bytes) {
  if (!slots_ || bytes.size() >= kShared) return false;
  // The order is checked again: the table answers only for the bytes it was
  // made from. More keys than planned stop the walk (keys then differs).
  size_t keys = 0;
  size_t last_slot = SIZE_MAX;
  const bool sorted = each_key_in_order(bytes, [&](size_t start, std::string_view key, bool repeat) {
    if (repeat) {
      if (last_slot != SIZE_MAX) slots_[last_slot].start |= kShared;
      return true;
    }
    last_slot = SIZE_MAX;
    if (key.empty()) return true;
    if (++keys > keys_) return false;
    std::uint64_t h = hash_key(key);
    size_t i = static_cast<size_t>(h) & mask_;
    while (slots_[i].start != kEmptySlot) i = (i + 1) & mask_;
    slots_[i] = Slot{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(h >> 32)};
    last_slot = i;
    return true;
  });
  return sorted && keys == keys_;
}

std::unique_ptr<SortedHash> SortedHash::make(std::string_view bytes) {
  Plan p;
  if (!lexora::guarded_read([&] { p = plan(bytes); })) return nullptr;
  std::unique_ptr<SortedHash> made = prepare(p);
  bool filled = false;
  if (!made || !lexora::guarded_read([&] { filled = made->fill(bytes); }) || !filled) return nullptr;
  return made;
}

SortedHash::Answer SortedHash::find(std::string_view bytes, std::string_view key,
                                    size_t* start) const {
  if (key.empty()) return Answer::kBisect;
  const KeyWords words = key_words(key);
  // No key holds a blank or a newline: such a word matches no line.
  if (words.has_separator) return Answer::kAbsent;
  const std::uint64_t h = words.hash;
  const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
  for (size_t i = static_cast<size_t>(h) & mask_;; i = (i + 1) & mask_) {
    const Slot s = slots_[i];
    if (s.start == kEmptySlot) return Answer::kAbsent;
    if (s.tag != tag) continue;
    const size_t at = s.start & ~kShared;
    const size_t end = at + key.size();
    if (end > bytes.size() || std::memcmp(bytes.data() + at, key.data(), key.size()) != 0) continue;
    if (end < bytes.size() && bytes[end] != ' ' && bytes[end] != '\n') continue;
    if ((s.start & kShared) != 0) return Answer::kBisect;
    *start = at;
    return Answer::kFound;
  }
}

void SortedHash::prefetch(const char* bytes, std::string_view key) const {
  const std::uint64_t h = hash_key(key);
  const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
  for (size_t i = static_cast<size_t>(h) & mask_;; i = (i + 1) & mask_) {
    const Slot s = slots_[i];
    if (s.start == kEmptySlot) return;
    if (s.tag != tag) continue;
    // A prefetch never faults, whatever the mapping holds now.
    const char* at = bytes + (s.start & ~kShared);
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
    return;
  }
}

size_t SortedHash::memory() const { return (mask_ + 1) * sizeof(Slot); }

struct SortedMemo::Nodes {
  std::unique_ptr<::MemoNode[]> nodes;
  size_t count = 0;
};

SortedMemo::SortedMemo() = default;
SortedMemo::~SortedMemo() = default;

std::unique_ptr<SortedMemo> SortedMemo::prepare(std::string_view bytes) {
  auto memo = std::unique_ptr<SortedMemo>(new SortedMemo);
  memo->nodes_ = std::make_unique<Nodes>();
  size_t n = ::memo_nodes_for(static_cast<long>(bytes.size()));
  memo->nodes_->nodes = std::make_unique<::MemoNode[]>(n);
  memo->nodes_->count = n;
  return memo;
}

void SortedMemo::fill(std::string_view bytes) {
  if (nodes_->count == 0 || bytes.empty()) return;
  ::MappedFile file(bytes.data(), static_cast<long>(bytes.size()));
  fill_memo(file, nodes_->nodes.get(), nodes_->count, 0, 0, static_cast<long>(bytes.size()));
}

std::string_view find_sorted_line(std::string_view bytes, std::string_view key,
                                  const SortedMemo* memo) {
  if (bytes.empty()) return {};
  ::MemoNode* nodes = memo != nullptr ? memo->nodes_->nodes.get() : nullptr;
  size_t count = memo != nullptr ? memo->nodes_->count : 0;
  ::ViewFile file(bytes.data(), static_cast<long>(bytes.size()), nodes, count);
  return bisect(file, key, false) ? file.found() : std::string_view();
}

std::string_view find_sorted_line(std::string_view bytes, std::string_view key,
                                  const SortedMemo* memo, const SortedHash* hash) {
  if (hash != nullptr && !bytes.empty()) {
    size_t start = 0;
    switch (hash->find(bytes, key, &start)) {
      case SortedHash::Answer::kFound: {
        const size_t from = start + key.size();
        const void* nl = std::memchr(bytes.data() + from, '\n', bytes.size() - from);
        const size_t end = nl == nullptr ? bytes.size() : static_cast<size_t>(static_cast<const char*>(nl) - bytes.data()) + 1;
        return bytes.substr(start, end - start);
      }
      case SortedHash::Answer::kAbsent:
        return {};
      case SortedHash::Answer::kBisect:
        break;
    }
  }
  return find_sorted_line(bytes, key, memo);
}

}  // namespace lexora::detail
