// The plain values the module hands out, the session handle, and the class
// objects every area of the module adds its methods to.
//
// Values share ownership of what they show: an entry list read once is kept
// in one shared block and every Entry, Synset, Word, Pointer and Frame made
// from it points into that block through an aliasing shared_ptr. Objects that
// can read further (Synset, Pointer) also hold the session itself, so they
// stay usable after the Database object has been closed or collected.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lexora/database.h"
#include "lexora/entry.h"

namespace lexora_python {

namespace py = pybind11;

using lexora::Database;
using DbRef = std::shared_ptr<const Database>;

// What one define call found, with the session that read it: the entries of
// a call share this block (and one reference to the session between them).
struct DefineResult {
  DbRef db;
  std::vector<lexora::Entry> entries;
};

struct Word {
  std::shared_ptr<const lexora::WordForm> w;
};

struct Frame {
  std::shared_ptr<const lexora::FrameInfo> f;
};

struct Pointer {
  DbRef db;
  std::shared_ptr<const lexora::PointerInfo> p;
};

// A Synset of Python (the name Synset is the library's record).
struct SynsetValue {
  DbRef db;
  std::shared_ptr<const lexora::SynsetInfo> s;
  int sense = 0;  // 1-based sense number within the entry it came from, 0 when none
};

struct Entry {
  std::shared_ptr<const DefineResult> r;
  const lexora::Entry* e;  // within *r
};

struct Suggestion {
  lexora::Suggestion s;
};

// The Python Database: a session until close().
class PyDatabase {
 public:
  PyDatabase(DbRef db, std::string dir) : db_(std::move(db)), dir_(std::move(dir)) {}

  // The session; DatabaseError when closed.
  const DbRef& Need() const;
  void Close() { db_.reset(); }
  bool closed() const { return !db_; }
  const std::string& dir() const { return dir_; }

 private:
  DbRef db_;
  std::string dir_;
};

// lexora.DatabaseError, made once when the module is loaded and kept for the
// life of the process (a py::object would be released after the interpreter
// is gone).
PyObject* DatabaseErrorType();

// The module and its classes, made before any method so that every area can
// add methods to any class (and name any type in a signature).
struct Bindings {
  explicit Bindings(py::module_ m);

  py::module_ module;
  py::class_<Word> word;
  py::class_<Frame> frame;
  py::class_<Pointer> pointer;
  py::class_<SynsetValue> synset;
  py::class_<Entry> entry;
  py::class_<Suggestion> suggestion;
  py::class_<PyDatabase> database;
};

// The JSON-shaped dict of each value, as in `lexora define --json`.
py::dict WordDict(const lexora::WordForm& w);
py::dict PointerDict(const lexora::PointerInfo& p);
py::dict FrameDict(const lexora::FrameInfo& f);
py::dict SynsetDict(const lexora::SynsetInfo& s, int sense);
py::dict EntryDict(const lexora::Entry& e);
py::dict SuggestionDict(const lexora::Suggestion& s);

// A Python object of bound class T owning `value`, made without entering it
// in pybind11's table of live instances: that table, one for the process, is
// written at every object made and dropped, by every thread, GIL held, and
// its lines move between cores with the GIL. The table serves to find the
// Python object of a C++ address (values returned by reference, keep-alive),
// which no value of this module needs.
template <typename T>
py::object Unlisted(const py::handle& cls, T value) {
  auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  PyObject* made = py::detail::make_new_instance(type);
  if (made == nullptr) throw py::error_already_set();
  auto obj = py::reinterpret_steal<py::object>(made);
  auto* inst = reinterpret_cast<py::detail::instance*>(obj.ptr());
  py::detail::value_and_holder v_h = inst->get_value_and_holder();
  v_h.value_ptr() = new T(std::move(value));
  inst->owned = true;
  // The holder of py::class_<T>, as pybind11 makes it for a moved value.
  using Holder = std::unique_ptr<T>;
  new (std::addressof(v_h.holder<Holder>())) Holder(v_h.value_ptr<T>());
  v_h.set_holder_constructed();
  return obj;
}

// A synset read on its own, kept in its own block; None when absent.
py::object OwnSynset(const DbRef& db, std::optional<lexora::SynsetInfo> info);
// Synsets read together, sharing one block.
py::list SynsetList(const DbRef& db, std::vector<lexora::SynsetInfo> infos);

// Registration of each area: the methods of its classes and its functions.
void RegisterErrors(Bindings& b);    // DatabaseError, __version__
void RegisterValues(Bindings& b);    // Word, Frame, Pointer, Synset, Entry, Suggestion
void RegisterDatabase(Bindings& b);  // Database and lexora.open

}  // namespace lexora_python
