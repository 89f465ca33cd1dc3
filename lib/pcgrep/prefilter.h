// What every match of a compiled pattern must hold, read off its node
// program, so that a scan can pass over subjects that cannot match before the
// matcher runs. Every fact is a necessary condition only: a subject that
// passes may still fail to match.
#ifndef LEXORA_LIB_PCGREP_PREFILTER_H_
#define LEXORA_LIB_PCGREP_PREFILTER_H_

#include <string>
#include <vector>

#include "lexora/regexp.h"

namespace lexora::rx {

// Most literals kept for "one of these": a larger set is not worth scanning for.
inline constexpr size_t RX_MAX_PREFILTER_LITERALS = 8;

struct Prefilter {
  bool never = false;                 // no subject matches
  bool anchored = false;              // every match begins at the start of the subject
  std::string lead;                   // every match begins with this text
  std::vector<std::string> literals;  // every match holds one of these; empty: nothing known
  bool first_known = false;           // `first` lists every byte a match can begin with
  bool first[256] = {};
};

// The facts of `prog` (a program from regcomp); nothing known for null or an
// odd program.
Prefilter derive_prefilter(const regexp* prog);

}  // namespace lexora::rx

#endif  // LEXORA_LIB_PCGREP_PREFILTER_H_
