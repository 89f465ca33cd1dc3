// The index scan behind do_grep, for the grep search of lib/search, which
// takes the matches directly instead of through a named file.
#ifndef LEXORA_LIB_PCGREP_LXGREP_SCAN_H_
#define LEXORA_LIB_PCGREP_LXGREP_SCAN_H_

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string_view>

namespace lexora::grep {

// Called with each matching first field (underscores already blanks,
// NUL-terminated, at most 511 characters) and its length.
using MatchSink = std::function<void(const char* field, size_t len)>;

// Scans `infile` from its position to the end (or until stopsearch() says
// stop) for first fields matching the grep pattern of `string`. Returns false,
// scanning nothing, when the pattern does not compile.
bool scan(const char* string, FILE* infile, const MatchSink& sink);

// The scan of the index file of part of speech `pos`, rewound before and
// after with its flags cleared. Returns false when that stream is not open.
bool scan_index(const char* string, int pos, const MatchSink& sink);

// The same scans with their own stop rule (asked after every piece): of a
// whole stream (rewound before and after), and of bytes in memory (a mapping,
// read through the fault guard).
bool scan_stream(const char* string, FILE* fp, const std::function<bool()>& stop,
                 const MatchSink& sink);
bool scan_bytes(const char* string, std::string_view bytes, const std::function<bool()>& stop,
                const MatchSink& sink);

}  // namespace lexora::grep

#endif  // LEXORA_LIB_PCGREP_LXGREP_SCAN_H_
