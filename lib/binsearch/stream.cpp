// The sorted-file search of the classic interface over open streams
// (bin_search, bin_search_key), and the state the editing routines share
// with it (edit.cpp).
//
// Regular files are looked at through a read-only shared mapping (cached per
// stream and re-validated with fstat on every call); anything that cannot be
// mapped (an empty file, a memory stream, a pipe) is probed through the
// stream itself.  Both ways run the same bisection (probe.h) and give the
// same results.  A mapping is made again whenever the file's device, inode,
// size or times differ from those it was made with, and the editing routines
// drop it.  The probes of a mapping run under the SIGBUS guard: a file cut
// shorter while it is being searched (rewritten in place) finds nothing, the
// mapping is dropped and the next search maps the file as it is then.
// A mapped file searched often gets the memo of its first bisection levels,
// then a table of its keys (SortedHash, key_table.cpp): made only when the
// bisection finds each of its keys and no other word, so its answers are the
// bisection's; the lines of a key that heads several, and every search of a
// file in another order, are bisected as before.
//
// The text handed back in `line` holds at most 8191 characters: a longer
// line comes back cut to its first 8191 characters, without its newline.
// Insertion points always use the real end of a line.
#include "lexora/binsearch.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if defined(__GLIBC__) || defined(__linux__)
#include <stdio_ext.h>
#define LX_HAVE_FPENDING 1
#endif

#include "binsearch/probe.h"
#include "binsearch/stream.h"
#include "dbfile/dbfile.h"
#include "lexora/types.h"

namespace lexora::detail::sorted {
namespace {

constexpr long kLineMax = LX_INDEX_LINE - 1;  // characters kept in `line`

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


void set_line(const char* text, long len) {
  if (len > kLineMax) len = kLineMax;
  std::memcpy(state().line, text, static_cast<size_t>(len));
  state().line[len] = '\0';
}


// Probing through the stream's mapping: the probes fill its memo as they
// first visit it, and a line found is copied into the module's buffer.
class StreamMapping : public MappedBytes {
 public:
  explicit StreamMapping(Mapping& m)
      : MappedBytes(m.file.data(), static_cast<long>(m.file.size()), m.memo.get(), m.memo_count,
                    m.hash.get()) {}
  void keep_line(const Probe& p) const { set_line(data() + p.start, line_end(p) - p.start); }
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
    StreamMapping file(*m);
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

}  // namespace

char* stream_line() { return state().line; }
// Forgets any mapping made through the stream's descriptor.
void drop_mapping(FILE* fp) {
  int fd = fileno(fp);
  if (fd < 0) return;
  for (Mapping& m : state().maps)
    if (m.fd == fd) m.drop();
}
long& stream_offset() { return state().offset; }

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
    return bisect(file, word, &s.offset);
  });
}

}  // namespace lexora::detail::sorted

using lexora::detail::sorted::BinsearchState;
using lexora::detail::sorted::Mapping;
using lexora::detail::sorted::find_line;
using lexora::detail::sorted::search_key;
using lexora::detail::sorted::state;
using lexora::detail::sorted::with_file;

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
