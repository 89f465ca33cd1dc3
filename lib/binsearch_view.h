// The sorted-file search over bytes in memory (module binsearch).
#ifndef LEXORA_LIB_BINSEARCH_VIEW_H_
#define LEXORA_LIB_BINSEARCH_VIEW_H_

#include <string_view>

namespace lexora::detail {

// The whole line (newline included) of `bytes` whose key equals `key`, found
// by the same bisection as bin_search; empty when there is none. Reads the
// bytes only: run it inside guarded_read when they are a mapping.
std::string_view find_sorted_line(std::string_view bytes, std::string_view key);

}  // namespace lexora::detail

#endif  // LEXORA_LIB_BINSEARCH_VIEW_H_
