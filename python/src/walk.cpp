// _ClosureWalk(start, relation, depth, first): the synsets reached from `start`
// by following `relation` again and again, breadth first, each once, under the
// walk rules of lexora/walk.h. `first` are start's own targets (already read,
// so that the caller checks its arguments at the call); a synset's targets are
// read when the walk moves past it, through its `related` method (which
// releases the GIL while it reads).
#include "walk.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lexora/walk.h"

namespace py = pybind11;

namespace lexora_python {
namespace {

int PosNumber(const py::handle& synset) {
  const std::string pos = py::str(synset.attr("pos"));
  if (pos == "noun") return 1;
  if (pos == "verb") return 2;
  if (pos == "adj") return 3;
  if (pos == "adv") return 4;
  return 0;
}

lexora::SynsetKey KeyOf(const py::object& synset) {
  return {PosNumber(synset), synset.attr("offset").cast<int64_t>()};
}

std::vector<py::object> AsVector(const py::handle& list) {
  std::vector<py::object> out;
  for (py::handle item : list) out.push_back(py::reinterpret_borrow<py::object>(item));
  return out;
}

class ClosureWalk {
 public:
  ClosureWalk(const py::object& start, std::string relation, std::optional<int> depth,
              const py::list& first)
      // Each synset once: the walk ends with the synsets there are, no budget.
      : walk_({lexora::CycleRule::kOnce, depth ? *depth : INT_MAX, lexora::kUnlimitedNodes, {}},
              KeyOf, KeyOf(start)),
        relation_(std::move(relation)) {
    walk_.Reach(AsVector(first), 1);
  }

  py::object Next() {
    if (pending_) {
      // The targets of the synset handed out last, read only now that the
      // caller asks for more.
      std::pair<py::object, int> last = std::move(*pending_);
      pending_.reset();
      if (walk_.Deeper(last.second))
        walk_.Reach(AsVector(last.first.attr("related")(relation_)), last.second + 1);
    }
    std::optional<std::pair<py::object, int>> next = walk_.Next();
    if (!next) throw py::stop_iteration();
    py::object synset = next->first;
    pending_ = std::move(next);
    return synset;
  }

 private:
  lexora::BreadthFirstWalk<py::object> walk_;
  std::string relation_;
  std::optional<std::pair<py::object, int>> pending_;
};

}  // namespace

void RegisterWalk(py::module_& m) {
  py::class_<ClosureWalk>(m, "_ClosureWalk", "The walk behind Synset.closure.")
      .def(py::init<const py::object&, std::string, std::optional<int>, const py::list&>(),
           py::arg("start"), py::arg("relation"), py::arg("depth"), py::arg("first"))
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &ClosureWalk::Next);
}

}  // namespace lexora_python
