// The taxonomy of a session: made on first use under the session's
// call_once, then only read.
#include <algorithm>
#include <string>

#include "dbfile/dbfile.h"
#include "lexora/types.h"
#include "session/access.h"
#include "session/database_impl.h"
#include "taxonomy/tables.h"

namespace lexora {
namespace {

// Answers questions about the noun and verb synsets of a session. A caller gets a Taxonomy from Of
// and asks by byte offset; each query turns the offset into a node with node_of, works on node
// numbers in the Tables, and maps nodes back through the offset table. An offset that is no node
// gives nullopt, false or an empty list, not an error. Queries on two synsets rest on ancestor
// lists sorted by node, which one merge walks in step.
constexpr const char* kMeasureNames[] = {"path", "lch", "wup", "res", "lin", "jcn"};
// Steps the walk of HypernymPaths takes at most, whatever the graph.
constexpr std::size_t kMaxPathSteps = std::size_t{1} << 20;

// A mapped data file, read under the SIGBUS guard.
class MappedReader : public FileReader {
 public:
  explicit MappedReader(std::string_view bytes) : bytes_(bytes) {}
  std::size_t size() const override { return bytes_.size(); }
  // Passes the range on unchecked, so the caller must keep at + n within size().
  bool copy(std::size_t at, std::size_t n, char* dst) const override {
    return guarded_copy(dst, bytes_.data() + at, n);
  }

