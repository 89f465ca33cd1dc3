/*
 * Gathers the whole listing in one string and appends it to the caller's block with a single
 * LXWINstrcat at the end. Describe supplies the entries, FindSimilar the neighbours of each chosen
 * sense, and line_of formats senses and neighbours alike. If no entry has the requested part of
 * speech, the appended text is empty.
 */
#include "similar.h"

#include <cstdio>
#include <optional>

#include "lexora/similarity.h"

namespace lxwin {
namespace {

std::string words_of(const lexora::SynsetInfo& s) {
  std::string out;
  for (const lexora::WordForm& w : s.words) {
    if (!out.empty()) out += ", ";
    out += w.word;
  }
  return out;
}

std::string line_of(const lexora::SynsetInfo& s) {
  std::string line = words_of(s);
  if (s.gloss) line += " -- (" + *s.gloss + ")";
  return line;
}

}  // namespace

TextBlock& similar_senses(const lexora::Database& db, const std::string& word, TextBlock& h,
                          int pos, int whichsense) {
  std::string text;
  for (const lexora::Entry& e : db.Describe(word, pos)) {
    if (e.pos != pos) continue;
    text += "\nSimilar senses of " + std::string(lexora::PosName(pos)) + " " + e.lemma + "\n";
    const int count = static_cast<int>(e.senses.size());
    for (int sense = 1; sense <= count; ++sense) {
      // Sense numbers start at 1, which leaves 0 free to mean all of them.
      if (whichsense != 0 && sense != whichsense) continue;
      text += "\nSense " + std::to_string(sense) + "\n" +
              line_of(e.senses[static_cast<std::size_t>(sense - 1)]) + "\n";
      // Searches by e.lemma because the sense numbers count within that entry, whose lemma can
      // differ from the typed word.
      std::optional<lexora::SimilarSenses> near =
          lexora::FindSimilar(db, e.lemma, pos, sense, lexora::Measure::kWup, kSimilarSenses);
      if (!near || near->similar.empty()) {
        text += "       (none)\n";
        continue;
      }
      for (const lexora::SimilarSenses::Near& n : near->similar) {
        char score[32];
        std::snprintf(score, sizeof score, "%.4f", n.score);
        text += std::string("       ") + score + "  " + line_of(n.synset) + "\n";
      }
    }
    break;  // the first entry: the word as typed, else its first base form
  }
  return LXWINstrcat(h, text.c_str());
}

}  // namespace lxwin
