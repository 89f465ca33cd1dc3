// Synset.depth, .information_content, .hypernym_paths(), .lowest_common_hypernyms(),
// .shortest_path_distance(), .similarity() and Database.most_similar().
//
// A measure of two synsets is a lookup in tables already built, shorter than
// releasing the GIL would be: it holds the GIL. Building the tables (on the
// first call of a session) and the scans release it.
#include "similarity.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gil.h"
#include "interrupt.h"
#include "lexora/similarity.h"

namespace lexora_python {
namespace {

using lexora::Measure;
using lexora::ScoredSynset;
using lexora::Taxonomy;

// Answers taxonomy questions about synsets: depth, information content, paths, common ancestors,
// distance and similarity. NeedSynset reduces a Python argument to a SynsetArg, TaxonomyOf or
// Shared finds the table for it, and the table works on plain offsets. SynsetMaker then turns
// resulting offsets back into Python objects, which needs the GIL. Where no table applies, the
// methods give None or an empty list instead of raising.
struct SynsetArg {
  DbRef db;
  int pos = 0;
  int32_t offset = 0;
};

// Checks the type by hand so that the TypeError can name the argument at fault. The session
// pointer is copied into the result, so the session outlives a later release of the GIL even if
// the Python object goes away.
SynsetArg NeedSynset(py::handle obj, const char* what) {
  if (!py::isinstance<SynsetValue>(obj))
    throw py::type_error(std::string(what) + " must be a Synset");
  const SynsetValue& s = obj.cast<const SynsetValue&>();
  return {s.db, s.s->pos, s.s->offset};
}

Measure ParseMeasure(py::handle value) {
  if (PyUnicode_Check(value.ptr())) {
    // The comparison is exact and case-sensitive: "wup" is found, "WUP" ends in the ValueError
    // below.
    for (Measure m : lexora::kAllMeasures)
      if (PyUnicode_CompareWithASCIIString(value.ptr(), lexora::MeasureName(m)) == 0) return m;
    throw py::value_error("unknown measure '" + value.cast<std::string>() +
                          "' (expected one of path, lch, wup, res, lin, jcn)");
  }
  throw py::type_error("measure must be a str");
}

// The taxonomy of a synset's part of speech, built with the GIL released
// when it is not built yet; null for adjectives and adverbs.
const Taxonomy* TaxonomyOf(const Database& db, int pos) {
  if (const Taxonomy* t = Taxonomy::IfBuilt(db, pos)) return t;
  if (pos != 1 && pos != 2) return nullptr;
  // The return expression is evaluated before this guard is destroyed, so the table is built
  // without the GIL and the caller gets the pointer with the GIL held again.
  GilReleased release;
  return Taxonomy::Of(db, pos);
}

// The taxonomy both synsets belong to, or null when they have no measure.
const Taxonomy* Shared(const SynsetArg& a, const SynsetArg& b) {
  if (a.pos != b.pos) return nullptr;
  const Taxonomy* t = TaxonomyOf(*a.db, a.pos);
  // ShortestPathDistance and SimilarityOf dereference the table's answer without a check, so both
  // offsets must be known to be in the table before it is handed out.
  if (t == nullptr || !t->contains(a.offset) || !t->contains(b.offset)) return nullptr;
  return t;
}

// Synset objects for offsets of one part of speech, each read once.
class SynsetMaker {
 public:
  // Create, use and destroy it with the GIL held, as the map owns Python references. Two paths
  // that end in the same root get the very same Synset object for it, not two equal ones.
  SynsetMaker(DbRef db, int pos) : db_(std::move(db)), pos_(pos) {}
  py::object operator()(int32_t offset) {
    auto it = made_.find(offset);
    if (it == made_.end())
      it = made_.emplace(offset, OwnSynset(db_, db_->SynsetAt(pos_, offset))).first;
    return it->second;
  }

