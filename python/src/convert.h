// Conversions between Python objects and the library's values: database text
// to str, arguments (words, parts of speech, limits, relation names) to C++.
// Every function here needs the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexora_python {

namespace py = pybind11;

// Database text as str: well-formed UTF-8 as such, every other byte read as
// Latin-1 (the reading the JSON documents escape it as).
py::str Text(std::string_view s);
// Text(*s), or None when s is empty.
py::object TextOrNone(const std::optional<std::string>& s);
// The name of part of speech `pos` ("noun" ...), or None for no valid part.
py::object PosOrNone(int pos);
// A list of PosOrNone of each.
py::list PosList(const std::vector<int>& pos);
// A word or argument given from Python: str (encoded as UTF-8) or bytes;
// TypeError naming `what` otherwise, ValueError when it holds a NUL byte.
std::string Bytes(const py::handle& value, const char* what);
// A part of speech from Python: "noun", "verb", "adj", "adv" or 1-4.
int ParsePos(const py::handle& value);
// A count from Python, `what` naming it: an int (TypeError otherwise),
// ValueError when negative; one past any size asks for everything.
std::size_t ParseLimit(const py::handle& value, const char* what);
// The library's relation type of `name`; ValueError listing the names otherwise.
int RelationOf(const std::string& name);
// repr(s) as a C++ string, for __repr__ texts.
std::string Quote(const py::str& s);

}  // namespace lexora_python
