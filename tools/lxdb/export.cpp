// Export of a database: JSON Lines, CSV and OntoLex-Lemon Turtle, read
// through the session (the synsets as `lexora define` shows them) and
// written one record at a time.
#include "export.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "lexora/database.h"
#include "lexora/entry.h"
#include "lexora/globals.h"
#include "lexora/lines.h"
#include "lexora/render.h"
#include "lexora/types.h"
#include "linereader.h"

namespace lxdb {

namespace {

namespace fmt = lexora::format;

constexpr std::size_t kLineCap = 65536;
constexpr std::size_t kFlushBytes = 1 << 16;  // output gathered before each write

// An output stream that notices the first failed write.
class Out {
 public:
  explicit Out(std::FILE* f) : f_(f) {}
  void put(std::string_view s) {
    buf_.append(s);
    if (buf_.size() >= kFlushBytes) flush();
  }
  bool flush() {
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size())
      failed_ = true;
    buf_.clear();
    return !failed_;
  }
  bool failed() const { return failed_; }

 private:
  std::FILE* f_;
  std::string buf_;
  bool failed_ = false;
};

// Calls fn(reader) for every line of `path` while fn says go on. False when
// the file cannot be read (the reason in `diag`) or fn said stop.
template <typename Fn>
bool for_each_line(const std::string& path, Diagnostics& diag, Fn&& fn) {
  std::string reason;
  int fd = open_regular(path, reason);
  if (fd < 0) {
    diag.error(Loc{path, 0}, "cannot read: " + reason);
    return false;
  }
  LineReader r(fd, kLineCap);
  while (r.next())
    if (!fn(r)) return false;
  if (r.error != 0) {
    diag.error(Loc{path, 0}, std::string("cannot read: ") + std::strerror(r.error));
    return false;
  }
  return true;
}

// Calls fn(pos, offset) for every synset line of the four data files, in
// file order.
template <typename Fn>
bool for_each_synset(const std::string& dir, Diagnostics& diag, Fn&& fn) {
  for (int pos = NOUN; pos <= ADV; ++pos) {
    const bool ok =
        for_each_line(dir + "/" + partnames[pos] + ".dat", diag, [&](const LineReader& r) {
          if (pos == NOUN && r.start < static_cast<long>(fmt::kNoticeBytes)) return true;
          // Synset lines begin with their offset; notice and name lines do not.
          if (r.line.empty() || r.line[0] < '0' || r.line[0] > '9') return true;
          return fn(pos, static_cast<int32_t>(r.start));
        });
    if (!ok) return false;
  }
  return true;
}

// Calls fn(pos, path, reader) for every lemma line of the four index files
// (the notice lines passed over), in file order.
template <typename Fn>
bool for_each_index_line(const std::string& dir, Diagnostics& diag, Fn&& fn) {
  for (int pos = NOUN; pos <= ADV; ++pos) {
    const std::string path = dir + "/" + partnames[pos] + ".idx";
    const bool ok = for_each_line(path, diag, [&](const LineReader& r) {
      if (r.line.empty() || r.line[0] == ' ') return true;
      return fn(pos, path, r);
    });
    if (!ok) return false;
  }
  return true;
}

// A synset as the writers take it: its readable form and, for each of its
// words, the sense key and the lemma the index files know it by.
struct SynsetRecord {
  int pos = 0;
  int32_t offset = 0;
  lexora::SynsetInfo synset;
  std::vector<std::string> keys;
  std::vector<std::string> lemmas;
};

// The sense keys of a synset's words, from its readable form.
class SenseKeys {
 public:
  SenseKeys(const lexora::Database& db, const std::string& dir) : db_(db) {
    // The lexicographer file numbers by name, from the head of noun.dat.
    std::string reason;
    int fd = open_regular(dir + "/noun.dat", reason);
    if (fd < 0) return;
    LineReader r(fd, kLineCap);
    int n = 0;
    while (r.next()) {
      if (r.start < static_cast<long>(fmt::kNoticeBytes)) continue;
      if (!r.line.empty() && r.line[0] == '0') break;
      numbers_.emplace(r.line.substr(0, r.line.find(' ')), n++);
    }
  }