 private:
  // A view only: the mapping must outlive the reader, which Of uses just while building.
  std::string_view bytes_;
};

}  // namespace

// Indexes by the enum's value, so kMeasureNames must list the names in the order of Measure.
const char* MeasureName(Measure m) { return kMeasureNames[static_cast<int>(m)]; }

std::optional<Measure> MeasureNamed(std::string_view name) {
  for (Measure m : kAllMeasures)
    if (name == MeasureName(m)) return m;
  return std::nullopt;
}

// The pointer is borrowed from the session, which holds the owning shared_ptr. Null means another
// part of speech, no data file, or tables that could not be built.
const Taxonomy* Taxonomy::Of(const Database& db, int pos) {
  if (pos != NOUN && pos != VERB) return nullptr;
  const Database::Impl& impl = detail::DatabaseAccess::impl(db);
  const int k = pos - NOUN;
  // Callers that arrive during the build wait for it. A null result is final, as the flag is then
  // set; an exception leaves the flag unset, so the next call tries again.
  std::call_once(impl.taxonomy_once[k], [&] {
    if (!impl.source.has_data(pos)) return;
    MappedReader reader(impl.source.data_file(pos));
    std::unique_ptr<const Tables> tables = BuildTables(pos, reader);
    if (tables) impl.taxonomy[k] = std::make_shared<const Taxonomy>(std::move(tables));
    // The release pairs with the acquire in IfBuilt, which runs outside call_once: a thread that
    // sees the pointer also sees the finished tables.
    impl.taxonomy_built[k].store(impl.taxonomy[k].get(), std::memory_order_release);
  });
  return static_cast<const Taxonomy*>(impl.taxonomy[k].get());
}

// Does not build or wait; null may also mean that no call of Of has finished yet.
const Taxonomy* Taxonomy::IfBuilt(const Database& db, int pos) {
  if (pos != NOUN && pos != VERB) return nullptr;
  return static_cast<const Taxonomy*>(
      detail::DatabaseAccess::impl(db).taxonomy_built[pos - NOUN].load(std::memory_order_acquire));
}

Taxonomy::Taxonomy(std::unique_ptr<const Tables> tables) : t_(std::move(tables)) {}
Taxonomy::~Taxonomy() = default;

int Taxonomy::pos() const { return t_->pos; }
std::size_t Taxonomy::size() const { return t_->n; }
int Taxonomy::max_depth() const { return static_cast<int>(t_->max_depth); }
std::span<const int32_t> Taxonomy::offsets() const { return t_->offset; }
bool Taxonomy::contains(int32_t offset) const { return t_->node_of(offset) >= 0; }

std::optional<int> Taxonomy::Depth(int32_t offset) const {
  // node_of returns a signed 64-bit value so that -1 stays apart from every uint32_t node; narrow
  // it only after the sign check.
  const int64_t x = t_->node_of(offset);
  if (x < 0) return std::nullopt;
  return static_cast<int>(t_->depth[static_cast<uint32_t>(x)]);
}

std::optional<double> Taxonomy::InformationContent(int32_t offset) const {
  const int64_t x = t_->node_of(offset);
  if (x < 0) return std::nullopt;
  return t_->ic[static_cast<uint32_t>(x)];
}

// Direct hypernyms only. A synset without any gives the same empty list as an unknown offset.
std::vector<int32_t> Taxonomy::Hypernyms(int32_t offset) const {
  std::vector<int32_t> out;
  const int64_t x = t_->node_of(offset);
  if (x < 0) return out;
  const auto s = static_cast<uint32_t>(x);
  for (uint32_t k = t_->parent_at[s]; k < t_->parent_at[s + 1]; ++k)
    out.push_back(t_->offset[t_->parents[k]]);
  return out;
}

// Compare starts from the route through R, so synsets with no other common ancestor still have a
// distance: depths 3 and 4 give 7, while an ancestor 1 and 2 steps away lowers it to 3.
std::optional<int> Taxonomy::Distance(int32_t a, int32_t b) const {
  const int64_t x = t_->node_of(a), y = t_->node_of(b);
  if (x < 0 || y < 0) return std::nullopt;
  return static_cast<int>(t_->Compare(static_cast<uint32_t>(x), static_cast<uint32_t>(y)).distance);
}

std::vector<int32_t> Taxonomy::LowestCommonHypernyms(int32_t a, int32_t b) const {
  std::vector<int32_t> out;
  const int64_t x = t_->node_of(a), y = t_->node_of(b);
  if (x < 0 || y < 0) return out;
  const Tables& t = *t_;
  const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  // Two passes: Compare finds the greatest depth, then the same merge collects each common
  // ancestor of that depth, as several can tie.
  const uint32_t deepest = t.Compare(ux, uy).lcs_depth;
  // Depth 0 means they meet in R alone, which has no offset to report.
  if (deepest == 0) return out;
  const Reach* p = t.anc.data() + t.anc_at[ux];
  const Reach* pe = t.anc.data() + t.anc_at[ux + 1];
  const Reach* q = t.anc.data() + t.anc_at[uy];
  const Reach* qe = t.anc.data() + t.anc_at[uy + 1];
  while (p != pe && q != qe) {
    if (p->node < q->node) {
      ++p;
    } else if (q->node < p->node) {
      ++q;
    } else {
      if (t.depth[p->node] == deepest)
        out.push_back(t.offset[p->node]);  // nodes ascend with offsets
      ++p;
      ++q;
    }
  }
  return out;
}

std::optional<double> Taxonomy::Similarity(int32_t a, int32_t b, Measure m) const {
  const int64_t x = t_->node_of(a), y = t_->node_of(b);
  if (x < 0 || y < 0) return std::nullopt;
  return t_->Score(static_cast<uint32_t>(x), static_cast<uint32_t>(y), m);
}

std::vector<std::vector<int32_t>> Taxonomy::HypernymPaths(int32_t offset, std::size_t limit) const {
  std::vector<std::vector<int32_t>> out;
  const int64_t x = t_->node_of(offset);
  if (x < 0 || limit == 0) return out;
  const Tables& t = *t_;
  // Depth first up from the synset; a path ends at a synset whose hypernyms
  // are all on it already (none, or a cycle closing).
  struct Level {
    uint32_t node;
    uint32_t next;  // the next of its hypernyms to try
    bool extended;  // a hypernym was followed from it
  };
  std::vector<Level> path{{static_cast<uint32_t>(x), t.parent_at[static_cast<uint32_t>(x)], false}};
  // Marks the current path only and is cleared on the way back, so an ancestor shared by two
  // branches appears in both paths.
  std::vector<bool> on_path(t.n, false);
  on_path[path[0].node] = true;
  std::size_t steps = 0;
  // Each turn pushes or pops one level. Running out of steps returns the paths found so far.
  while (!path.empty() && out.size() < limit && steps++ < kMaxPathSteps) {
    Level& top = path.back();
    const uint32_t end = t.parent_at[top.node + 1];
    while (top.next < end && on_path[t.parents[top.next]]) ++top.next;
    if (top.next < end) {
      // Finish with top before the push_back, which may reallocate path and leave the reference
      // dangling.
      const uint32_t p = t.parents[top.next++];
      top.extended = true;
      on_path[p] = true;
      path.push_back({p, t.parent_at[p], false});
      continue;
    }
    // A level whose hypernym was followed is only being backed out of; its paths are already
    // recorded.
    if (!top.extended) {
      std::vector<int32_t> chain;
      chain.reserve(path.size());
      // Reversed, so the chain runs from the topmost synset down to the one asked for: A under B
      // and C, both under D, gives D B A and D C A.
      for (auto it = path.rbegin(); it != path.rend(); ++it) chain.push_back(t.offset[it->node]);
      out.push_back(std::move(chain));
    }
    on_path[top.node] = false;
    path.pop_back();
  }
  return out;
}

std::optional<double> Similarity(const Database& db, int pos_a, int32_t a, int pos_b, int32_t b,
                                 Measure m) {
  // Nouns and verbs have separate tables, so a mixed pair has no score, which differs from a score
  // of 0.
  if (pos_a != pos_b) return std::nullopt;
  const Taxonomy* tax = Taxonomy::Of(db, pos_a);
  if (tax == nullptr) return std::nullopt;
  return tax->Similarity(a, b, m);
}

}  // namespace lexora
