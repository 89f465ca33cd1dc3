// A session's files: opened and checked once relative to the directory
// resolved at Open, mapped read-only when first read, every read of a mapping
// made under the fault guard and copied out, so that a file shrinking under
// the session gives "not found".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "binsearch_view.h"
#include "lexora/globals.h"
#include "search/internal.h"
#include "session/database_impl.h"

namespace lexora::detail {
namespace {

constexpr size_t kIndexLineMax = LX_INDEX_LINE - 1;  // a found line comes back cut to this
constexpr size_t kDataLineRead = LX_DATA_LINE - 1;   // what the data line parser looks at
constexpr size_t kNameLine = 1023;                   // a lexicographer name line is cut here

// The pair of one line of the cousin tops file (two offsets), or nothing.
std::optional<std::pair<uint32_t, uint32_t>> parse_cousin_pair(const std::string& line) {
  long long a = 0, b = 0;
  if (std::sscanf(line.c_str(), "%lld %lld", &a, &b) == 2 && a >= 0 && b >= 0 && a <= UINT32_MAX &&
      b <= UINT32_MAX)
    return std::make_pair(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
  return std::nullopt;
}

// Writes one start-up message for the file at `path`; a file refused for what
// it is gets the reason before the message's closing newlines.
void report(std::string* messages, const char* message, const std::string& path,
            const FileError& error) {
  if (message == nullptr || messages == nullptr) return;
  char line[2 * LX_MAXSTR + 64];
  std::snprintf(line, sizeof line, message, path.c_str());
  std::string text = line;
  if (error.refused()) {
    size_t end = text.find_last_not_of('\n');
    text.insert(end == std::string::npos ? 0 : end + 1, ": " + error.reason);
  }
  *messages += text;
}

// How the files of one Open are opened.
struct Opening {
  const DbDir& dir;
  const std::string& path;  // as given to Open, for the messages
  bool map_now;             // map each file as soon as it opened
  std::string* messages;
};

// Opens `name` into `out` (and maps it, when the opening maps at once);
// false (the message written through `message`, one "%s" for the path) when
// that fails.
bool open_file(const Opening& o, const char* name, LazyMapping& out, const char* message,
               std::int64_t max_bytes = kMaxDbFileBytes) {
  std::string full = o.path + "/" + name;
  FileError error;
  if (full.size() <= static_cast<size_t>(LX_MAXSTR) && out.open(o.dir, name, &error, max_bytes) &&
      (!o.map_now || out.get(&error).valid()))
    return true;
  report(o.messages, message, full, error);
  return false;
}

constexpr unsigned kMemoAfter = 32;  // searches of a file before its memo is made

// What speeds up the searches of one file.
struct Aids {
  const SortedMemo* memo;
  const SortedHash* hash;
};

// The memo and the table of a file searched often: each made once, by the
// search that reaches its count, and published for every later search.
Aids aids_of(const SortedFile& f, std::string_view bytes) {
  if (f.settled.load(std::memory_order_acquire))
    return {f.memo.load(std::memory_order_acquire), f.hash.load(std::memory_order_acquire)};
  const unsigned n = f.searches.fetch_add(1, std::memory_order_relaxed);
  if (n == kMemoAfter) {
    std::call_once(f.once, [&f, bytes] {
      std::shared_ptr<SortedMemo> made = SortedMemo::prepare(bytes);
      SortedMemo* m = made.get();
      if (!guarded_read([&] { m->fill(bytes); })) return;  // the file shrank: no memo
      f.owner = made;
      f.memo.store(m, std::memory_order_release);
    });
  }
  if (n == std::max(kMemoAfter + 1, SortedHash::searches_before(bytes.size()))) {
    std::call_once(f.hash_once, [&f, bytes] {
      if (std::shared_ptr<const SortedHash> made = SortedHash::make(bytes)) {
        f.hash_owner = made;
        f.hash.store(made.get(), std::memory_order_release);
      }
      f.settled.store(true, std::memory_order_release);
    });
  }
  return {f.memo.load(std::memory_order_acquire), f.hash.load(std::memory_order_acquire)};
}

// The sorted-file search over a mapping: a view of the line found (empty when
// none, or when the mapping faulted).
std::string_view locate(const SortedFile& sorted, std::string_view key) {
  const MappedFile& file = sorted.file.get();
  if (!file.valid() || file.size() == 0) return {};
  std::string_view found;
  std::string_view bytes = file.bytes();
  const Aids aids = aids_of(sorted, bytes);
  if (!guarded_read([&] { found = find_sorted_line(bytes, key, aids.memo, aids.hash); })) return {};
  return found;
}

// The sorted-file search over a mapping, the line copied out (cut as the
// classic search cuts it).
bool find_line(const SortedFile& sorted, std::string_view key, std::string& out) {
  std::string_view found = locate(sorted, key);
  if (found.empty()) return false;
  size_t n = found.size() < kIndexLineMax ? found.size() : kIndexLineMax;
  out.resize(n);
  return guarded_copy(out.data(), found.data(), n);
}

// The whole of a small mapping as text; empty when it faulted.
std::string copy_all(const MappedFile& file) {
  std::string text(file.size(), '\0');
  if (file.size() > 0 && !guarded_copy(text.data(), file.data(), file.size())) text.clear();
  return text;
}

}  // namespace

bool SessionSource::open(const std::string& path, bool map_now, std::string* messages,
                         bool* required_opened) {
  dir_ = DbDir::open(path.empty() ? std::string("/") : path);
  const Opening o{dir_, path, map_now, messages};
  bool ok = true;
  for (int pos = NOUN; pos <= ADV; ++pos) {
    std::string dat = std::string(partnames[pos]) + ".dat";
    std::string idx = std::string(partnames[pos]) + ".idx";
    ok &= open_file(o, dat.c_str(), data_[pos], "Error: can't open datafile(%s)\n");
    ok &= open_file(o, idx.c_str(), index_[pos].file, "Error: can't open indexfile(%s)\n");
  }
  // The sense index is optional: missing, it is not reported; present but not
  // a file we read, it is reported and left out, without failing.
  {
    FileError error;
    bool opened = sense_.file.open(dir_, "sense.idx", &error) &&
                  (!map_now || sense_.file.get(&error).valid());
    if (!opened && error.refused())
      report(messages, "Error: can't open sense index file(%s)\n", path + "/sense.idx", error);
  }
  ok &= open_file(o, "cousin.tps", cousin_tops_, "Error: can't open cousin tops file(%s)\n",
                  kMaxTableFileBytes);
  ok &=
      open_file(o, "cousin.exc", cousin_exceptions_.file, "Error: can't open exception file(%s)\n");
  if (required_opened != nullptr) *required_opened = ok;
  if (!ok) return false;
  for (int pos = NOUN; pos <= ADV; ++pos) {
    std::string exc = std::string(partnames[pos]) + ".exc";
    ok &=
        open_file(o, exc.c_str(), exceptions_[pos].file, "Error in opening exception file(%s)\n\n");
  }
  return ok;
}

// Cousin pairs: lines that do not hold two offsets, or longer than a
// formatted line, are skipped.
const CousinTops& SessionSource::cousin_tops() const {
  std::call_once(tops_once_, [this] {
    std::string text = copy_all(cousin_tops_.get());
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      if (end - at <= static_cast<size_t>(LX_MAXSTR)) {
        if (auto pair = parse_cousin_pair(text.substr(at, end - at))) tops_.push_back(*pair);
      }
      at = end + 1;
    }
  });
  return tops_;
}

// Lexicographer file names: the lines after the notice, up to the first
// line beginning with '0'; each name ends at a blank.
const std::vector<std::string>& SessionSource::lexfiles() const {
  std::call_once(lexfiles_once_, [this] {
    std::string_view noun = data_[NOUN].get().bytes().substr(0, kNameListEnd);
    size_t at = LX_NOTICE_BYTES;
    std::string line;
    while (at < noun.size()) {
      size_t n = noun.size() - at < kNameLine ? noun.size() - at : kNameLine;
      line.resize(n);
      if (!guarded_copy(line.data(), noun.data() + at, n)) break;
      if (line[0] == '0') break;
      size_t nl = line.find('\n');
      size_t next;
      if (nl != std::string::npos) {
        line.resize(nl + 1);
        next = at + nl + 1;
      } else {  // an overlong line: the rest of it is skipped
        const char* end = nullptr;
        const char* from = noun.data() + at + n;
        size_t left = noun.size() - at - n;
        if (!guarded_read([&] { end = static_cast<const char*>(std::memchr(from, '\n', left)); }))
          break;
        next = end == nullptr ? noun.size() : static_cast<size_t>(end - noun.data()) + 1;
      }
      lexfiles_.emplace_back(line.c_str(), std::strcspn(line.c_str(), " \n"));
      at = next;
    }
    lexfiles_end_ = at;
  });
  return lexfiles_;
}

bool SessionSource::index_line(int pos, std::string_view key, std::string& scratch,
                               std::string_view& line) const {
  if (!find_line(index_[pos], key, scratch)) return false;
  line = scratch;
  return true;
}

bool SessionSource::index_line_copy(int pos, std::string_view key, char (&buf)[LX_INDEX_LINE],
                                    std::string_view& line) const {
  std::string_view found = locate(index_[pos], key);
  if (found.empty()) return false;
  size_t n = found.size() < kIndexLineMax ? found.size() : kIndexLineMax;
  if (!guarded_copy(buf, found.data(), n)) return false;
  line = std::string_view(buf, n);
  return true;
}

bool SessionSource::exception_line(int pos, std::string_view key, std::string& out) const {
  return find_line(exceptions_[pos], key, out);
}

bool SessionSource::cousin_exception_line(std::string_view key, std::string& out) const {
  return find_line(cousin_exceptions_, key, out);
}

bool SessionSource::sense_line(std::string_view key, std::string& out) const {
  return find_line(sense_, key, out);
}

bool SessionSource::data_line(int pos, long offset, std::string& out) const {
  const MappedFile& file = data_[pos].get();
  if (offset < 0 || static_cast<size_t>(offset) >= file.size()) return false;
  const char* from = file.data() + offset;
  size_t left = file.size() - static_cast<size_t>(offset);
  size_t n = left < kDataLineRead ? left : kDataLineRead;
  const char* nl = nullptr;
  if (!guarded_read([&] { nl = static_cast<const char*>(std::memchr(from, '\n', n)); }))
    return false;
  // The line and the byte after it (the parser looks at it when the line is cut).
  size_t take = nl != nullptr ? static_cast<size_t>(nl - from) + 1 : n;
  std::string& raw = out;
  raw.resize(take);
  if (!guarded_copy(raw.data(), from, take)) return false;
  if (nl != nullptr) {
    raw.pop_back();
    return true;
  }
  std::string copy;
  copy.swap(raw);
  return cut_data_line(copy, out);
}

void SessionSource::prefetch_data(int pos, long offset) const {
  if (pos < NOUN || pos > ADV) return;
  const MappedFile& file = data_[pos].get();
  if (offset < 0 || static_cast<size_t>(offset) >= file.size()) return;
  // A prefetch never faults, even on a page the file no longer backs.
  const char* at = file.data() + offset;
  __builtin_prefetch(at);
  if (static_cast<size_t>(offset) + 64 < file.size()) __builtin_prefetch(at + 64);
}

void SessionSource::prefetch_index(int pos, std::string_view key) const {
  if (pos < NOUN || pos > ADV || key.empty()) return;
  const SortedFile& sorted = index_[pos];
  // Only through a table already made: a prefetch counts no search.
  if (!sorted.settled.load(std::memory_order_acquire)) return;
  const SortedHash* hash = sorted.hash.load(std::memory_order_acquire);
  if (hash == nullptr) return;
  const MappedFile& file = sorted.file.get();
  if (file.valid()) hash->prefetch(file.data(), key);
}

bool SessionSource::index_bytes(int pos, std::string_view& bytes) const {
  const MappedFile& file = index_[pos].file.get();
  if (!file.valid()) return false;
  bytes = file.bytes();
  return true;
}

const char* SessionSource::lexfile_name(int fnum) const {
  const std::vector<std::string>& names = lexfiles();
  if (fnum < 0 || static_cast<size_t>(fnum) >= names.size()) return "";
  return names[static_cast<size_t>(fnum)].c_str();
}

}  // namespace lexora::detail
