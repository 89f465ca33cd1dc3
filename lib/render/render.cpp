// Text and JSON documents of entries, suggestions, completions and relation
// trees. The JSON documents are written field by field in the order a reader
// expects them, with byte strings kept whole: valid UTF-8 is copied, any other
// byte becomes \u00XX, its Latin-1 reading.
#include "lexora/render.h"

#include <charconv>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/similarity.h"
#include "lexora/types.h"

namespace lexora::render {
namespace {

// Room made at once for a define document: most fit, and the rest grow from
// there instead of from nothing.
constexpr std::size_t kDocumentReserve = 4096;

// Appends s as a quoted JSON string. Bytes that need no change are not copied one at a time:
// `copied` marks where the pending run starts, and the run is flushed when an escape interrupts
// it. For a"b the run "a" goes out at i = 1, then the escaped quote, and "b" follows as the tail.
void WriteString(std::string_view s, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  out->push_back('"');
  std::size_t copied = 0;  // start of the text not yet written
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Printable ASCII but quote and backslash, and valid UTF-8 sequences, are
    // copied as they are, in runs.
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (std::size_t len = Utf8SequenceAt(s, i); len > 0) {
        i += len;
        continue;
      }
    }
    out->append(s.data() + copied, i - copied);
    switch (c) {
      case '"':
        out->append("\\\"");
        break;
      case '\\':
        out->append("\\\\");
        break;
      case '\b':
        out->append("\\b");
        break;
      case '\f':
        out->append("\\f");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\t':
        out->append("\\t");
        break;
      default:
        // Other control characters, and bytes that are not UTF-8 (read as
        // Latin-1).
        out->append("\\u00");
        out->push_back(kHex[c >> 4]);
        out->push_back(kHex[c & 0xF]);
    }
    // Steps over the escaped byte, so the next run starts behind it and the byte is not written a
    // second time.
    copied = ++i;
  }
  out->append(s.data() + copied, s.size() - copied);
  out->push_back('"');
}

// The documents are written straight to text, without building JSON values
// first: a server answers each lookup with one of them.
void WriteNumber(long long n, std::string* out) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  (void)ec;  // 24 places hold any long long
  // to_chars writes no terminating NUL, so the length has to come from the end pointer.
  out->append(digits, static_cast<std::size_t>(end - digits));
}

// PosName answers with an empty string for a value it has no name for; that becomes a JSON null
// rather than "".
void WritePos(int pos, std::string* out) {
  const char* name = PosName(pos);
  if (*name) {
    WriteString(name, out);
  } else {
    out->append("null");
  }
}

// The fields of a synset up to its gloss: what a relation tree shows of it.
void WriteSynsetHead(const SynsetInfo& s, std::string* out) {
  // Neither this function nor WriteSynsetFields writes the surrounding braces. The caller opens
  // the object, may put fields of its own in front, and closes it, so one writer serves several
  // kinds of document.
  out->append("\"offset\": ");
  WriteNumber(s.offset, out);
  out->append(", \"lexfile\": ");
  WriteString(s.lexfile, out);
  out->append(", \"type\": ");
  WriteString(s.type, out);
  out->append(", \"words\": [");
  for (std::size_t i = 0; i < s.words.size(); ++i) {
    const WordForm& w = s.words[i];
    // The separating comma is part of the opening text of the second and later elements, so an
    // empty list leaves just the brackets and no trailing comma can appear. The other arrays of
    // objects are written the same way.
    out->append(i == 0 ? "{\"word\": " : ", {\"word\": ");
    WriteString(w.word, out);
    out->append(", \"lexid\": ");
    WriteNumber(w.lexid, out);
    out->append(", \"marker\": ");
    if (w.marker.empty()) {
      out->append("null");
    } else {
      WriteString(w.marker, out);
    }
    out->push_back('}');
  }
  out->append("], \"gloss\": ");
  // A missing gloss becomes null, while one that is present but empty is written as "". The marker
  // above differs: there the empty string itself stands for none.
  if (s.gloss) {
    WriteString(*s.gloss, out);
  } else {
    out->append("null");
  }
}

