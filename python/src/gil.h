// Releasing the GIL for a search, and taking it back without the wake-up
// delay of the interpreter's own hand-over (gil.cpp says how).
#pragma once

#include <Python.h>

namespace lexora_python {

// Releases the GIL for its lifetime, like py::gil_scoped_release, and takes
// it back through the module's hand-over.
class GilReleased {
 public:
  GilReleased();
  ~GilReleased();
  GilReleased(const GilReleased&) = delete;
  GilReleased& operator=(const GilReleased&) = delete;

 private:
  PyThreadState* state_;
};

}  // namespace lexora_python
