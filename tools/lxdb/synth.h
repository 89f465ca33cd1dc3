// Generator of synthetic lexicons of realistic shape.
#ifndef LEXORA_TOOLS_LXDB_SYNTH_H_
#define LEXORA_TOOLS_LXDB_SYNTH_H_

#include <cstdint>

#include "model.h"

namespace lxdb {

inline constexpr long kDefaultSynthSynsets = 91000;
// The largest size whose data files keep within 8-digit offsets for any seed.
inline constexpr long kMaxSynthSynsets = 500000;

// Fills `lex` with about `synsets` synsets of made-up words; the same seed and
// size give the same lexicon.
void synth_lexicon(uint64_t seed, long synsets, Lexicon& lex);

}  // namespace lxdb

#endif  // LEXORA_TOOLS_LXDB_SYNTH_H_