// Adds pointers and frames to the head. Relation trees call WriteSynsetHead alone, since their
// nested targets take the place of the pointer list.
void WriteSynsetFields(const SynsetInfo& s, std::string* out) {
  WriteSynsetHead(s, out);
  out->append(", \"pointers\": [");
  for (std::size_t i = 0; i < s.pointers.size(); ++i) {
    const PointerInfo& p = s.pointers[i];
    out->append(i == 0 ? "{\"relation\": " : ", {\"relation\": ");
    WriteString(p.relation, out);
    out->append(", \"symbol\": ");
    WriteString(p.symbol, out);
    out->append(", \"pos\": ");
    WritePos(p.pos, out);
    out->append(", \"offset\": ");
    WriteNumber(p.offset, out);
    out->append(", \"source\": ");
    WriteNumber(p.source, out);
    out->append(", \"target\": ");
    WriteNumber(p.target, out);
    out->push_back('}');
  }
  out->append("], \"frames\": [");
  for (std::size_t i = 0; i < s.frames.size(); ++i) {
    const FrameInfo& f = s.frames[i];
    out->append(i == 0 ? "{\"frame\": " : ", {\"frame\": ");
    WriteNumber(f.frame, out);
    out->append(", \"word\": ");
    WriteNumber(f.word, out);
    out->append(", \"text\": ");
    WriteString(f.text, out);
    out->push_back('}');
  }
  out->push_back(']');
}

// Writes a bare array, without a key, so DefineJson and SuggestJson can each place it under their
// own "suggestions" field.
void WriteSuggestions(const std::vector<Suggestion>& suggestions, std::string* out) {
  out->push_back('[');
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    const Suggestion& s = suggestions[i];
    out->append(i == 0 ? "{\"lemma\": " : ", {\"lemma\": ");
    WriteString(s.lemma, out);
    out->append(", \"distance\": ");
    WriteNumber(s.distance, out);
    out->append(", \"pos\": [");
    for (std::size_t k = 0; k < s.pos.size(); ++k) {
      if (k > 0) out->append(", ");
      WritePos(s.pos[k], out);
    }
    out->append("], \"senses\": ");
    WriteNumber(s.senses, out);
    out->push_back('}');
  }
  out->push_back(']');
}

// A score as the search documents show it: four decimals.
std::string ScoreText(double score) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.4f", score);
  return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Terminal colours of the text output.
struct Style {
  bool on;
  std::string Wrap(std::string_view text, const char* code) const {
    // With colour off the text comes back unchanged, so the callers build their lines the same way
    // in both modes.
    if (!on) return std::string(text);
    // The closing code resets all attributes, not just the one set here. Styled pieces are
    // therefore joined side by side; text after a nested piece would lose the outer style.
    return std::string("\033[") + code + "m" + std::string(text) + "\033[0m";
  }
  std::string Lemma(std::string_view t) const { return Wrap(t, "1"); }
  std::string Pos(std::string_view t) const { return Wrap(t, "3;36"); }
  std::string Number(std::string_view t) const { return Wrap(t, "2"); }
  std::string Words(std::string_view t) const { return Wrap(t, "32"); }
  std::string Note(std::string_view t) const { return Wrap(t, "2"); }
};

// The result is appended directly to the word, with no space between, as in "word(predicate)". An
// unknown or empty marker adds nothing.
const char* MarkerText(const std::string& marker) {
  if (marker == "a") return "(prenominal)";
  if (marker == "ip") return "(postnominal)";
  if (marker == "p") return "(predicate)";
  return "";
}

std::string WordList(const SynsetInfo& s) {
  std::string line;
  for (std::size_t i = 0; i < s.words.size(); ++i) {
    if (i > 0) line += ", ";
    line += s.words[i].word;
    line += MarkerText(s.words[i].marker);
  }
  return line;
}

// "words -- gloss" of one synset, on one line.
std::string SynsetLine(const SynsetInfo& s, const Style& style) {
  // A synset without words gets the note in place of the list, and its gloss still follows if
  // there is one.
  std::string line = s.words.empty() ? style.Note("(synset unreadable)") : style.Words(WordList(s));
  if (s.gloss) line += " -- " + *s.gloss;
  return line;
}

