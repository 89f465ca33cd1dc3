// The methods of the plain values: Word, Frame, Pointer, Synset, Entry,
// Suggestion, and their dicts.
#include "values.h"

#include <set>
#include <string>
#include <utility>

#include "convert.h"
#include "gil.h"

namespace lexora_python {
namespace {

// The synsets that `info`'s pointers of relation `name` lead to, in pointer
// order, each once; targets that cannot be read are left out.
std::vector<lexora::SynsetInfo> Related(const Database& db, const lexora::SynsetInfo& info,
                                        const std::string& name) {
  // Callers run this with the GIL released, so it may use library records and C++ containers but
  // no Python object.
  std::vector<lexora::SynsetInfo> out;
  // The key is the part of speech together with the offset, because an offset counts bytes within
  // one data file: (1, 500) and (2, 500) are different synsets.
  std::set<std::pair<int, int32_t>> seen;
  for (const lexora::PointerInfo& p : info.pointers) {
    if (p.relation != name) continue;
    // Several pointers may share a target, for instance when they start at different words. The
    // key goes in before the read, so a target that failed to read is not tried again. Pointers to
    // offsets 100, 200, 100 in one part of speech give 100, 200.
    if (!seen.insert({p.pos, p.offset}).second) continue;
    if (auto target = db.SynsetAt(p.pos, p.offset)) out.push_back(std::move(*target));
  }
  return out;
}

}  // namespace

// The initialisers run in the order of the struct's members, so a new class needs both a member
// there and a line here. The classes come without methods; the Register functions add them
// afterwards through the same Bindings object.
Bindings::Bindings(py::module_ m)
    : module(m),
      word(m, "Word", "A word of a synset as printed."),
      frame(m, "Frame", "A verb frame of a synset."),
      pointer(m, "Pointer", "A pointer from a synset (or one of its words) to another."),
      synset(m, "Synset", "A synonym set: its words, gloss, pointers and verb frames."),
      entry(m, "Entry", "An index entry: a lemma in one part of speech with all its senses."),
      suggestion(m, "Suggestion", "A lemma near a misspelt word."),
      database(m, "Database",
               "An open database directory. Safe to use from many threads at once; "
               "every call releases the GIL while it searches.") {}

// The dict functions create Python objects, so they must run with the GIL held. Python dicts keep
// insertion order, so the order of the assignments is the order a user sees.
py::dict WordDict(const lexora::WordForm& w) {
  py::dict d;
  d["word"] = Text(w.word);
  d["lexid"] = w.lexid;
  // Both branches are turned into py::object because the conditional operator needs one common
  // type for None and a string.
  d["marker"] = w.marker.empty() ? py::object(py::none()) : py::object(Text(w.marker));
  return d;
}

py::dict PointerDict(const lexora::PointerInfo& p) {
  py::dict d;
  d["relation"] = Text(p.relation);
  d["symbol"] = Text(p.symbol);
  d["pos"] = PosOrNone(p.pos);
  d["offset"] = p.offset;
  d["source"] = p.source;
  d["target"] = p.target;
  return d;
}

py::dict FrameDict(const lexora::FrameInfo& f) {
  py::dict d;
  d["frame"] = f.frame;
  d["word"] = f.word;
  d["text"] = Text(f.text);
  return d;
}

// A sense of 0 or less means that the synset was not reached through an entry, and shows as None.
// SynsetDict(s, 2) gives 'sense': 2, SynsetDict(s, 0) gives 'sense': None.
py::dict SynsetDict(const lexora::SynsetInfo& s, int sense) {
  py::dict d;
  d["sense"] = sense > 0 ? py::object(py::int_(sense)) : py::object(py::none());
  d["offset"] = s.offset;
  d["lexfile"] = Text(s.lexfile);
  d["type"] = Text(s.type);
  // A py::list made with a size starts with unset slots, so the loop must fill each index before
  // the list is handed on. The lists of pointers and frames below follow the same rule.
  py::list words(s.words.size());
  for (std::size_t i = 0; i < s.words.size(); ++i) words[i] = WordDict(s.words[i]);
  d["words"] = std::move(words);
  d["gloss"] = TextOrNone(s.gloss);
  py::list pointers(s.pointers.size());
  for (std::size_t i = 0; i < s.pointers.size(); ++i) pointers[i] = PointerDict(s.pointers[i]);
  d["pointers"] = std::move(pointers);
  py::list frames(s.frames.size());
  for (std::size_t i = 0; i < s.frames.size(); ++i) frames[i] = FrameDict(s.frames[i]);
  d["frames"] = std::move(frames);
  return d;
}

// The count comes from the record and is not taken from the length of the senses list, so the two
// are independent values. The senses are expanded in full, words, pointers and frames included.
py::dict EntryDict(const lexora::Entry& e) {
  py::dict d;
  d["lemma"] = Text(e.lemma);
  d["pos"] = PosOrNone(e.pos);
  d["sense_count"] = e.sense_count;
  py::list senses(e.senses.size());
  for (std::size_t i = 0; i < e.senses.size(); ++i) {
    // Position decides the sense number: index 0 becomes sense 1, index 2 becomes sense 3. The
    // Entry.senses property numbers in the same way, so the order of the vector must be kept.
    senses[i] = SynsetDict(e.senses[i], static_cast<int>(i) + 1);
  }
  d["senses"] = std::move(senses);
  return d;
}

// Here 'senses' is a number, whereas EntryDict puts a list of dicts under the same key.
py::dict SuggestionDict(const lexora::Suggestion& s) {
  py::dict d;
  d["lemma"] = Text(s.lemma);
  d["distance"] = s.distance;
  d["pos"] = PosList(s.pos);
  d["senses"] = s.senses;
  return d;
}

// Takes the record by value so that it can be moved into its own block without copying its strings
// and vectors. It makes Python objects, so the caller must hold the GIL again after reading.
py::object OwnSynset(const DbRef& db, std::optional<lexora::SynsetInfo> info) {
  if (!info) return py::none();
  // The trailing 0 marks a synset without an entry, which the sense property shows as None. The
  // copied session reference lets the synset read further on its own.
  return py::cast(SynsetValue{db, std::make_shared<const lexora::SynsetInfo>(std::move(*info)), 0});
}

py::list SynsetList(const DbRef& db, std::vector<lexora::SynsetInfo> infos) {
  // The vector becomes const once it is in the block. That keeps the element addresses taken below
  // valid, since nothing can grow or reorder it.
  auto block = std::make_shared<const std::vector<lexora::SynsetInfo>>(std::move(infos));
  py::list out(block->size());
  for (std::size_t i = 0; i < block->size(); ++i) {
    // The aliasing shared_ptr points at one element but counts references on the whole block. No
    // record is copied, and in return a single Synset kept by the user keeps the records of the
    // entire list in memory.
    out[i] = py::cast(
        SynsetValue{db, std::shared_ptr<const lexora::SynsetInfo>(block, &(*block)[i]), 0});
  }
  return out;
}

// Properties build their Python objects anew at each access, so two reads of synset.words give
// separate lists over the same records. The getters work on memory already loaded and keep the
// GIL; Pointer.synset and Synset.related read the database and release it.
void RegisterValues(Bindings& b) {
  b.word
      .def_property_readonly(
          "word", [](const Word& w) { return Text(w.w->word); },
          "The word: blanks for underscores, adjective marker cut off.")
      .def_property_readonly(
          "lexid", [](const Word& w) { return w.w->lexid; }, "Lexical id.")
      .def_property_readonly(
          "marker",
          [](const Word& w) -> py::object {
            // An empty marker means that the word has none. The lambda names py::object as its
            // return type because None and a string are different C++ types.
            if (w.w->marker.empty()) return py::none();
            return Text(w.w->marker);
          },
          "Adjective marker 'a', 'p' or 'ip', or None.")
      .def(
          "to_dict", [](const Word& w) { return WordDict(*w.w); },
          "to_dict() -> dict\n\n{'word', 'lexid', 'marker'} as in the JSON of `lexora define "
          "--json`.")
      .def("__repr__", [](const Word& w) {
        return "Word(" + Quote(Text(w.w->word)) + ", lexid=" + std::to_string(w.w->lexid) + ")";
      });

  b.frame
      .def_property_readonly(
          "frame", [](const Frame& f) { return f.f->frame; }, "Frame number.")
      .def_property_readonly(
          "word", [](const Frame& f) { return f.f->word; },
          "Word number it applies to, 0 for every word.")
      .def_property_readonly(
          "text", [](const Frame& f) { return Text(f.f->text); }, "The frame's sentence pattern.")
      .def(
          "to_dict", [](const Frame& f) { return FrameDict(*f.f); },
          "to_dict() -> dict\n\n{'frame', 'word', 'text'} as in the JSON of `lexora define "
          "--json`.")
      .def("__repr__", [](const Frame& f) {
        return "Frame(" + std::to_string(f.f->frame) + ", word=" + std::to_string(f.f->word) +
               ", text=" + Quote(Text(f.f->text)) + ")";
      });

  b.pointer
      .def_property_readonly(
          "relation", [](const Pointer& p) { return Text(p.p->relation); },
          "Relation name: 'hypernym', 'antonym', 'member_holonym', ...")
      .def_property_readonly(
          "symbol", [](const Pointer& p) { return Text(p.p->symbol); },
          "The pointer symbol as written in the data file.")
      .def_property_readonly(
          "pos", [](const Pointer& p) { return PosOrNone(p.p->pos); },
          "Part of speech of the target: 'noun', 'verb', 'adj' or 'adv'.")
      .def_property_readonly(
          "offset", [](const Pointer& p) { return p.p->offset; },
          "Byte offset of the target synset.")
      .def_property_readonly(
          "source", [](const Pointer& p) { return p.p->source; },
          "Source word number, 0 for the whole synset.")
      .def_property_readonly(
          "target", [](const Pointer& p) { return p.p->target; },
          "Target word number, 0 for the whole synset.")
      .def(
          "synset",
          [](const Pointer& p) {
            // Declared outside the inner block so that the result survives it. The block's end
            // takes the GIL back, which must happen before OwnSynset creates Python objects.
            std::optional<lexora::SynsetInfo> info;
            {
              GilReleased release;
              // The Pointer argument holds a reference to the session, so the database stays open
              // during the read even if another thread closes the Database object meanwhile.
              info = p.db->SynsetAt(p.p->pos, p.p->offset);
            }
            return OwnSynset(p.db, std::move(info));
          },
          "synset() -> Synset | None\n\nReads the target synset; None when it cannot be read.")
      .def(
          "to_dict", [](const Pointer& p) { return PointerDict(*p.p); },
          "to_dict() -> dict\n\n{'relation', 'symbol', 'pos', 'offset', 'source', 'target'} as in "
          "the JSON of "
          "`lexora define --json`.")
      .def("__repr__", [](const Pointer& p) {
        return "Pointer(" + Quote(Text(p.p->relation)) + ", " +
               Quote(Text(lexora::PosName(p.p->pos))) + ", " + std::to_string(p.p->offset) + ")";
      });

  b.synset
      .def_property_readonly(
          "offset", [](const SynsetValue& s) { return s.s->offset; },
          "Byte offset in its data file.")
      .def_property_readonly(
          "pos", [](const SynsetValue& s) { return PosOrNone(s.s->pos); },
          "Part of speech: 'noun', 'verb', 'adj' or 'adv'.")
      .def_property_readonly(
          "type", [](const SynsetValue& s) { return Text(s.s->type); },
          "Synset type letter: 'n', 'v', 'a', 's' (satellite) or 'r'.")
      .def_property_readonly(
          "lexfile", [](const SynsetValue& s) { return Text(s.s->lexfile); },
          "Lexicographer file name, e.g. 'noun.animal'.")
      .def_property_readonly(
          "words",
          [](const SynsetValue& s) {
            // Each Word shares ownership of the synset's record through an aliasing pointer, so a
            // word stays usable after its Synset is dropped. It carries no session, since nothing
            // on it reads the database.
            py::list out(s.s->words.size());
            for (std::size_t i = 0; i < s.s->words.size(); ++i) {
              out[i] = py::cast(Word{std::shared_ptr<const lexora::WordForm>(s.s, &s.s->words[i])});
            }
            return out;
          },
          "The words, a list of Word.")
      .def_property_readonly(
          "gloss", [](const SynsetValue& s) { return TextOrNone(s.s->gloss); },
          "The gloss without its parentheses, or None.")
      .def_property_readonly(
          "pointers",
          [](const SynsetValue& s) {
            py::list out(s.s->pointers.size());
            for (std::size_t i = 0; i < s.s->pointers.size(); ++i) {
              // Unlike Word and Frame, a Pointer also takes the session, because its synset()
              // method reads the target later.
              out[i] = py::cast(Pointer{
                  s.db, std::shared_ptr<const lexora::PointerInfo>(s.s, &s.s->pointers[i])});
            }
            return out;
          },
          "The pointers in file order, a list of Pointer.")
      .def_property_readonly(
          "frames",
          [](const SynsetValue& s) {
            // Same sharing as for words: the frames point into the synset's record. A synset
            // without frames gives an empty list, not None.
            py::list out(s.s->frames.size());
            for (std::size_t i = 0; i < s.s->frames.size(); ++i) {
              out[i] =
                  py::cast(Frame{std::shared_ptr<const lexora::FrameInfo>(s.s, &s.s->frames[i])});
            }
            return out;
          },
          "Verb frames, a list of Frame (empty for other parts of speech).")
      .def_property_readonly(
          "sense",
          [](const SynsetValue& s) -> py::object {
            // OwnSynset and SynsetList leave the sense at 0, while Entry.senses numbers from 1, so
            // 0 can stand for "no entry".
            if (s.sense <= 0) return py::none();
            return py::int_(s.sense);
          },
          "1-based sense number within the Entry it came from; None otherwise.")
      .def(
          "related",
          [](const SynsetValue& s, const std::string& relation) {
            // Called for its effect alone, as the result is dropped. It stands before the GIL is
            // released, so an error thrown here reaches Python before a search has begun.
            RelationOf(relation);
            std::vector<lexora::SynsetInfo> found;
            {
              GilReleased release;
              // The relation arrives as a C++ string and the records are plain C++ data, so the
              // search needs no Python object while other threads run. SynsetList waits until the
              // GIL is back.
              found = Related(*s.db, *s.s, relation);
            }
            return SynsetList(s.db, std::move(found));
          },
          py::arg("relation"),
          "related(relation) -> list[Synset]\n\nThe synsets this one's pointers of `relation` "
          "('hypernym', 'part_meronym', ...) "
          "lead to, in pointer order, each once.")
      .def(
          "to_dict", [](const SynsetValue& s) { return SynsetDict(*s.s, s.sense); },
          "to_dict() -> dict\n\n{'sense', 'offset', 'lexfile', 'type', 'words', 'gloss', "
          "'pointers', 'frames'} as a "
          "sense in the JSON of `lexora define --json` ('sense' is None for a synset not read "
          "as a sense of an entry).")
      .def("__eq__",
           [](const SynsetValue& a, const py::object& other) -> py::object {
             // NotImplemented lets Python ask the other operand and then fall back to identity, so
             // comparing a Synset with a number gives False and raises nothing. It is a shared
             // object, hence the borrowed reference.
             if (!py::isinstance<SynsetValue>(other))
               return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             const SynsetValue& b = other.cast<const SynsetValue&>();
             // Sessions are compared by address, so the same synset read through two separately
             // opened databases is unequal. The sense is ignored: a synset found through an entry
             // equals the same one reached by a pointer. The hash below uses part of speech and
             // offset only, which keeps equal synsets on equal hashes; a field added to the hash
             // must also be compared here.
             return py::bool_(a.db == b.db && a.s->pos == b.s->pos && a.s->offset == b.s->offset);
           })
      .def("__hash__",
           [](const SynsetValue& s) { return py::hash(py::make_tuple(s.s->pos, s.s->offset)); })
      .def("__repr__", [](const SynsetValue& s) {
        // Calling front() on an empty vector is undefined, so a synset without words shows an
        // empty name instead.
        std::string first = s.s->words.empty() ? std::string() : s.s->words.front().word;
        return "Synset(" + Quote(Text(lexora::PosName(s.s->pos))) + ", " +
               std::to_string(s.s->offset) + ", " + Quote(Text(first)) + ")";
      });

  b.entry
      .def_property_readonly(
          "lemma", [](const Entry& e) { return Text(e.e->lemma); },
          "The lemma, blanks for underscores.")
      .def_property_readonly(
          "pos", [](const Entry& e) { return PosOrNone(e.e->pos); },
          "Part of speech: 'noun', 'verb', 'adj' or 'adv'.")
      .def_property_readonly(
          "sense_count", [](const Entry& e) { return e.e->sense_count; },
          "The index line's sense count.")
      .def_property_readonly(
          "senses",
          [](const Entry& e) {
            // The senses alias the DefineResult held by the entry, not the entry itself. One
            // Synset therefore keeps the results of the whole define call alive, and the raw
            // pointer e stays valid because r is held beside it.
            py::list out(e.e->senses.size());
            for (std::size_t i = 0; i < e.e->senses.size(); ++i) {
              out[i] = py::cast(SynsetValue{
                  e.r->db, std::shared_ptr<const lexora::SynsetInfo>(e.r, &e.e->senses[i]),
                  static_cast<int>(i) + 1});
            }
            return out;
          },
          "The senses, a list of Synset; senses[k] is sense k + 1.")
      .def(
          "to_dict", [](const Entry& e) { return EntryDict(*e.e); },
          "to_dict() -> dict\n\n{'lemma', 'pos', 'sense_count', 'senses'} as an entry in the JSON "
          "of "
          "`lexora define --json`.")
      .def("__repr__", [](const Entry& e) {
        // Shows the number of senses actually held, which is not read from sense_count.
        return "Entry(" + Quote(Text(e.e->lemma)) + ", " + Quote(Text(lexora::PosName(e.e->pos))) +
               ", senses=" + std::to_string(e.e->senses.size()) + ")";
      });

  // A Suggestion owns a copy of its record, with neither a shared block nor a session, so it
  // depends on no other object.
  b.suggestion
      .def_property_readonly(
          "lemma", [](const Suggestion& s) { return Text(s.s.lemma); },
          "The lemma, lower case, blanks for underscores.")
      .def_property_readonly(
          "distance", [](const Suggestion& s) { return s.s.distance; },
          "Edit distance (with adjacent transpositions) from the word.")
      .def_property_readonly(
          "pos", [](const Suggestion& s) { return PosList(s.s.pos); },
          "Parts of speech holding the lemma, in order noun, verb, adj, adv.")
      .def_property_readonly(
          "senses", [](const Suggestion& s) { return s.s.senses; },
          "Senses across those parts of speech.")
      .def(
          "to_dict", [](const Suggestion& s) { return SuggestionDict(s.s); },
          "to_dict() -> dict\n\n{'lemma', 'distance', 'pos', 'senses'} as in the JSON of `lexora "
          "suggest --json`.")
      .def("__repr__", [](const Suggestion& s) {
        return "Suggestion(" + Quote(Text(s.s.lemma)) +
               ", distance=" + std::to_string(s.s.distance) + ")";
      });
}

}  // namespace lexora_python
