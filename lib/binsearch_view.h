// The sorted-file search over bytes in memory (module binsearch).
#ifndef LEXORA_LIB_BINSEARCH_VIEW_H_
#define LEXORA_LIB_BINSEARCH_VIEW_H_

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

// The whole line (newline included) of `bytes` whose key equals `key`, found
// by the same bisection as bin_search; empty when there is none. `memo`, when
// given, must have been filled from the same bytes. Reads the bytes only: run
// it inside guarded_read when they are a mapping.
std::string_view find_sorted_line(std::string_view bytes, std::string_view key,
                                  const SortedMemo* memo = nullptr);

}  // namespace lexora::detail

#endif  // LEXORA_LIB_BINSEARCH_VIEW_H_