// The fields of a node of a relation tree, the targets below it nested.
void WriteRelationNodeFields(const RelationNode& node, std::string* out) {
  out->append("\"pos\": ");
  WritePos(node.synset.pos, out);
  out->append(", ");
  WriteSynsetHead(node.synset, out);
  // Written only when true, so a reader must take a missing "cycle" as false. "targets" in
  // contrast is present even on a leaf, as an empty array.
  if (node.cycle) out->append(", \"cycle\": true");
  out->append(", \"targets\": [");
  for (std::size_t i = 0; i < node.targets.size(); ++i) {
    out->append(i == 0 ? "{" : ", {");
    // Recursion follows the nesting of the tree, so the call depth equals the depth of the tree
    // that was passed in.
    WriteRelationNodeFields(node.targets[i], out);
    out->push_back('}');
  }
  out->push_back(']');
}

// Prints the nodes below `node` but not the node itself, whose line the caller has already
// written. Indentation is 2 * level + 2 spaces: the first call from RelationsText, at level 1,
// indents by 4, and the next level by 6.
void RelationNodeText(const RelationNode& node, int level, const Style& style, std::string* out) {
  for (const RelationNode& t : node.targets) {
    out->append(static_cast<std::size_t>(2 * level + 2), ' ');
    out->append("=> ");
    out->append(SynsetLine(t.synset, style));
    if (t.cycle) out->append(" " + style.Note("(cycle: not followed again)"));
    out->push_back('\n');
    RelationNodeText(t, level + 1, style, out);
  }
}

// A score as JSON: the shortest text that reads back as the same double;
// infinity (jcn of a synset and itself) as the string "Infinity".
void WriteScore(double score, std::string* out) {
  if (std::isinf(score)) {
    // JSON has no number for infinity, so these two values are quoted strings, and a reader of
    // "score" has to accept both types.
    out->append(score > 0 ? "\"Infinity\"" : "\"-Infinity\"");
    return;
  }
  char digits[32];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, score);
  (void)ec;  // 32 places hold any double
  out->append(digits, static_cast<std::size_t>(end - digits));
}

// A measure as text: four decimals, or inf.
std::string MeasureText(double score) {
  if (std::isinf(score)) return score > 0 ? "inf" : "-inf";
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.4f", score);
  return digits;
}

// Writes a complete object with its braces, unlike the synset writers, because nothing is ever
// added to it.
void WriteSense(const SenseRef& s, std::string* out) {
  out->append("{\"word\": ");
  WriteString(s.word, out);
  out->append(", \"sense\": ");
  WriteNumber(s.sense, out);
  out->append(", \"offset\": ");
  WriteNumber(s.offset, out);
  out->push_back('}');
}

void WriteWordSimilarity(const WordSimilarity& s, std::string* out) {
  out->append("{\"measure\": ");
  WriteString(MeasureName(s.measure), out);
  out->append(", \"score\": ");
  // Without a score the pos and the two senses are not read at all. Their keys are still written,
  // as null, so the object has the same fields in both cases.
  if (s.score) {
    WriteScore(*s.score, out);
    out->append(", \"pos\": ");
    WritePos(s.pos, out);
    out->append(", \"first\": ");
    WriteSense(s.first, out);
    out->append(", \"second\": ");
    WriteSense(s.second, out);
  } else {
    out->append("null, \"pos\": null, \"first\": null, \"second\": null");
  }
  out->append(", \"lcs\": [");
  for (std::size_t i = 0; i < s.lcs.size(); ++i) {
    // These synsets are not a numbered sense of a looked-up word. The null keeps their shape equal
    // to the senses of DefineJson, which carry a number there.
    out->append(i == 0 ? "{\"sense\": null, " : ", {\"sense\": null, ");
    WriteSynsetFields(s.lcs[i], out);
    out->push_back('}');
  }
  out->append("]}");
}

// A short label for a synset; the test for an empty list has to come first because front() needs
// an element.
std::string FirstWord(const SynsetInfo& s) { return s.words.empty() ? "?" : s.words.front().word; }

}  // namespace

// One measure gives a bare object, while the overload for a vector gives an array, even for a
// single element. Both end the document with a newline.
std::string SimilarityJson(const WordSimilarity& s) {
  std::string out;
  WriteWordSimilarity(s, &out);
  out.push_back('\n');
  return out;
}

