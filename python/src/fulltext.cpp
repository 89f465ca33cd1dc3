// Database.search: ranked full-text search from Python. The hits of one call
// share one block, and each hit's Synset points into it.
#include "fulltext.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert.h"
#include "gil.h"
#include "interrupt.h"
#include "lexora/fulltext.h"

namespace lexora_python {
namespace {

// Turns one Python search call into a list of hit objects. Search converts its arguments while it
// holds the GIL, runs the library search through RunInterruptible and stores the results in a
// SearchBlock, which from then on is reached only as const. Each SearchHitValue pairs shared
// ownership of that block with a raw pointer to one element, so the vector must not change once
// the pointers are taken. The property getters, HitDict and the repr read through that pointer
// without copying the block.
struct SearchBlock {
  DbRef db;
  std::vector<lexora::SearchHit> hits;
};

struct SearchHitValue {
  std::shared_ptr<const SearchBlock> block;
  const lexora::SearchHit* hit;  // within *block
};

SynsetValue SynsetOf(const SearchHitValue& h) {
  // The aliasing constructor counts references on the block but points at the synset inside it, so
  // a Synset stays valid after its SearchHit and the list are gone, at the price of keeping the
  // call's other hits in memory.
  return SynsetValue{h.block->db,
                     std::shared_ptr<const lexora::SynsetInfo>(h.block, &h.hit->synset), 0};
}

// The score as the search document shows it, four decimals, read back.
double ShownScore(double score) {
  char text[64];
  // Rounds through text: 7.123456 becomes "7.1235" and then the double 7.1235. Both calls follow
  // the C locale's decimal point, so they agree with each other.
  std::snprintf(text, sizeof text, "%.4f", score);
  return std::strtod(text, nullptr);
}

py::dict HitDict(const SearchHitValue& h) {
  py::dict synset = SynsetDict(h.hit->synset, 0);
  // Relies on SynsetDict having set the key: deleting an absent one would set a KeyError.
  PyDict_DelItemString(synset.ptr(), "sense");
  py::dict d;
  d["pos"] = PosOrNone(h.hit->pos);
  d["offset"] = h.hit->offset;
  d["score"] = ShownScore(h.hit->score);
  d["synset"] = std::move(synset);
  return d;
}

py::list Search(const PyDatabase& self, const py::handle& query, const py::handle& limit,
                const py::handle& pos) {
  DbRef db = self.Need();
  std::string q = Bytes(query, "query");
  std::size_t n = ParseLimit(limit, "limit");
  int p = pos.is_none() ? 0 : ParsePos(pos);
  auto block = std::make_shared<SearchBlock>();
  block->db = db;
  RunInterruptible([&](const std::atomic<bool>* stop) {
    // May run more than once: after a signal whose handler raised nothing, RunInterruptible
    // searches again, and the assignment replaces what the stopped run left.
    block->hits = lexora::FullTextSearch(*db, q, n, p, stop);
  });
  std::shared_ptr<const SearchBlock> owner = std::move(block);
  py::list out(owner->hits.size());
  for (std::size_t i = 0; i < owner->hits.size(); ++i)
    out[i] = py::cast(SearchHitValue{owner, &owner->hits[i]});
  return out;
}

}  // namespace

void RegisterFullText(Bindings& b) {
  py::class_<SearchHitValue>(b.module, "SearchHit",
                             "A synset a full-text search found, with its score.")
      .def_property_readonly(
          "pos", [](const SearchHitValue& h) { return PosOrNone(h.hit->pos); },
          "Part of speech: 'noun', 'verb', 'adj' or 'adv'.")
      .def_property_readonly(
          "offset", [](const SearchHitValue& h) { return h.hit->offset; },
          "Byte offset in its data file.")
      .def_property_readonly(
          "score", [](const SearchHitValue& h) { return h.hit->score; },
          "BM25 score, higher is better.")
      .def_property_readonly("synset", &SynsetOf, "The synset, a Synset.")
      .def("to_dict", &HitDict,
           "to_dict() -> dict\n\n{'pos', 'offset', 'score', 'synset'} as a result in the JSON of "
           "`lexora search --json` (the score with four decimals; 'synset' as a sense of "
           "`lexora define --json` without 'sense').")
      .def("__repr__", [](const SearchHitValue& h) {
        // front() on an empty vector is undefined, so a synset without words shows an empty
        // string.
        std::string first =
            h.hit->synset.words.empty() ? std::string() : h.hit->synset.words.front().word;
        char score[32];
        std::snprintf(score, sizeof score, "%.4f", h.hit->score);
        return "SearchHit(" + Quote(Text(lexora::PosName(h.hit->pos))) + ", " +
               std::to_string(h.hit->offset) + ", " + score + ", " + Quote(Text(first)) + ")";
      });
  b.database.def(
      "search", &Search, py::arg("query"), py::arg("limit") = lexora::kSearchDefaultLimit,
      py::arg("pos") = py::none(),
      "search(query, limit=10, pos=None) -> list[SearchHit]\n\nThe synsets whose words and "
      "gloss best match `query` (any of its words may match; inflected words count as "
      "their base forms), best first: BM25 over the whole database, equal scores noun "
      "first, then by offset. `pos` keeps one part of speech. The first search of a "
      "session indexes the database.");
}

}  // namespace lexora_python
