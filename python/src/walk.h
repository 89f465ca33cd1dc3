// Synset.closure's walk: the library's breadth-first walker over the module's
// Synset values.
#ifndef LEXORA_PYTHON_SRC_WALK_H_
#define LEXORA_PYTHON_SRC_WALK_H_

#include <pybind11/pybind11.h>

namespace lexora_python {

// Adds _ClosureWalk to the native module.
void RegisterWalk(pybind11::module_& m);

}  // namespace lexora_python

#endif  // LEXORA_PYTHON_SRC_WALK_H_