std::string SimilarityJson(const std::vector<WordSimilarity>& all) {
  std::string out = "[";
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0) out.append(", ");
    WriteWordSimilarity(all[i], &out);
  }
  out.append("]\n");
  return out;
}

std::string SimilarityText(const std::vector<WordSimilarity>& all, bool color) {
  const Style style{color};
  std::string out;
  for (const WordSimilarity& s : all) {
    out += style.Lemma(MeasureName(s.measure));
    // Pads the name to five columns, outside the styled part so that escape codes do not count
    // towards the width; a three-letter name gets two spaces. The subtraction is unsigned, so
    // names must not exceed five characters: raise the width before adding a longer one.
    out.append(std::string(5 - std::string_view(MeasureName(s.measure)).size(), ' '));
    // Ends the line early, because the senses and pos below have a meaning only together with a
    // score.
    if (!s.score) {
      out += style.Note("no measure") + "\n";
      continue;
    }
    out += MeasureText(*s.score) + "  " + s.first.word + " " +
           style.Number(std::to_string(s.first.sense)) + " ~ " + s.second.word + " " +
           style.Number(std::to_string(s.second.sense)) + " " + style.Pos(PosName(s.pos));
    if (!s.lcs.empty()) {
      out += "  " + style.Note("lowest common hypernyms:") + " ";
      for (std::size_t i = 0; i < s.lcs.size(); ++i) {
        if (i > 0) out += ", ";
        out += style.Words(FirstWord(s.lcs[i]));
      }
    }
    out.push_back('\n');
  }
  return out;
}

// The sense that was asked about is described flat at the top level; each result then pairs a
// score with a full synset object. The results keep the order they have in s.similar, as nothing
// is sorted here.
std::string SimilarJson(const SimilarSenses& s) {
  std::string out = "{\"measure\": ";
  WriteString(MeasureName(s.measure), &out);
  out.append(", \"word\": ");
  WriteString(s.of.word, &out);
  out.append(", \"pos\": ");
  WritePos(s.pos, &out);
  out.append(", \"sense\": ");
  WriteNumber(s.of.sense, &out);
  out.append(", \"offset\": ");
  WriteNumber(s.of.offset, &out);
  out.append(", \"results\": [");
  for (std::size_t i = 0; i < s.similar.size(); ++i) {
    out.append(i == 0 ? "{\"score\": " : ", {\"score\": ");
    WriteScore(s.similar[i].score, &out);
    out.append(", \"synset\": {\"sense\": null, ");
    WriteSynsetFields(s.similar[i].synset, &out);
    out.append("}}");
  }
  out.append("]}\n");
  return out;
}

// One heading line for the sense asked about, then one line per neighbour, with the score rounded
// to four decimals where the JSON form keeps full precision.
std::string SimilarText(const SimilarSenses& s, bool color) {
  const Style style{color};
  std::string out = style.Lemma(s.of.word) + " " + style.Pos(PosName(s.pos)) + " " +
                    style.Number(std::to_string(s.of.sense)) + " " +
                    style.Note(std::string("(nearest by ") + MeasureName(s.measure) + ")") + "\n";
  for (const SimilarSenses::Near& n : s.similar)
    out += "  " + style.Number(MeasureText(n.score)) + "  " + SynsetLine(n.synset, style) + "\n";
  return out;
}

std::string DefineJson(std::string_view query, const std::vector<Entry>& entries,
                       const std::vector<Suggestion>* suggestions) {
  std::string out;
  out.reserve(kDocumentReserve);
  out.append("{\"query\": ");
  WriteString(query, &out);
  out.append(", \"entries\": [");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    out.append(i == 0 ? "{\"lemma\": " : ", {\"lemma\": ");
    WriteString(e.lemma, &out);
    out.append(", \"pos\": ");
    WritePos(e.pos, &out);
    out.append(", \"sense_count\": ");
    // The stored count is written, not the length of the array that follows, so the two are
    // independent values in the document.
    WriteNumber(e.sense_count, &out);
    out.append(", \"senses\": [");
    for (std::size_t k = 0; k < e.senses.size(); ++k) {
      out.append(k == 0 ? "{\"sense\": " : ", {\"sense\": ");
      // Senses are numbered by their place in the vector, starting at 1, so the caller must pass
      // them in sense order and without gaps.
      WriteNumber(static_cast<long long>(k + 1), &out);
      out.append(", ");
      WriteSynsetFields(e.senses[k], &out);
      out.push_back('}');
    }
    out.append("]}");
  }
  out.push_back(']');
  // A null pointer leaves the key out altogether, while a pointer to an empty vector gives an
  // empty array, so a reader can tell "not asked for" from "none found".
  if (suggestions) {
    out.append(", \"suggestions\": ");
    WriteSuggestions(*suggestions, &out);
  }
  out.append("}\n");
  return out;
}

