// The table of the keys of a sorted file (SortedHash): key -> start of its
// line, made once a file has been searched often, exact or not made at all.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "binsearch/probe.h"
#include "binsearch_view.h"
#include "dbfile/dbfile.h"

namespace lexora::detail {

using sorted::compare_key;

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
    mix(static_cast<unsigned char>(p[0]) |
        static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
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
  const bool sorted =
      each_key_in_order(bytes, [&](size_t start, std::string_view key, bool repeat) {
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
  if (!made || !lexora::guarded_read([&] { filled = made->fill(bytes); }) || !filled)
    return nullptr;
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

}  // namespace lexora::detail
