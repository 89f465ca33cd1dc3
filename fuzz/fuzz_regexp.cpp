// Patterns and subjects of any content: the first NUL or newline splits them.
// A match must have every fact the grep's prefilter reads off the pattern.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../lib/pcgrep/prefilter.h"

#include "fuzz_support.h"
#include "lexora/lexora.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // The length 2 is needed: without it the string would end at its leading NUL and only be empty.
  size_t cut = text.find_first_of(std::string("\0\n", 2));
  std::string pattern = text.substr(0, cut);
  std::string subject = cut == std::string::npos ? "" : text.substr(cut + 1);
  regexp* prog = regcomp(pattern.c_str());
  if (prog == nullptr) return 0;
  if (regexec(prog, subject.c_str()) == 1) {
    const char* begin = subject.c_str();
    // The matcher sees a C string, so the end is the subject's first NUL, not its size.
    const char* end = begin + std::char_traits<char>::length(begin);
    for (int i = 0; i < RX_NSUBEXP; ++i) {
      // A group that took no part in the match has no start and is skipped.
      if (prog->startp[i] == nullptr) continue;
      if (prog->startp[i] < begin || prog->endp[i] > end || prog->startp[i] > prog->endp[i])
        std::abort();
    }
    const lexora::rx::Prefilter p = lexora::rx::derive_prefilter(prog);
    const char* m = prog->startp[0];
    const std::string span(m, prog->endp[0]);
    if (p.never || (p.anchored && m != begin)) std::abort();
    if (span.compare(0, p.lead.size(), p.lead) != 0) std::abort();
    // The literals are alternatives: one found in the matched span is enough, and an empty list
    // claims nothing.
    bool held = p.literals.empty();
    for (const std::string& l : p.literals) held = held || span.find(l) != std::string::npos;
    if (!held) std::abort();
    // An empty match has no first byte, so a pattern that allows one must not claim to know it.
    if (p.first_known && (span.empty() || !p.first[static_cast<unsigned char>(span[0])]))
      std::abort();
  }
  std::free(prog);
  return 0;
}