std::string SynsetJson(const SynsetInfo& synset, const std::vector<std::string>& sense_keys) {
  std::string out;
  out.reserve(kDocumentReserve);
  out.append("{\"pos\": ");
  // The synset writers leave out the part of speech, so it is added here, ahead of the shared
  // fields.
  WritePos(synset.pos, &out);
  out.append(", ");
  WriteSynsetFields(synset, &out);
  out.append(", \"sense_keys\": [");
  for (std::size_t i = 0; i < sense_keys.size(); ++i) {
    if (i > 0) out.append(", ");
    WriteString(sense_keys[i], &out);
  }
  out.append("]}\n");
  return out;
}

std::string SuggestJson(std::string_view query, const std::vector<Suggestion>& suggestions) {
  std::string out = "{\"query\": ";
  WriteString(query, &out);
  out.append(", \"suggestions\": ");
  WriteSuggestions(suggestions, &out);
  out.append("}\n");
  return out;
}

std::string CompleteJson(std::string_view prefix, const std::vector<std::string>& lemmas) {
  std::string out = "{\"prefix\": ";
  // The prefix is echoed through WriteString like the lemmas, so quotes or bytes that are not
  // UTF-8 in a caller's input still give a well-formed string.
  WriteString(prefix, &out);
  out.append(", \"lemmas\": [");
  for (std::size_t i = 0; i < lemmas.size(); ++i) {
    if (i > 0) out.append(", ");
    WriteString(lemmas[i], &out);
  }
  out.append("]}\n");
  return out;
}

std::string MatchJson(std::string_view strategy, std::string_view query,
                      const std::vector<std::string>& matches) {
  std::string out = "{\"strategy\": ";
  WriteString(strategy, &out);
  out.append(", \"query\": ");
  WriteString(query, &out);
  out.append(", \"matches\": [");
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (i > 0) out.append(", ");
    WriteString(matches[i], &out);
  }
  out.append("]}\n");
  return out;
}

// Entries are separated by a blank line, with none before the first or after the last. An empty
// vector gives an empty string, so any message about a failed lookup has to come from the caller.
std::string DefineText(const std::vector<Entry>& entries, bool color) {
  const Style style{color};
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (i > 0) out.push_back('\n');
    out += style.Lemma(e.lemma) + " " + style.Pos(PosName(e.pos)) + "\n";
    for (std::size_t k = 0; k < e.senses.size(); ++k) {
      out += "  " + style.Number(std::to_string(k + 1) + ".") + " ";
      out += SynsetLine(e.senses[k], style);
      out.push_back('\n');
    }
  }
  return out;
}

std::string RelationsJson(std::string_view query, int ptr_type,
                          const std::vector<RelationEntry>& entries) {
  std::string out = "{\"query\": ";
  WriteString(query, &out);
  out.append(", \"relation\": ");
  WriteString(RelationName(ptr_type), &out);
  out.append(", \"entries\": [");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RelationEntry& e = entries[i];
    out.append(i == 0 ? "{\"lemma\": " : ", {\"lemma\": ");
    WriteString(e.lemma, &out);
    out.append(", \"pos\": ");
    WritePos(e.pos, &out);
    out.append(", \"senses\": [");
    for (std::size_t k = 0; k < e.senses.size(); ++k) {
      out.append(k == 0 ? "{\"sense\": " : ", {\"sense\": ");
      // The number comes from the entry itself and not from the position as in DefineJson, so a
      // list that leaves out some senses keeps their original numbers.
      WriteNumber(e.senses[k].sense, &out);
      out.append(", ");
      // The root is the synset of the sense itself; what the relation leads to is nested under its
      // "targets".
      WriteRelationNodeFields(e.senses[k].root, &out);
      out.push_back('}');
    }
    out.push_back(']');
    // Like "cycle", this key appears only when true.
    if (e.truncated) out.append(", \"truncated\": true");
    out.push_back('}');
  }
  out.append("]}\n");
  return out;
}

