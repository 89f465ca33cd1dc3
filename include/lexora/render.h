// Text and JSON documents of entries, suggestions and completions, shared by
// the lexora command, the server and the Python module. Each JSON document is
// one line of UTF-8 ended by a newline; bytes that are not valid UTF-8 are
// written as \u00XX, their Latin-1 reading.
#ifndef LEXORA_RENDER_H_
#define LEXORA_RENDER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/entry.h"

namespace lexora {
struct WordSimilarity;
struct SimilarSenses;
}  // namespace lexora

namespace lexora::render {

// Length of the valid UTF-8 sequence at s[i] (i < s.size()), or 0 when none
// starts there: overlong forms, surrogates and code points past U+10FFFF are
// not valid. The one rule every front end reads database text by.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i);

// `bytes` as UTF-8: valid sequences kept, every other byte read as Latin-1.
std::string AsUtf8(std::string_view bytes);

// {"query": Q, "entries": [...]} and, when `suggestions` is given,
// "suggestions": [...] (the document of a query with no entry).
std::string DefineJson(std::string_view query, const std::vector<Entry>& entries,
                       const std::vector<Suggestion>* suggestions = nullptr);
// {"query": Q, "suggestions": [{"lemma", "distance", "pos", "senses"}...]}
std::string SuggestJson(std::string_view query, const std::vector<Suggestion>& suggestions);
// {"prefix": Q, "lemmas": [...]}
std::string CompleteJson(std::string_view prefix, const std::vector<std::string>& lemmas);
// {"strategy": S, "query": Q, "matches": [...]}: the lemmas of Database::Match.
std::string MatchJson(std::string_view strategy, std::string_view query,
                      const std::vector<std::string>& matches);

// {"query": Q, "relation": R, "entries": [{"lemma", "pos", "senses": [{"sense",
// synset fields, "targets": [...]}]}]}: the relation trees of `lexora relations`.
std::string RelationsJson(std::string_view query, int ptr_type,
                          const std::vector<RelationEntry>& entries);

// One synset as a JSON Lines record: {"pos", then the fields of a sense of
// DefineJson ("offset" ... "frames"), "sense_keys": the keys of its words in
// order}, and a newline.
std::string SynsetJson(const SynsetInfo& synset, const std::vector<std::string>& sense_keys);
// {"query": Q, "results": [{"pos", "offset", "score", "synset": {...}}]}: the
// hits of a full-text search; "synset" is the object of a sense in DefineJson
// without its "sense", "score" has four decimals.
std::string SearchJson(std::string_view query, const std::vector<SearchHit>& hits);

// The plain text of `lexora define`: per entry the lemma and part of speech,
// then numbered senses with synonyms and gloss. `color` adds terminal colours.
std::string DefineText(const std::vector<Entry>& entries, bool color = false);
// The text of `lexora search`: one numbered line per hit with its part of
// speech, score, words and gloss.
std::string SearchText(const std::vector<SearchHit>& hits, bool color = false);
// The indented trees of `lexora relations`, one line per synset.
std::string RelationsText(int ptr_type, const std::vector<RelationEntry>& entries,
                          bool color = false);

// {"measure", "score", "pos", "first": {"word", "sense", "offset"}, "second",
// "lcs": [synset objects of define, "sense" null]}: the best of one measure
// over two words. "score" and "pos" are null when no pair has a measure, the
// score "Infinity" when infinite (jcn).
std::string SimilarityJson(const WordSimilarity& s);
// [document, ...]: one per measure, for --measure all.
std::string SimilarityJson(const std::vector<WordSimilarity>& all);
// One line per measure: score, the senses giving it, their lowest common hypernyms.
std::string SimilarityText(const std::vector<WordSimilarity>& all, bool color = false);
// {"measure", "word", "pos", "sense", "offset", "results": [{"score", "synset":
// the synset object of define, "sense" null}...]}: the senses nearest one sense, best first.
std::string SimilarJson(const SimilarSenses& s);
std::string SimilarText(const SimilarSenses& s, bool color = false);

}  // namespace lexora::render

#endif  // LEXORA_RENDER_H_
