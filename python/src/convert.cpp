// Conversions between Python objects and the library's values.
#include "convert.h"

#include <string>

#include "lexora/entry.h"

namespace lexora_python {
namespace {

// Bytes of the well-formed UTF-8 sequence starting at s[i] (no overlong
// forms, surrogates or code points past U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = at(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - i < n || at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

py::str Text(std::string_view s) {
  PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
  if (o == nullptr) {
    PyErr_Clear();
    std::string fixed;
    fixed.reserve(s.size() + 16);
    for (std::size_t i = 0; i < s.size();) {
      std::size_t n = Utf8Length(s, i);
      if (n > 0) {
        fixed.append(s, i, n);
        i += n;
      } else {
        auto c = static_cast<unsigned char>(s[i++]);
        fixed.push_back(static_cast<char>(0xC0 | (c >> 6)));
        fixed.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    o = PyUnicode_DecodeUTF8(fixed.data(), static_cast<Py_ssize_t>(fixed.size()), nullptr);
    if (o == nullptr) throw py::error_already_set();
  }
  return py::reinterpret_steal<py::str>(o);
}

py::object TextOrNone(const std::optional<std::string>& s) {
  if (!s) return py::none();
  return Text(*s);
}

py::object PosOrNone(int pos) {
  const char* name = lexora::PosName(pos);
  if (name == nullptr || *name == '\0') return py::none();
  return py::str(name);
}

std::string Bytes(const py::handle& value, const char* what) {
  if (PyUnicode_Check(value.ptr())) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    if (data == nullptr) throw py::error_already_set();
    return std::string(data, static_cast<std::size_t>(size));
  }
  if (PyBytes_Check(value.ptr())) {
    return std::string(PyBytes_AS_STRING(value.ptr()),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(value.ptr())));
  }
  throw py::type_error(std::string(what) + " must be str or bytes, not " +
                       std::string(py::str(py::type::handle_of(value).attr("__name__"))));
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
  if (PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr())) {
    long pos = PyLong_AsLong(value.ptr());
    if (pos == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (pos < 1 || pos > 4) {
      throw py::value_error("part of speech number " + std::to_string(pos) + " out of range (1-4)");
    }
    return static_cast<int>(pos);
  }
  throw py::type_error("part of speech must be a str ('noun', 'verb', 'adj', 'adv') or an int 1-4");
}

std::size_t ParseLimit(long long limit) {
  if (limit < 0) throw py::value_error("limit must not be negative");
  return static_cast<std::size_t>(limit);
}

int RelationOf(const std::string& name) {
  int type = lexora::RelationType(name);
  if (type == 0) {
    throw py::value_error(
        "unknown relation '" + name +
        "' (expected one of antonym, hypernym, hyponym, entailment, similar, member_holonym, "
        "substance_holonym, part_holonym, member_meronym, substance_meronym, part_meronym, "
        "cause, participle, see_also, pertainym, attribute)");
  }
  return type;
}

py::list PosList(const std::vector<int>& pos) {
  py::list out(pos.size());
  for (std::size_t i = 0; i < pos.size(); ++i) out[i] = PosOrNone(pos[i]);
  return out;
}

std::string Quote(const py::str& s) { return std::string(py::repr(s)); }

}  // namespace lexora_python
