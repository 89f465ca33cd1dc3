#include "synth.h"
namespace lxdb { void synth_lexicon(uint64_t, long, Lexicon&) {} }