  // The text of a word as the data file writes it (underscores, marker kept).
  static std::string written(const lexora::WordForm& w) {
    std::string s = w.word;
    for (char& c : s)
      if (c == ' ') c = '_';
    if (!w.marker.empty()) s += "(" + w.marker + ")";
    return s;
  }

  // Fills the keys and lemmas of `r` from its synset.
  void fill(SynsetRecord& r) const {
    const lexora::SynsetInfo& s = r.synset;
    fmt::SenseIndexLine key;
    key.sstype = s.type == "s" ? SATELLITE : s.pos;
    auto n = numbers_.find(s.lexfile);
    key.lexfile = n == numbers_.end() ? 0 : n->second;
    std::string head;
    if (key.sstype == SATELLITE)
      for (const auto& p : s.pointers)
        if (p.symbol == ptrtyp[PTR_SIMILAR] && p.pos == ADJ) {
          std::optional<lexora::SynsetInfo> h = db_.SynsetAt(ADJ, p.offset);
          if (!h || h->type != "a" || h->words.empty()) continue;
          head = written(h->words.front());
          key.head_id = h->words.front().lexid;
          break;
        }
    key.head_word = head;
    // Element by element, so that a record read into again keeps its room.
    r.keys.resize(s.words.size());
    r.lemmas.resize(s.words.size());
    for (std::size_t i = 0; i < s.words.size(); ++i) {
      r.lemmas[i] = fmt::LemmaOf(written(s.words[i]));
      key.lemma = r.lemmas[i];
      key.lexid = s.words[i].lexid;
      r.keys[i] = key.Key();
    }
  }

 private:
  const lexora::Database& db_;
  std::map<std::string, int> numbers_;
};

// --- CSV (RFC 4180) ------------------------------------------------------------------

void csv_field(std::string_view s, std::string& out) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(s);
    return;
  }
  out.push_back('"');
  for (char c : s) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// --- Turtle ----------------------------------------------------------------------------

