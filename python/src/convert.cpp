// Conversions between Python objects and the library's values.
#include "convert.h"

#include <string>

#include "lexora/entry.h"
#include "lexora/render.h"

namespace lexora_python {

// Carries values between Python and the library, reporting bad input as Python exceptions. On the
// way out, Text decodes strictly first and only on failure clears the Python error and retries
// with the text AsUtf8 has repaired; the other functions that return database text or names build
// on it or on PosOrNone. On the way in, the parsers check the Python type before converting, then
// the range or name, so callers get plain C++ values.
py::str Text(std::string_view s) {
  PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
  if (o == nullptr) {
    PyErr_Clear();
    const std::string fixed = lexora::render::AsUtf8(s);  // other bytes read as Latin-1
    o = PyUnicode_DecodeUTF8(fixed.data(), static_cast<Py_ssize_t>(fixed.size()), nullptr);
    if (o == nullptr) throw py::error_already_set();
  }
  return py::reinterpret_steal<py::str>(o);
}

// Only a missing value becomes None; a present string of length zero becomes an empty str.
py::object TextOrNone(const std::optional<std::string>& s) {
  if (!s) return py::none();
  return Text(*s);
}

py::object PosOrNone(int pos) {
  const char* name = lexora::PosName(pos);
  if (name == nullptr || *name == '\0') return py::none();
  return py::str(name);
}

// Returns a copy, so callers can go on using it after they release the GIL.
std::string Bytes(const py::handle& value, const char* what) {
  std::string out;
  if (PyUnicode_Check(value.ptr())) {
    Py_ssize_t size = 0;
    // Fails on a str that UTF-8 cannot encode, such as one with a lone surrogate; Python's own
    // error is passed on.
    const char* data = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    if (data == nullptr) throw py::error_already_set();
    out.assign(data, static_cast<std::size_t>(size));
  } else if (PyBytes_Check(value.ptr())) {
    // Taken as they are, with no check that they are UTF-8.
    out.assign(PyBytes_AS_STRING(value.ptr()),
               static_cast<std::size_t>(PyBytes_GET_SIZE(value.ptr())));
  } else {
    throw py::type_error(std::string(what) + " must be str or bytes, not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
  }
  // A C string would end at the first NUL: such text is refused, not cut.
  if (out.find('\0') != std::string::npos)
    throw py::value_error(std::string(what) + " contains a NUL byte");
  return out;
}

int ParsePos(const py::handle& value) {
  if (PyUnicode_Check(value.ptr())) {
    std::string name = value.cast<std::string>();
    int pos = lexora::PosNumber(name);
    if (pos == 0) {
      throw py::value_error("unknown part of speech '" + name +
                            "' (expected 'noun', 'verb', 'adj' or 'adv')");
    }
    return pos;
  }
  // bool is a subclass of int in Python: without the second test True would pass as 1.
  if (PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr())) {
    long pos = PyLong_AsLong(value.ptr());
    // -1 is both a possible value and the error mark, so only PyErr_Occurred tells them apart; a
    // plain -1 goes on to the range check.
    if (pos == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (pos < 1 || pos > 4) {
      throw py::value_error("part of speech number " + std::to_string(pos) + " out of range (1-4)");
    }
    return static_cast<int>(pos);
  }
  throw py::type_error("part of speech must be a str ('noun', 'verb', 'adj', 'adv') or an int 1-4");
}

std::size_t ParseLimit(const py::handle& value, const char* what) {
  if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " must be an int");
  }
  // An int too big for long long sets overflow to 1 or -1 and raises nothing: 2**70 ends as
  // SIZE_MAX, -2**70 as the same ValueError as -5.
  int overflow = 0;
  long long n = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow < 0 || (overflow == 0 && n < 0))
    throw py::value_error(std::string(what) + " must not be negative");
  // Past what any database holds, a count asks for everything.
  if (overflow > 0) return SIZE_MAX;
  return static_cast<std::size_t>(n);
}

int RelationOf(const std::string& name) {
  int type = lexora::RelationType(name);
  if (type == 0) {
    std::string known;
    for (const std::string& n : lexora::RelationNames()) known += (known.empty() ? "" : ", ") + n;
    throw py::value_error("unknown relation '" + name + "' (expected one of " + known + ")");
  }
  return type;
}

py::list PosList(const std::vector<int>& pos) {
  // The list starts with unset slots, so each must be filled before Python sees it.
  py::list out(pos.size());
  for (std::size_t i = 0; i < pos.size(); ++i) out[i] = PosOrNone(pos[i]);
  return out;
}

// repr adds the quotes and escapes, so a quote or newline in the text cannot garble the result.
std::string Quote(const py::str& s) { return std::string(py::repr(s)); }

}  // namespace lexora_python
