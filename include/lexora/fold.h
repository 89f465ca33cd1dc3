// Folding of words for comparison: accents and case set aside, so that
// "CAFÉ", "Café" and "cafe" compare equal.
#ifndef LEXORA_FOLD_H_
#define LEXORA_FOLD_H_

#include <string>
#include <string_view>

namespace lexora {

// `text` decomposed (Unicode NFD), combining marks dropped, then case-folded;
// bytes that are not valid UTF-8 are kept as they are. Thread-safe.
std::string Fold(std::string_view text);

// Fold(text) appended to `out`.
void FoldAppend(std::string_view text, std::string& out);

}  // namespace lexora

#endif  // LEXORA_FOLD_H_
