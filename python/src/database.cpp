// The Database class: opening a directory, and the lookups of a session
// (define, synset, lx, suggest, complete, base_forms).
#include <pthread.h>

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
PyObject* g_entry_class = nullptr;  // lexora.Entry, which lives as long as the module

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

// Define results whose last Python object has gone, kept by the thread that
// dropped them until its next define has released the GIL: freeing the
// entries (many small blocks) is work that need not hold it. A thread keeps
// at most kMaxPending, and frees what it kept when it ends (the main
// thread's last few are left to the end of the process). The list hangs
// from a pthread key rather than a thread_local of this dynamically loaded
// module, whose blocks glibc frees and reuses between threads in ways a
// thread sanitizer cannot follow.
class PendingResults {
 public:
  static constexpr std::size_t kMaxPending = 64;

  // Takes `r` to free later; frees it at once when full, or when this
  // thread has no list (it has made no define yet, or is ending).
  static void Keep(const DefineResult* r) {
    PendingResults* mine = Mine();
    if (mine != nullptr && mine->kept_.size() < kMaxPending) {
      mine->kept_.push_back(r);
    } else {
      delete r;
    }
  }
  // Frees what this thread kept, and gives it a list if it had none; called
  // without the GIL.
  static void FreeKept() {
    PendingResults* mine = Mine();
    if (mine != nullptr) {
      mine->FreeAll();
    } else if (Key().made) {
      auto* list = new PendingResults;
      if (pthread_setspecific(Key().key, list) != 0) delete list;
    }
  }

 private:
  struct ThreadKey {
    pthread_key_t key;
    bool made;
  };
  static const ThreadKey& Key() {
    static const ThreadKey key = [] {
      ThreadKey k{};
      k.made = pthread_key_create(
                   &k.key, [](void* list) { delete static_cast<PendingResults*>(list); }) == 0;
      return k;
    }();
    return key;
  }
  static PendingResults* Mine() {
    return Key().made ? static_cast<PendingResults*>(pthread_getspecific(Key().key)) : nullptr;
  }

  ~PendingResults() { FreeAll(); }
  void FreeAll() {
    for (const DefineResult* r : kept_) delete r;
    kept_.clear();
  }

  std::vector<const DefineResult*> kept_;
};

// The deleter of a define call's block, run when its last Python object
// goes: the session reference is dropped at once (a closed database closes
// its files then), the entries are left to PendingResults.
void DropResult(const DefineResult* r) {
  const_cast<DefineResult*>(r)->db.reset();
  PendingResults::Keep(r);
}

py::list Define(const PyDatabase& self, const py::handle& word, const py::handle& pos) {
  DbRef db = self.Need();
  std::string w = Bytes(word, "word");
  int p = pos.is_none() ? 0 : ParsePos(pos);
  std::shared_ptr<const DefineResult> block;
  {
    GilReleased release;
    PendingResults::FreeKept();
    std::vector<lexora::Entry> entries = db->Describe(w, p);
    block = std::shared_ptr<const DefineResult>(new DefineResult{std::move(db), std::move(entries)},
                                                &DropResult);
  }
  py::list out(block->entries.size());
  for (std::size_t i = 0; i < block->entries.size(); ++i) {
    out[i] = Unlisted(g_entry_class, Entry{block, &block->entries[i]});
  }
  return out;
}

// Database.define, called through CPython's fast calling convention rather
// than pybind11's dispatch (an argument tuple, vectors of handles, the
// overload loop): define is the call made most, from many threads, and
// everything it does before and after the search holds the GIL.
PyObject* DefineCall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  try {
    PyObject* given[2] = {nullptr, Py_None};
    static const char* const kNames[2] = {"word", "pos"};
    if (nargs > 2) {
      throw py::type_error("define() takes at most 2 arguments (" + std::to_string(nargs) +
                           " given)");
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) given[i] = args[i];
    Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      PyObject* name = PyTuple_GET_ITEM(kwnames, k);
      int slot = -1;
      for (int j = 0; j < 2; ++j) {
        if (PyUnicode_CompareWithASCIIString(name, kNames[j]) == 0) slot = j;
      }
      if (slot < 0) {
        throw py::type_error("define() got an unexpected keyword argument " +
                             Quote(py::reinterpret_borrow<py::str>(name)));
      }
      if (slot < nargs) {
        throw py::type_error(std::string("define() got multiple values for argument '") +
                             kNames[slot] + "'");
      }
      given[slot] = args[nargs + k];
    }
    if (given[0] == nullptr) throw py::type_error("define() missing required argument 'word'");
    // The method descriptor has checked that self is a Database.
    auto v_h = reinterpret_cast<py::detail::instance*>(self)->get_value_and_holder();
    if (!v_h.holder_constructed()) throw py::type_error("define() on an uninitialised Database");
    const auto& database = *static_cast<const PyDatabase*>(v_h.value_ptr());
    return Define(database, given[0], given[1]).release().ptr();
  } catch (...) {
    // As pybind11's dispatch does: the module's translators, then the global ones.
    if (py::detail::apply_exception_translators(
            py::detail::get_local_internals().registered_exception_translators) ||
        py::detail::apply_exception_translators(
            py::detail::get_internals().registered_exception_translators)) {
      return nullptr;
    }
    PyErr_SetString(PyExc_SystemError, "exception escaped from the exception translators");
    return nullptr;
  }
}

PyMethodDef g_define_def = {
    "define", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&DefineCall)),
    METH_FASTCALL | METH_KEYWORDS,
    "define(word, pos=None) -> list[Entry]\n\nEvery entry `word` reaches (as typed, then its "
    "base forms), in the order noun, verb, adj, adv, or only `pos` ('noun', 'verb', 'adj', "
    "'adv') when given: a list of Entry."};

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
  g_entry_class = b.entry.ptr();
  b.database
      .def_property_readonly(
          "directory", [](const PyDatabase& d) { return Text(d.dir()); },
          "The directory this database was opened on.")
      .def_property_readonly("closed", &PyDatabase::closed, "True after close().")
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

  PyObject* define =
      PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(b.database.ptr()), &g_define_def);
  if (define == nullptr) throw py::error_already_set();
  b.database.attr("define") = py::reinterpret_steal<py::object>(define);

  b.module.def(
      "open", &Open, py::arg("path") = py::none(),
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