std::string SearchJson(std::string_view query, const std::vector<SearchHit>& hits) {
  std::string out;
  out.reserve(kDocumentReserve);
  out.append("{\"query\": ");
  WriteString(query, &out);
  out.append(", \"results\": [");
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const SearchHit& h = hits[i];
    out.append(i == 0 ? "{\"pos\": " : ", {\"pos\": ");
    // The part of speech stands on the hit because the nested synset has no "pos" field of its
    // own. The offset is written here and again inside the synset.
    WritePos(h.pos, &out);
    out.append(", \"offset\": ");
    WriteNumber(h.offset, &out);
    out.append(", \"score\": ");
    out.append(ScoreText(h.score));
    out.append(", \"synset\": {");
    WriteSynsetFields(h.synset, &out);
    out.append("}}");
  }
  out.append("]}\n");
  return out;
}

std::string SearchText(const std::vector<SearchHit>& hits, bool color) {
  const Style style{color};
  std::string out;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const SearchHit& h = hits[i];
    // The number is the rank within this list, counted from 1 in the order given, and not a sense
    // number.
    out += "  " + style.Number(std::to_string(i + 1) + ".") + " " + style.Pos(PosName(h.pos)) +
           " " + style.Note("(" + ScoreText(h.score) + ")") + " " + SynsetLine(h.synset, style) +
           "\n";
  }
  return out;
}

std::string RelationsText(int ptr_type, const std::vector<RelationEntry>& entries, bool color) {
  const Style style{color};
  // Works on a copy, in which underscores become spaces for display; RelationsJson writes the name
  // as it is.
  std::string relation = RelationName(ptr_type);
  for (char& c : relation)
    if (c == '_') c = ' ';
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RelationEntry& e = entries[i];
    if (i > 0) out.push_back('\n');
    out += style.Lemma(e.lemma) + " " + style.Pos(PosName(e.pos)) + " " +
           style.Note("(" + relation + ")") + "\n";
    for (const RelationSense& s : e.senses) {
      out += "  " + style.Number(std::to_string(s.sense) + ".") + " ";
      out += SynsetLine(s.root.synset, style);
      out.push_back('\n');
      RelationNodeText(s.root, 1, style, &out);
    }
    // Comes after the senses of the entry, since the flag belongs to the entry as a whole and not
    // to one of its trees.
    if (e.truncated) out += "  " + style.Note("(tree cut short: too many synsets)") + "\n";
  }
  return out;
}

// Returns the length, 1 to 4, of the valid UTF-8 sequence that starts at i, or 0 if there is none;
// i must be below s.size(). The bytes C3 A9 give 2, while E9 at the end of the text gives 0.
// Callers use 0 as the sign to treat that one byte as Latin-1.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only begin overlong forms of ASCII. They end in the
  // last branch together with the continuation bytes 80 to BF, which cannot start a sequence.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    // A smaller second byte would encode a value below U+10000, which has a shorter form.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads at i + 1 and beyond, which would otherwise run past the end for a
  // sequence that is cut off.
  if (i + len > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  // Starts at 2 because the second byte was tested against its narrower range above; the remaining
  // ones may be any continuation byte.
  for (std::size_t k = 2; k < len; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return len;
}

// Copies valid sequences and re-encodes any other byte as the Latin-1 character it stands for, so
// the result is valid UTF-8 and a second call leaves it unchanged. Each re-encoded byte makes the
// text one byte longer than the reserved size.
std::string AsUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (std::size_t len = Utf8SequenceAt(bytes, i); len > 0) {
      out.append(bytes.substr(i, len));
      i += len;
      continue;
    }
    const auto b = static_cast<unsigned char>(bytes[i++]);
    // Bytes below 0x80 were copied above, so b >> 6 is 2 or 3 and two bytes are enough: 0xE9
    // becomes C3 (C0 | 3) and A9 (80 | 29).
    out.push_back(static_cast<char>(0xC0 | (b >> 6)));
    out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
  }
  return out;
}

}  // namespace lexora::render
