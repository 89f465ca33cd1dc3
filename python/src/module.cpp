// The native part of the Python package `lexora`: a database session and the
// plain values it hands out (entries, synsets, words, pointers, frames,
// suggestions).
//
// Each area of the module lives in a file of its own and registers its
// classes' methods and its functions here, in one line: values.h declares
// the classes every area may extend, convert.h the conversions, gil.h the
// release of the GIL around a search.
//
// Every call copies the session pointer while it holds the GIL, releases the
// GIL for the search, and builds Python objects once it holds it again.
#include <pybind11/pybind11.h>

#include <cstdint>

#include "fulltext.h"
#include "match.h"
#include "similarity.h"
#include "values.h"
#include "walk.h"

PYBIND11_MODULE(_lexora, m) {
  // Each docstring starts with its own signature, in Python's terms.
  pybind11::options options;
  options.disable_function_signatures();
  m.doc() = "Native part of the lexora package; use `import lexora`.";

  lexora_python::Bindings b(m);
  lexora_python::RegisterErrors(b);
  lexora_python::RegisterValues(b);
  lexora_python::RegisterDatabase(b);
  lexora_python::RegisterWalk(m);
  lexora_python::RegisterFullText(b);
  lexora_python::RegisterSimilarity(b);
  lexora_python::RegisterMatch(b);
}
