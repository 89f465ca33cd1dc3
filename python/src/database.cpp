// The Database class: opening a directory, and the lookups of a session
// (define, synset, lx, suggest, complete, base_forms).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert.h"
#include "gil.h"
#include "interrupt.h"
#include "values.h"

namespace lexora_python {
namespace {

PyObject* g_database_error = nullptr;

PyDatabase Open(const py::object& path) {
  std::string dir;
  if (path.is_none()) {
    dir = Database::DefaultDirectory();
  } else {
    py::object fs = py::module_::import("os").attr("fspath")(path);
    dir = Bytes(fs, "path");
  }
  std::string error;
  std::unique_ptr<Database> db;
  {
    GilReleased release;
    db = Database::Open(dir, &error);
  }
  if (!db) {
    while (!error.empty() && error.back() == '\n') error.pop_back();
    std::string message = "cannot open Lexora database in '" + dir + "'";
    if (!error.empty()) message += ":\n" + error;
    PyErr_SetObject(g_database_error, Text(message).ptr());
    throw py::error_already_set();
  }
  return PyDatabase(DbRef(std::move(db)), dir);
}

py::list Define(const PyDatabase& self, const py::handle& word, const py::object& pos) {
  DbRef db = self.Need();
  std::string w = Bytes(word, "word");
  int p = pos.is_none() ? 0 : ParsePos(pos);
  std::vector<lexora::Entry> entries;
  {
    GilReleased release;
    entries = db->Describe(w, p);
  }
  auto block = std::make_shared<const DefineResult>(DefineResult{std::move(db), std::move(entries)});
  py::list out(block->entries.size());
  for (std::size_t i = 0; i < block->entries.size(); ++i) {
    out[i] = py::cast(Entry{block, &block->entries[i]});
  }
  return out;
}

py::object SynsetAt(const PyDatabase& self, const py::handle& pos, long long offset) {
  DbRef db = self.Need();
  int p = ParsePos(pos);
  if (offset < 0 || offset > INT32_MAX) return py::none();
  std::optional<lexora::SynsetInfo> info;
  {
    GilReleased release;
    info = db->SynsetAt(p, static_cast<int32_t>(offset));
  }
  return OwnSynset(db, std::move(info));
}

py::tuple RunLx(const PyDatabase& self, const py::args& args) {
  DbRef db = self.Need();
  std::vector<std::string> argv;
  argv.reserve(args.size());
  for (const py::handle& a : args) {
    argv.push_back(Bytes(a, "lx argument"));
  }
  lexora::LxOutput result;
  RunInterruptible([&](const std::atomic<bool>* stop) { result = db->RunLx(argv, stop); });
  if (!result.err.empty()) {
    // What lx writes to its error stream goes to Python's.
    py::module_::import("sys").attr("stderr").attr("write")(Text(result.err));
  }
  return py::make_tuple(Text(result.out), result.status);
}

py::list Suggest(const PyDatabase& self, const py::handle& word, const py::handle& limit) {
  DbRef db = self.Need();
  std::string w = Bytes(word, "word");
  std::size_t n = ParseLimit(limit, "limit");
  std::vector<lexora::Suggestion> found;
  {
    GilReleased release;
    found = db->Suggest(w, n);
  }
  py::list out(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) out[i] = py::cast(Suggestion{std::move(found[i])});
  return out;
}

py::list Complete(const PyDatabase& self, const py::handle& prefix, const py::handle& limit) {
  DbRef db = self.Need();
  std::string w = Bytes(prefix, "prefix");
  std::size_t n = ParseLimit(limit, "limit");
  std::vector<std::string> found;
  {
    GilReleased release;
    found = db->Complete(w, n);
  }
  py::list out(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) out[i] = Text(found[i]);
  return out;
}

py::list BaseForms(const PyDatabase& self, const py::handle& word, const py::handle& pos) {
  DbRef db = self.Need();
  std::string w = Bytes(word, "word");
  int p = ParsePos(pos);
  std::vector<std::string> found;
  {
    GilReleased release;
    found = db->BaseForms(w, p);
  }
  py::list out(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) out[i] = Text(found[i]);
  return out;
}

}  // namespace

PyObject* DatabaseErrorType() { return g_database_error; }

const DbRef& PyDatabase::Need() const {
  if (!db_) {
    PyErr_SetString(g_database_error, "the database is closed");
    throw py::error_already_set();
  }
  return db_;
}

void RegisterErrors(Bindings& b) {
  g_database_error = PyErr_NewExceptionWithDoc(
      "lexora.DatabaseError",
      "A database directory could not be opened (the message holds the start-up lines), or the "
      "database was used after close().",
      PyExc_Exception, nullptr);
  if (g_database_error == nullptr) throw py::error_already_set();
  b.module.attr("DatabaseError") = py::handle(g_database_error);
  b.module.attr("__version__") = py::str(lexora::Release());
}

void RegisterDatabase(Bindings& b) {
  b.database
      .def_property_readonly(
          "directory", [](const PyDatabase& d) { return Text(d.dir()); },
          "The directory this database was opened on.")
      .def_property_readonly("closed", &PyDatabase::closed, "True after close().")
      .def("define", &Define, py::arg("word"), py::arg("pos") = py::none(),
           "define(word, pos=None) -> list[Entry]\n\nEvery entry `word` reaches (as typed, then "
           "its base forms), in the order noun, verb, "
           "adj, adv, or only `pos` ('noun', 'verb', 'adj', 'adv') when given: a list of Entry.")
      .def("synset", &SynsetAt, py::arg("pos"), py::arg("offset"),
           "synset(pos, offset) -> Synset | None\n\nThe synset at byte `offset` of the data file "
           "of `pos`; None when there is none.")
      .def("lx", &RunLx,
           "lx(*args) -> (str, int)\n\nRuns the lx command with these arguments on this database: "
           "(standard output, exit "
           "status 0-255), as the lx program would give them. What lx writes to its error "
           "stream goes to sys.stderr.")
      .def("suggest", &Suggest, py::arg("word"), py::arg("limit") = 10,
           "suggest(word, limit=10) -> list[Suggestion]\n\nLemmas near a misspelt `word`, best "
           "first: a list of Suggestion.")
      .def("complete", &Complete, py::arg("prefix"), py::arg("limit") = 10,
           "complete(prefix, limit=10) -> list[str]\n\nLemmas beginning with `prefix`, in bytewise "
           "order across parts of speech: a list of "
           "str.")
      .def("base_forms", &BaseForms, py::arg("word"), py::arg("pos"),
           "base_forms(word, pos) -> list[str]\n\nThe base forms of an inflected `word` in part of "
           "speech `pos`, in order: a list of "
           "str.")
      .def("close", &PyDatabase::Close,
           "close() -> None\n\nCloses this handle. Synsets and pointers already read keep the "
           "files open until "
           "they are gone.")
      .def(
          "__enter__", [](py::object self) { return self; }, "__enter__() -> Database")
      .def(
          "__exit__",
          [](PyDatabase& d, const py::args&) {
            d.Close();
            return false;
          },
          "__exit__(*exc) -> False\n\nCloses the database.")
      .def("__repr__", [](const PyDatabase& d) {
        return std::string("<lexora.Database ") + Quote(Text(d.dir())) +
               (d.closed() ? " closed>" : ">");
      });

  b.module.def("open", &Open, py::arg("path") = py::none(),
        "open(path=None) -> Database\n\nOpens a database directory (default: the one lx uses, "
        "LXSEARCHDIR when set). Raises "
        "DatabaseError, whose message holds the start-up lines, when it cannot be opened.");
  b.module.def(
      "default_directory", [] { return Text(Database::DefaultDirectory()); },
      "default_directory() -> str\n\nThe directory lexora.open() uses without a path: LXSEARCHDIR "
      "when set, else the "
      "installed database.");
}

}  // namespace lexora_python