// Valid UTF-8 as it is; every other byte as its Latin-1 character.
void turtle_string(std::string_view s, std::string& out) {
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t len = lexora::render::Utf8SequenceAt(s, i);
    if (len > 1) {
      out.append(s.substr(i, len));
      i += len;
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        if (len == 0 || c < 0x20 || c == 0x7f) {  // a byte of no UTF-8 sequence, or a control
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out.append(buf);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.append("\"@en");
}

// An IRI of ours: the prefix and a text with every byte but the unreserved
// ones percent-encoded, so that any lemma or key gives one stable IRI.
void iri(std::string_view prefix, std::string_view text, std::string& out) {
  static const char kHex[] = "0123456789ABCDEF";
  out.push_back('<');
  out.append(prefix);
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  out.push_back('>');
}

const char kPosLetters[] = " nvar";

std::string concept_iri(int pos, int32_t offset) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%c-%08d", kPosLetters[pos], static_cast<int>(offset));
  std::string out;
  iri("urn:lexora:synset:", buf, out);
  return out;
}

std::string entry_iri(int pos, std::string_view lemma) {
  std::string text(1, kPosLetters[pos]);
  text += '-';
  text += lemma;
  std::string out;
  iri("urn:lexora:entry:", text, out);
  return out;
}

std::string sense_iri(std::string_view key) {
  std::string out;
  iri("urn:lexora:sense:", key, out);
  return out;
}

const char* lexinfo_pos(int pos) {
  switch (pos) {
    case NOUN:
      return "lexinfo:noun";
    case VERB:
      return "lexinfo:verb";
    case ADJ:
      return "lexinfo:adjective";
    default:
      return "lexinfo:adverb";
  }
}

// The relation vocabulary: one property per pointer type, with the standard
// relations it refines.
void turtle_header(std::string& out) {
  out +=
      "@prefix ontolex: <http://www.w3.org/ns/lemon/ontolex#> .\n"
      "@prefix lexinfo: <http://www.lexinfo.net/ontology/3.0/lexinfo#> .\n"
      "@prefix skos: <http://www.w3.org/2004/02/skos/core#> .\n"
      "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      "@prefix lxr: <";
  out += kRelationNamespace;
  out += "> .\n\n";
  for (int t = 1; t <= PTR_ATTRIBUTE; ++t) {
    const char* name = lexora::RelationName(t);
    if (*name == '\0') continue;
    out += "lxr:";
    out += name;
    out += " a rdf:Property ;\n    rdfs:label \"";
    out += name;
    out += "\"@en";
    if (t == PTR_HYPERNYM) out += " ;\n    rdfs:subPropertyOf skos:broader";
    if (t == PTR_HYPONYM) out += " ;\n    rdfs:subPropertyOf skos:narrower";
    out += " .\n";
  }
  out += "\n";
}

// Reads each synset once into a SynsetRecord and hands it to the writer of
// the format asked for.
class Exporter {
 public:
  Exporter(const lexora::Database& db, const std::string& dir, Out& out)
      : db_(db), dir_(dir), keys_(db, dir), out_(out) {}

  bool jsonl(Diagnostics& diag) {
    return each_synset(diag, [&](const SynsetRecord& s) {
      out_.put(lexora::render::SynsetJson(s.synset, s.keys));
    });
  }

  // One row a sense, in the order of the index files and their sense numbers.
  bool csv(Diagnostics& diag) {
    out_.put("lemma,pos,sense,sense_key,offset,lexfile,gloss\r\n");
    std::string row;
    return for_each_index_line(
        dir_, diag, [&](int pos, const std::string& path, const LineReader& r) {
          fmt::IndexLine line;
          if (!line.DecodeFrom(r.line).ok()) {
            diag.warning(Loc{path, static_cast<int>(r.lineno)}, "left out: not an index line");
            return true;
          }
          const std::string shown = lexora::ShownLemma(line.lemma);
          for (std::size_t k = 0; k < line.offsets.size(); ++k) {
            const int32_t offset = static_cast<int32_t>(line.offsets[k]);
            if (!read(pos, offset, record_)) {
              skipped(pos, offset, diag);
              continue;
            }
            const SynsetRecord& s = record_;
            std::string key;
            for (std::size_t w = 0; w < s.lemmas.size(); ++w)
              if (s.lemmas[w] == line.lemma) key = s.keys[w];
            row.clear();
            csv_field(shown, row);
            row += ',';
            row += lexora::PosName(pos);
            row += ',' + std::to_string(k + 1) + ',';
            csv_field(key, row);
            row += ',' + std::to_string(offset) + ',';
            csv_field(s.synset.lexfile, row);
            row += ',';
            csv_field(s.synset.gloss ? *s.synset.gloss : std::string(), row);
            row += "\r\n";
            out_.put(row);
          }
          return !out_.failed();
        });
  }

  bool ontolex(Diagnostics& diag) {
    std::string t;
    turtle_header(t);
    out_.put(t);
    // Entries: one per lemma and part of speech, from the index files.
    const bool entries =
        for_each_index_line(dir_, diag, [&](int pos, const std::string&, const LineReader& r) {
          const std::string lemma = r.line.substr(0, r.line.find(' '));
          t.clear();
          t += entry_iri(pos, lemma);
          t += " a ontolex:LexicalEntry ;\n    lexinfo:partOfSpeech ";
          t += lexinfo_pos(pos);
          t += " ;\n    ontolex:canonicalForm [ a ontolex:Form ; ontolex:writtenRep ";
          turtle_string(lexora::ShownLemma(lemma), t);
          t += " ] .\n";
          out_.put(t);
          return !out_.failed();
        });
    if (!entries) return false;
    // Concepts and senses, one synset at a time.
    return each_synset(diag, [&](const SynsetRecord& s) {
      const std::string synset = concept_iri(s.pos, s.offset);
      t.clear();
      t += "\n" + synset + " a ontolex:LexicalConcept";
      if (s.synset.gloss) {
        t += " ;\n    skos:definition ";
        turtle_string(*s.synset.gloss, t);
      }
      for (const auto& p : s.synset.pointers)
        if (p.source == 0 && !p.relation.empty())
          t += " ;\n    lxr:" + p.relation + " " + concept_iri(p.pos, p.offset);
      t += " .\n";
      for (std::size_t w = 0; w < s.keys.size(); ++w) {
        const std::string sense = sense_iri(s.keys[w]);
        const std::string entry = entry_iri(s.pos, s.lemmas[w]);
        t += sense + " a ontolex:LexicalSense ;\n    ontolex:isLexicalizedSenseOf " + synset +
             " ;\n    ontolex:isSenseOf " + entry;
        for (const auto& p : s.synset.pointers) {
          if (p.source != static_cast<int>(w) + 1 || p.relation.empty()) continue;
          std::string target = concept_iri(p.pos, p.offset);
          if (p.target != 0) {
            if (!read(p.pos, p.offset, target_) || p.target > static_cast<int>(target_.keys.size()))
              continue;
            target = sense_iri(target_.keys[static_cast<std::size_t>(p.target - 1)]);
          }
          t += " ;\n    lxr:" + p.relation + " " + target;
        }
        t += " .\n" + entry + " ontolex:sense " + sense + " .\n";
      }
      out_.put(t);
    });
  }

 private:
  // Reads the synset at `offset` of `pos` with its keys into `r`; false when
  // it cannot be read.
  bool read(int pos, int32_t offset, SynsetRecord& r) const {
    std::optional<lexora::SynsetInfo> s = db_.SynsetAt(pos, offset);
    if (!s) return false;
    r.pos = pos;
    r.offset = offset;
    r.synset = std::move(*s);
    keys_.fill(r);
    return true;
  }

  // Calls write(record) for every synset of the data files, in file order; a
  // synset that cannot be read is left out with a warning.
  template <typename Write>
  bool each_synset(Diagnostics& diag, Write&& write) {
    return for_each_synset(dir_, diag, [&](int pos, int32_t offset) {
      if (!read(pos, offset, record_)) return skipped(pos, offset, diag);
      write(record_);
      return !out_.failed();
    });
  }

  bool skipped(int pos, int32_t offset, Diagnostics& diag) {
    diag.warning(Loc{dir_ + "/" + partnames[pos] + ".dat", 0},
                 "left out: the synset at " + std::to_string(offset) + " cannot be read");
    return true;
  }

  const lexora::Database& db_;
  const std::string& dir_;
  SenseKeys keys_;
  Out& out_;
  SynsetRecord record_;  // the synset being written
  SynsetRecord target_;  // the synset a lexical pointer of it points to
};

}  // namespace

bool export_database(const std::string& db_dir, ExportFormat format, std::FILE* out,
                     Diagnostics& diag) {
  std::string error;
  std::unique_ptr<lexora::Database> db = lexora::Database::Open(db_dir, &error);
  if (!db) {
    diag.error(Loc{db_dir, 0}, "cannot open the database: " + error);
    return false;
  }
  Out o(out);
  Exporter e(*db, db_dir, o);
  bool ok = false;
  switch (format) {
    case ExportFormat::kJsonl:
      ok = e.jsonl(diag);
      break;
    case ExportFormat::kCsv:
      ok = e.csv(diag);
      break;
    case ExportFormat::kOntolex:
      ok = e.ontolex(diag);
      break;
  }
  if (!o.flush() || std::fflush(out) != 0 || std::ferror(out)) {
    diag.error(Loc{}, std::string("write error: ") + std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  return ok;
}

}  // namespace lxdb