 private:
  DbRef db_;
  int pos_;
  std::map<int32_t, py::object> made_;
};

py::object Depth(py::handle self) {
  SynsetArg s = NeedSynset(self, "self");
  const Taxonomy* t = TaxonomyOf(*s.db, s.pos);
  // Two cases end in None: no taxonomy for the part of speech, and a taxonomy that has no depth
  // for this offset.
  std::optional<int> d = t != nullptr ? t->Depth(s.offset) : std::nullopt;
  return d ? py::object(py::int_(*d)) : py::object(py::none());
}

py::object InformationContent(py::handle self) {
  SynsetArg s = NeedSynset(self, "self");
  const Taxonomy* t = TaxonomyOf(*s.db, s.pos);
  std::optional<double> ic = t != nullptr ? t->InformationContent(s.offset) : std::nullopt;
  return ic ? py::object(py::float_(*ic)) : py::object(py::none());
}

py::list HypernymPaths(py::handle self) {
  SynsetArg s = NeedSynset(self, "self");
  const Taxonomy* t = TaxonomyOf(*s.db, s.pos);
  py::list out;
  if (t == nullptr) return out;
  std::vector<std::vector<int32_t>> paths;
  {
    // Only offsets are gathered in this scope; the maker and the lists come after it, once the GIL
    // is held.
    GilReleased release;
    paths = t->HypernymPaths(s.offset, lexora::kMaxHypernymPaths);
  }
  SynsetMaker make(s.db, s.pos);
  for (const auto& path : paths) {
    py::list p;
    for (int32_t off : path) p.append(make(off));
    out.append(std::move(p));
  }
  return out;
}

py::list LowestCommonHypernyms(py::handle self, py::handle other) {
  SynsetArg a = NeedSynset(self, "self"), b = NeedSynset(other, "other");
  py::list out;
  const Taxonomy* t = Shared(a, b);
  if (t == nullptr) return out;
  SynsetMaker make(a.db, a.pos);
  for (int32_t off : t->LowestCommonHypernyms(a.offset, b.offset)) out.append(make(off));
  return out;
}

py::object ShortestPathDistance(py::handle self, py::handle other) {
  SynsetArg a = NeedSynset(self, "self"), b = NeedSynset(other, "other");
  const Taxonomy* t = Shared(a, b);
  if (t == nullptr) return py::none();
  return py::int_(*t->Distance(a.offset, b.offset));
}

// Returns a new reference, None included, which the caller must take over.
PyObject* SimilarityOf(py::handle self, py::handle other, py::handle measure) {
  // Parsed before the synsets are compared, so an unknown measure raises even for a pair whose
  // answer would be None.
  const Measure m = ParseMeasure(measure);
  SynsetArg a = NeedSynset(self, "self"), b = NeedSynset(other, "other");
  const Taxonomy* t = Shared(a, b);
  if (t == nullptr) Py_RETURN_NONE;
  return PyFloat_FromDouble(*t->Similarity(a.offset, b.offset, m));
}

py::list MostSimilar(const PyDatabase& self, py::handle synset, py::handle measure,
                     long long limit) {
  DbRef db = self.Need();
  const Measure m = ParseMeasure(measure);
  SynsetArg s = NeedSynset(synset, "synset");
  // Must come before the cast to size_t below, where -1 would turn into the largest value and mean
  // practically no limit. Zero is let through.
  if (limit < 0) throw py::value_error("limit must not be negative");
  py::list out;
  if (s.pos != 1 && s.pos != 2) return out;
  std::vector<ScoredSynset> found;
  RunInterruptible([&](const std::atomic<bool>* stop) {
    // Calls Taxonomy::Of directly because the GIL is already released here; TaxonomyOf would try
    // to release it a second time. Building the table on a first call thus also happens without
    // the GIL. A repeated run after a signal overwrites the earlier result.
    if (const Taxonomy* t = Taxonomy::Of(*db, s.pos))
      found = t->MostSimilar(s.offset, m, static_cast<std::size_t>(limit), stop);
  });
  SynsetMaker make(db, s.pos);
  for (const ScoredSynset& f : found) out.append(py::make_tuple(make(f.offset), f.score));
  return out;
}

}  // namespace

void RegisterSimilarity(Bindings& b) {
  b.synset
      .def_property_readonly("depth", &Depth,
                             "Hypernym steps up to the virtual root above every synset (a synset "
                             "without hypernyms has depth 1); None for adjectives and adverbs.")
      .def_property_readonly("information_content", &InformationContent,
                             "1 - ln(hyponyms + 1) / ln(synsets of its part of speech); None for "
                             "adjectives and adverbs.")
      .def("hypernym_paths", &HypernymPaths,
           "hypernym_paths() -> list[list[Synset]]\n\nEvery chain of hypernyms from a synset "
           "without hypernyms (or where a chain closes a cycle) down to this one, root first; at "
           "most 1000.")
      .def("lowest_common_hypernyms", &LowestCommonHypernyms, py::arg("other"),
           "lowest_common_hypernyms(other) -> list[Synset]\n\nThe deepest synsets both reach by "
           "hypernyms, by offset; empty when only the root is common or there is no measure.")
      .def("shortest_path_distance", &ShortestPathDistance, py::arg("other"),
           "shortest_path_distance(other) -> int | None\n\nThe fewest hypernym steps from both up "
           "to a common ancestor (the root included); None across parts of speech and for "
           "adjectives and adverbs.")
      .def(
          "similarity",
          [](py::handle self, py::handle other, py::handle measure) {
            // Steals the reference SimilarityOf made; borrowing it would add one that nobody
            // drops, leaking a float per call.
            return py::reinterpret_steal<py::object>(SimilarityOf(self, other, measure));
          },
          py::arg("other"), py::arg("measure"),
          "similarity(other, measure) -> float | None\n\nOne of 'path', 'lch', 'wup', 'res', "
          "'lin', 'jcn' (jcn may be math.inf); None across parts of speech and for adjectives and "
          "adverbs.");
  b.database.def("most_similar", &MostSimilar, py::arg("synset"), py::arg("measure") = "wup",
                 py::arg("limit") = 10,
                 "most_similar(synset, measure='wup', limit=10) -> list[(Synset, float)]\n\nThe "
                 "`limit` synsets of its part of speech nearest `synset`, best first, ties by "
                 "offset; empty for adjectives and adverbs.");
}

}  // namespace lexora_python
