// The sorted-file search over bytes in memory (module binsearch).
#ifndef LEXORA_LIB_BINSEARCH_VIEW_H_
#define LEXORA_LIB_BINSEARCH_VIEW_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace lexora::detail {

// What the first levels of the bisection find in one file, kept together so
// that a search of a large file does not pay their cache misses. Filled once,
// then only read (by any number of threads).
class SortedMemo {
 public:
  // Room for the memo of `bytes` (nothing read yet).
  static std::unique_ptr<SortedMemo> prepare(std::string_view bytes);
  ~SortedMemo();
  SortedMemo(const SortedMemo&) = delete;
  SortedMemo& operator=(const SortedMemo&) = delete;
  // Fills it from `bytes` (reads only: run it inside guarded_read for a mapping).
  void fill(std::string_view bytes);

 private:
  friend std::string_view find_sorted_line(std::string_view, std::string_view, const SortedMemo*);
  SortedMemo();
  struct Nodes;
  std::unique_ptr<Nodes> nodes_;
};

// An exact table of the keys of one sorted file (key -> start of its line),
// made only when the bisection finds each of those keys and nothing else: the
// keyed lines are in the bisection's byte order. A key that heads more than
// one line, and the empty key, are left to the bisection. Made once, then only
// read (by any number of threads).
class SortedHash {
 public:
  // Searches of a file of `size` bytes after which its table is made: enough
  // that the searches made so far have cost more than making it.
  static unsigned searches_before(std::size_t size);
  // Lines and table slots measured from `bytes`, before the table is made.
  struct Plan {
    bool usable = false;  // sorted, and small enough for a table
    std::size_t keys = 0;
    std::size_t slots = 0;
  };
  // Reads `bytes` once: whether a table can answer for them, and its size.
  // Reads only (run it inside guarded_read for a mapping).
  static Plan plan(std::string_view bytes);
  // Room for the table `plan` describes (nothing read yet); null for a plan
  // that is not usable.
  static std::unique_ptr<SortedHash> prepare(const Plan& plan);
  ~SortedHash();
  SortedHash(const SortedHash&) = delete;
  SortedHash& operator=(const SortedHash&) = delete;
  // Fills it from the same `bytes`; false when they no longer match the plan
  // (the table must not be used then). Reads only: run it guarded.
  bool fill(std::string_view bytes);
  // plan, prepare and fill, each read under the fault guard: the table of
  // `bytes`, or null when they allow none or faulted while read.
  static std::unique_ptr<SortedHash> make(std::string_view bytes);

  enum class Answer { kFound, kAbsent, kBisect };
  // Where `key` is: kFound with its line's start in *start, kAbsent when no
  // line has it, kBisect when the bisection must decide. `bytes` are those it
  // was filled from. Reads them: run it guarded.
  Answer find(std::string_view bytes, std::string_view key, std::size_t* start) const;
  // Starts loading what find(bytes, key, …) will read: the line the table
  // holds for `key`, when it holds one (the table is read, `bytes` are not).
  void prefetch(const char* bytes, std::string_view key) const;
  std::size_t memory() const;  // bytes held

 private:
  struct Slot {
    std::uint32_t start;  // kEmpty, or the line start, kShared set for a key of several lines
    std::uint32_t tag;    // high half of the key's hash
  };
  struct Unmap {
    std::size_t bytes;
    void operator()(Slot* p) const;
  };
  SortedHash() = default;
  std::unique_ptr<Slot[], Unmap> slots_{nullptr, Unmap{0}};
  std::size_t mask_ = 0;
  std::size_t keys_ = 0;
};

// The whole line (newline included) of `bytes` whose key equals `key`, found
// by the same bisection as bin_search; empty when there is none. `memo`, when
// given, must have been filled from the same bytes. Reads the bytes only: run
// it inside guarded_read when they are a mapping.
std::string_view find_sorted_line(std::string_view bytes, std::string_view key,
                                  const SortedMemo* memo = nullptr);
// The same answer, from `hash` (filled from the same bytes) when it can give
// it, else by the bisection.
std::string_view find_sorted_line(std::string_view bytes, std::string_view key,
                                  const SortedMemo* memo, const SortedHash* hash);

}  // namespace lexora::detail

#endif  // LEXORA_LIB_BINSEARCH_VIEW_H_
