// Walks along pointer chains. The rules of every walk, in one place: how deep a walk
// goes, how many synsets it takes in all, which synset counts as a cycle and
// when it asks whether to stop. The text traces, the structured records of
// findtheinfo_ds, Database::Relations and the Python closure follow them;
// each keeps its own way of writing what it finds.
//
// A database is read as it is found: a damaged one may hold pointers that form
// cycles with any fan-out, so a walk is bounded by its node budget (or, under
// the once rule, by the number of synsets there are) whatever the data holds.
#ifndef LEXORA_WALK_H_
#define LEXORA_WALK_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lexora {

// A trace this many levels deep is taken for a cycle (the classic traces'
// rule; the relation walks take at most as many levels).
inline constexpr int kTraceDepthLimit = 20;

// Synsets one walk that builds a tree may take in all.
inline constexpr std::size_t kWalkNodeBudget = 100000;

// No budget: for walks that take each synset once, bounded by the database.
inline constexpr std::size_t kUnlimitedNodes = std::numeric_limits<std::size_t>::max();

// Names one synset: part of speech (1-4) and byte offset.
struct SynsetKey {
  int pos = 0;
  int64_t offset = 0;
  bool operator==(const SynsetKey&) const = default;
};

struct SynsetKeyHash {
  std::size_t operator()(const SynsetKey& k) const {
    return std::hash<int64_t>()(k.offset * 8 + k.pos);
  }
};

// When a synset reached again is not walked on from.
enum class CycleRule {
  kDepthOnly,  // never by itself: only the depth limit ends a cycle (the traces)
  kOnPath,     // when it lies on the path from the root to it (relation trees)
  kOnce,       // when the walk has reached it before (closures)
};

// Why a walk ended early, if it did.
enum class WalkEnd {
  kComplete,  // all that the rules allow was walked
  kBudget,    // the node budget was spent
  kStopped,   // the stop poll asked for it
};

struct WalkRules {
  CycleRule cycle = CycleRule::kOnPath;
  int max_depth = kTraceDepthLimit;         // levels below the root walked on to
  std::size_t max_nodes = kWalkNodeBudget;  // synsets taken in all
  std::function<bool()> stop;               // asked once per synset taken; empty: never
};

// The state of one walk under `WalkRules`. The walk's user reads the
// synsets, writes what it finds and asks the walker at each step.
template <typename Key = SynsetKey, typename Hash = SynsetKeyHash>
class Walker {
 public:
  explicit Walker(WalkRules rules) : rules_(std::move(rules)) {}
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  // Counts one more synset into the walk. False, and the walk ended for good,
  // once the budget is spent or the stop poll says so.
  bool Take() {
    if (end_ != WalkEnd::kComplete) return false;
    if (taken_ >= rules_.max_nodes) {
      end_ = WalkEnd::kBudget;
      return false;
    }
    if (rules_.stop && rules_.stop()) {
      end_ = WalkEnd::kStopped;
      return false;
    }
    ++taken_;
    return true;
  }

  // Whether the walk goes on below a synset `level` levels under the root.
  bool Deeper(int level) const { return level < rules_.max_depth; }

  // The cycle rule: true when `key`, just reached, is not to be walked on
  // from. Under kOnce it also marks `key` reached.
  bool Repeats(const Key& key) {
    switch (rules_.cycle) {
      case CycleRule::kDepthOnly:
        return false;
      case CycleRule::kOnPath:
        return keys().count(key) != 0;
      case CycleRule::kOnce:
        return !keys().insert(key).second;
    }
    return false;
  }

  // Marks `key` reached without walking it (the root of a closure).
  void Mark(const Key& key) { keys().insert(key); }

  // Holds `key` on the path while the walk is below it (kOnPath; nothing
  // under the other rules).
  class OnPath {
   public:
    OnPath(Walker& w, const Key& key)
        : w_(w),
          key_(key),
          added_(w.rules_.cycle == CycleRule::kOnPath && w.keys().insert(key).second) {}
    ~OnPath() {
      if (added_) w_.keys().erase(key_);
    }
    OnPath(const OnPath&) = delete;
    OnPath& operator=(const OnPath&) = delete;

   private:
    Walker& w_;
    Key key_;
    bool added_;
  };

  WalkEnd end() const { return end_; }
  bool ended() const { return end_ != WalkEnd::kComplete; }
  std::size_t taken() const { return taken_; }
  const WalkRules& rules() const { return rules_; }

 private:
  // The synsets on the path (kOnPath) or reached (kOnce); made on first use,
  // so that a walk under the depth rule alone costs no more than a counter.
  std::unordered_set<Key, Hash>& keys() {
    if (!keys_) keys_ = std::make_unique<std::unordered_set<Key, Hash>>();
    return *keys_;
  }

  WalkRules rules_;
  std::size_t taken_ = 0;
  WalkEnd end_ = WalkEnd::kComplete;
  std::unique_ptr<std::unordered_set<Key, Hash>> keys_;
};

// A breadth-first walk handing out one node at a time, for callers that walk
// lazily (the Python closure): the nodes one step from the root in the order
// given, then those two steps away, and so on, each once under kOnce.
template <typename Node, typename Key = SynsetKey, typename Hash = SynsetKeyHash>
class BreadthFirstWalk {
 public:
  // `key_of` names a node. The root is marked reached; `first` are the nodes
  // one step from it.
  BreadthFirstWalk(WalkRules rules, std::function<Key(const Node&)> key_of, const Key& root)
      : walker_(std::move(rules)), key_of_(std::move(key_of)) {
    walker_.Mark(root);
  }

  // Queues the nodes `level` steps from the root that the cycle rule lets in.
  void Reach(std::vector<Node> nodes, int level) {
    for (Node& n : nodes)
      if (!walker_.Repeats(key_of_(n))) queue_.emplace_back(std::move(n), level);
  }

  // The next node and its level; nothing when the walk is over (all walked,
  // budget spent or stopped).
  std::optional<std::pair<Node, int>> Next() {
    if (queue_.empty() || !walker_.Take()) {
      queue_.clear();
      return std::nullopt;
    }
    std::pair<Node, int> next = std::move(queue_.front());
    queue_.pop_front();
    return next;
  }

  // Whether the walk goes on from a node at `level`.
  bool Deeper(int level) const { return walker_.Deeper(level); }
  const Walker<Key, Hash>& walker() const { return walker_; }

 private:
  Walker<Key, Hash> walker_;
  std::function<Key(const Node&)> key_of_;
  std::deque<std::pair<Node, int>> queue_;
};

}  // namespace lexora

#endif  // LEXORA_WALK_H_
