// The native part of the Python package `lexora`: a database session and the
// plain values it hands out (entries, synsets, words, pointers, frames,
// suggestions).
//
// Values share ownership of what they show: an entry list read once is kept
// in one shared block and every Entry, Synset, Word, Pointer and Frame made
// from it points into that block through an aliasing shared_ptr. Objects that
// can read further (Synset, Pointer) also hold the session itself, so they
// stay usable after the Database object has been closed or collected.
//
// Every call copies the session pointer while it holds the GIL, releases the
// GIL for the search, and builds Python objects once it holds it again
// (GilReleased below: how it takes the GIL back quickly).
#include <pybind11/pybind11.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexora/database.h"
#include "lexora/entry.h"
#include "lexora/globals.h"
#include "walk.h"

namespace py = pybind11;

// The searches of a session never ask to stop from here.
int16_t stopsearch() { return 0; }

namespace {

using lexora::Database;
using DbRef = std::shared_ptr<const Database>;

// ---------------------------------------------------------------------------
// Releasing the GIL for a search
//
// A call holds the GIL for a few microseconds (arguments, result objects) and
// releases it for the search (some 20 us for a define). When the search ends
// while another thread holds the GIL, taking it back the ordinary way sleeps
// on the interpreter's condition variable, and waking a thread that sleeps on
// an idle CPU (of a virtual machine above all) takes 10 to 50 us, all that
// time with the GIL free. With short calls from several threads that wake-up,
// not the search, bounded the rate: four threads made no more calls than one.
//
// So a thread whose search is done first waits, briefly, while
// g_module_holds_gil says that a thread which came back through this module
// holds the GIL (or is taking it). That thread clears the flag as soon as it
// has released the GIL for its next search, the waiter claims the flag and
// takes the GIL, now free, without sleeping. The flag is only a hint: code
// outside the module takes and releases the GIL without touching it, and the
// GIL is always taken with PyEval_RestoreThread, so a wrong hint costs at
// most one bounded wait, never a wrong result.
//
// The wait spins with a pause instruction for its first kPauseNs, then
// yields the CPU between looks, so that on a busy machine the threads that
// have work (the GIL's holder among them) run instead. Yielding matters as
// much as spinning: a waiter that gives up while a caller holds the GIL
// sleeps in the interpreter, and such sleepers hold on: woken late, each
// takes the GIL from under a waiter that had claimed it, which then sleeps
// in its turn; four threads fell back to the rate of one or two that way.
// The whole wait is bounded (kMaxWaitNs) and adapts: it halves when a wait
// runs out (the GIL held elsewhere, say by a thread in pure Python) and
// grows back when waits end in time. Only a few threads wait at once, none
// on a single CPU.

constexpr int kMaxWaiters = 4;
constexpr std::int64_t kPauseNs = 20'000;
constexpr std::int64_t kMaxWaitNs = 1'000'000;
constexpr std::int64_t kMinWaitNs = 2'000;
// Each on its own cache line, so that the waiters' reads of the flag are
// not disturbed by the writes to the others.
alignas(64) std::atomic<bool> g_module_holds_gil{false};
alignas(64) std::atomic<int> g_waiters{0};
alignas(64) std::atomic<std::int64_t> g_wait_ns{kMaxWaitNs};

// Threads that may wait at once: fewer than the CPUs this process may run on.
int WaiterLimit() {
  static const int limit = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus - 1, 0, kMaxWaiters);
  }();
  return limit;
}

inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Waits, for at most the current budget, until no thread that came through
// this module holds the GIL, and claims the flag for this thread.
void AwaitGilHandover() {
  if (g_waiters.fetch_add(1, std::memory_order_relaxed) >= WaiterLimit()) {
    g_waiters.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  using Clock = std::chrono::steady_clock;
  const std::int64_t budget = g_wait_ns.load(std::memory_order_relaxed);
  const Clock::time_point start = Clock::now();
  bool claimed = false;
  std::int64_t waited = 0;
  for (unsigned i = 0;; ++i) {
    if (!g_module_holds_gil.load(std::memory_order_relaxed) &&
        !g_module_holds_gil.exchange(true, std::memory_order_relaxed)) {
      claimed = true;
      break;
    }
    if (waited < kPauseNs) {
      CpuPause();
      if (i % 8 != 7) continue;
    } else {
      sched_yield();
    }
    waited = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    if (waited >= budget) break;
  }
  g_waiters.fetch_sub(1, std::memory_order_relaxed);
  if (claimed) {
    if (waited > 0 && budget < kMaxWaitNs) {
      g_wait_ns.store(std::min(kMaxWaitNs, budget + budget / 4 + 1), std::memory_order_relaxed);
    }
  } else {
    g_wait_ns.store(std::max(kMinWaitNs, budget / 2), std::memory_order_relaxed);
  }
}

// What one define call found, with the session that read it: the entries of
// a call share this block (and one reference to the session between them).
struct DefineResult {
  DbRef db;
  std::vector<lexora::Entry> entries;
};

// Releases the GIL for its lifetime, like py::gil_scoped_release, and takes
// it back as described above.
class GilReleased {
 public:
  GilReleased() : state_(PyEval_SaveThread()) {
    g_module_holds_gil.store(false, std::memory_order_relaxed);
  }
  ~GilReleased() {
    AwaitGilHandover();
    PyEval_RestoreThread(state_);
    g_module_holds_gil.store(true, std::memory_order_relaxed);
  }
  GilReleased(const GilReleased&) = delete;
  GilReleased& operator=(const GilReleased&) = delete;

 private:
  PyThreadState* state_;
};

// ---------------------------------------------------------------------------
// Conversions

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

// Database text as str: well-formed UTF-8 as such, every other byte read as
// Latin-1 (the reading the JSON documents escape it as).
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

// A word or argument given from Python: str (encoded as UTF-8) or bytes.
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

// A part of speech from Python: "noun", "verb", "adj", "adv" or 1-4.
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

// ---------------------------------------------------------------------------
// Values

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

py::dict WordDict(const lexora::WordForm& w) {
  py::dict d;
  d["word"] = Text(w.word);
  d["lexid"] = w.lexid;
  d["marker"] = w.marker.empty() ? py::object(py::none()) : py::object(Text(w.marker));
  return d;
}

py::dict PointerDict(const lexora::PointerInfo& p) {
  py::dict d;
  d["relation"] = Text(p.relation);
  d["symbol"] = Text(p.symbol);
  d["pos"] = PosOrNone(p.pos);
  d["offset"] = p.offset;
  d["source"] = p.source;
  d["target"] = p.target;
  return d;
}

py::dict FrameDict(const lexora::FrameInfo& f) {
  py::dict d;
  d["frame"] = f.frame;
  d["word"] = f.word;
  d["text"] = Text(f.text);
  return d;
}

py::dict SynsetDict(const lexora::SynsetInfo& s, int sense) {
  py::dict d;
  d["sense"] = sense > 0 ? py::object(py::int_(sense)) : py::object(py::none());
  d["offset"] = s.offset;
  d["lexfile"] = Text(s.lexfile);
  d["type"] = Text(s.type);
  py::list words(s.words.size());
  for (std::size_t i = 0; i < s.words.size(); ++i) words[i] = WordDict(s.words[i]);
  d["words"] = std::move(words);
  d["gloss"] = TextOrNone(s.gloss);
  py::list pointers(s.pointers.size());
  for (std::size_t i = 0; i < s.pointers.size(); ++i) pointers[i] = PointerDict(s.pointers[i]);
  d["pointers"] = std::move(pointers);
  py::list frames(s.frames.size());
  for (std::size_t i = 0; i < s.frames.size(); ++i) frames[i] = FrameDict(s.frames[i]);
  d["frames"] = std::move(frames);
  return d;
}

py::dict EntryDict(const lexora::Entry& e) {
  py::dict d;
  d["lemma"] = Text(e.lemma);
  d["pos"] = PosOrNone(e.pos);
  d["sense_count"] = e.sense_count;
  py::list senses(e.senses.size());
  for (std::size_t i = 0; i < e.senses.size(); ++i) {
    senses[i] = SynsetDict(e.senses[i], static_cast<int>(i) + 1);
  }
  d["senses"] = std::move(senses);
  return d;
}

py::list PosList(const std::vector<int>& pos) {
  py::list out(pos.size());
  for (std::size_t i = 0; i < pos.size(); ++i) out[i] = PosOrNone(pos[i]);
  return out;
}

py::dict SuggestionDict(const lexora::Suggestion& s) {
  py::dict d;
  d["lemma"] = Text(s.lemma);
  d["distance"] = s.distance;
  d["pos"] = PosList(s.pos);
  d["senses"] = s.senses;
  return d;
}

// A synset read on its own, kept in its own block.
py::object OwnSynset(const DbRef& db, std::optional<lexora::SynsetInfo> info) {
  if (!info) return py::none();
  return py::cast(SynsetValue{db, std::make_shared<const lexora::SynsetInfo>(std::move(*info)), 0});
}

py::list SynsetList(const DbRef& db, std::vector<lexora::SynsetInfo> infos) {
  auto block = std::make_shared<const std::vector<lexora::SynsetInfo>>(std::move(infos));
  py::list out(block->size());
  for (std::size_t i = 0; i < block->size(); ++i) {
    out[i] = py::cast(
        SynsetValue{db, std::shared_ptr<const lexora::SynsetInfo>(block, &(*block)[i]), 0});
  }
  return out;
}

// The synsets that `info`'s pointers of relation `name` lead to, in pointer
// order, each once; targets that cannot be read are left out.
std::vector<lexora::SynsetInfo> Related(const Database& db, const lexora::SynsetInfo& info,
                                        const std::string& name) {
  std::vector<lexora::SynsetInfo> out;
  std::set<std::pair<int, int32_t>> seen;
  for (const lexora::PointerInfo& p : info.pointers) {
    if (p.relation != name) continue;
    if (!seen.insert({p.pos, p.offset}).second) continue;
    if (auto target = db.SynsetAt(p.pos, p.offset)) out.push_back(std::move(*target));
  }
  return out;
}

// ---------------------------------------------------------------------------
// The session

class PyDatabase {
 public:
  PyDatabase(DbRef db, std::string dir) : db_(std::move(db)), dir_(std::move(dir)) {}

  const DbRef& Need() const {
    if (!db_) throw DatabaseClosed();
    return db_;
  }
  void Close() { db_.reset(); }
  bool closed() const { return !db_; }
  const std::string& dir() const { return dir_; }

  static py::error_already_set DatabaseClosed();

 private:
  DbRef db_;
  std::string dir_;
};

// The exception type, made once when the module is loaded and kept for the
// life of the process (a py::object here would be released after the
// interpreter is gone).
PyObject* g_database_error = nullptr;

py::error_already_set PyDatabase::DatabaseClosed() {
  PyErr_SetString(g_database_error, "the database is closed");
  return py::error_already_set();
}

PyDatabase Open(const py::object& path) {
  std::string dir;
  if (path.is_none()) {
    dir = Database::DefaultDirectory();
  } else {
    py::object fs = py::module_::import("os").attr("fspath")(path);
    dir = Bytes(fs, "path");
  }
  if (dir.find('\0') != std::string::npos) throw py::value_error("path contains a NUL byte");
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
    if (argv.back().find('\0') != std::string::npos) {
      throw py::value_error("lx argument contains a NUL byte");
    }
  }
  lexora::LxOutput result;
  {
    GilReleased release;
    result = db->RunLx(argv);
  }
  if (!result.err.empty()) {
    // What lx writes to its error stream goes to Python's.
    py::module_::import("sys").attr("stderr").attr("write")(Text(result.err));
  }
  return py::make_tuple(Text(result.out), result.status);
}

py::list Suggest(const PyDatabase& self, const py::handle& word, long long limit) {
  DbRef db = self.Need();
  std::string w = Bytes(word, "word");
  std::size_t n = ParseLimit(limit);
  std::vector<lexora::Suggestion> found;
  {
    GilReleased release;
    found = db->Suggest(w, n);
  }
  py::list out(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) out[i] = py::cast(Suggestion{std::move(found[i])});
  return out;
}

py::list Complete(const PyDatabase& self, const py::handle& prefix, long long limit) {
  DbRef db = self.Need();
  std::string w = Bytes(prefix, "prefix");
  std::size_t n = ParseLimit(limit);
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

std::string Quote(const py::str& s) { return std::string(py::repr(s)); }

}  // namespace

PYBIND11_MODULE(_lexora, m) {
  // Each docstring starts with its own signature, in Python's terms.
  py::options options;
  options.disable_function_signatures();
  m.doc() = "Native part of the lexora package; use `import lexora`.";

  g_database_error = PyErr_NewExceptionWithDoc(
      "lexora.DatabaseError",
      "A database directory could not be opened (the message holds the start-up lines), or the "
      "database was used after close().",
      PyExc_Exception, nullptr);
  if (g_database_error == nullptr) throw py::error_already_set();
  m.attr("DatabaseError") = py::handle(g_database_error);
  m.attr("__version__") = py::str(lxrelease);

  py::class_<Word>(m, "Word", "A word of a synset as printed.")
      .def_property_readonly(
          "word", [](const Word& w) { return Text(w.w->word); },
          "The word: blanks for underscores, adjective marker cut off.")
      .def_property_readonly(
          "lexid", [](const Word& w) { return w.w->lexid; }, "Lexical id.")
      .def_property_readonly(
          "marker",
          [](const Word& w) -> py::object {
            if (w.w->marker.empty()) return py::none();
            return Text(w.w->marker);
          },
          "Adjective marker 'a', 'p' or 'ip', or None.")
      .def(
          "to_dict", [](const Word& w) { return WordDict(*w.w); },
          "to_dict() -> dict\n\n{'word', 'lexid', 'marker'} as in the JSON of `lexora define "
          "--json`.")
      .def("__repr__", [](const Word& w) {
        return "Word(" + Quote(Text(w.w->word)) + ", lexid=" + std::to_string(w.w->lexid) + ")";
      });

  py::class_<Frame>(m, "Frame", "A verb frame of a synset.")
      .def_property_readonly(
          "frame", [](const Frame& f) { return f.f->frame; }, "Frame number.")
      .def_property_readonly(
          "word", [](const Frame& f) { return f.f->word; },
          "Word number it applies to, 0 for every word.")
      .def_property_readonly(
          "text", [](const Frame& f) { return Text(f.f->text); }, "The frame's sentence pattern.")
      .def(
          "to_dict", [](const Frame& f) { return FrameDict(*f.f); },
          "to_dict() -> dict\n\n{'frame', 'word', 'text'} as in the JSON of `lexora define "
          "--json`.")
      .def("__repr__", [](const Frame& f) {
        return "Frame(" + std::to_string(f.f->frame) + ", word=" + std::to_string(f.f->word) +
               ", text=" + Quote(Text(f.f->text)) + ")";
      });

  py::class_<Pointer>(m, "Pointer", "A pointer from a synset (or one of its words) to another.")
      .def_property_readonly(
          "relation", [](const Pointer& p) { return Text(p.p->relation); },
          "Relation name: 'hypernym', 'antonym', 'member_holonym', ...")
      .def_property_readonly(
          "symbol", [](const Pointer& p) { return Text(p.p->symbol); },
          "The pointer symbol as written in the data file.")
      .def_property_readonly(
          "pos", [](const Pointer& p) { return PosOrNone(p.p->pos); },
          "Part of speech of the target: 'noun', 'verb', 'adj' or 'adv'.")
      .def_property_readonly(
          "offset", [](const Pointer& p) { return p.p->offset; },
          "Byte offset of the target synset.")
      .def_property_readonly(
          "source", [](const Pointer& p) { return p.p->source; },
          "Source word number, 0 for the whole synset.")
      .def_property_readonly(
          "target", [](const Pointer& p) { return p.p->target; },
          "Target word number, 0 for the whole synset.")
      .def(
          "synset",
          [](const Pointer& p) {
            std::optional<lexora::SynsetInfo> info;
            {
              GilReleased release;
              info = p.db->SynsetAt(p.p->pos, p.p->offset);
            }
            return OwnSynset(p.db, std::move(info));
          },
          "synset() -> Synset | None\n\nReads the target synset; None when it cannot be read.")
      .def(
          "to_dict", [](const Pointer& p) { return PointerDict(*p.p); },
          "to_dict() -> dict\n\n{'relation', 'symbol', 'pos', 'offset', 'source', 'target'} as in "
          "the JSON of "
          "`lexora define --json`.")
      .def("__repr__", [](const Pointer& p) {
        return "Pointer(" + Quote(Text(p.p->relation)) + ", " +
               Quote(Text(lexora::PosName(p.p->pos))) + ", " + std::to_string(p.p->offset) + ")";
      });

  py::class_<SynsetValue>(m, "Synset", "A synonym set: its words, gloss, pointers and verb frames.")
      .def_property_readonly(
          "offset", [](const SynsetValue& s) { return s.s->offset; },
          "Byte offset in its data file.")
      .def_property_readonly(
          "pos", [](const SynsetValue& s) { return PosOrNone(s.s->pos); },
          "Part of speech: 'noun', 'verb', 'adj' or 'adv'.")
      .def_property_readonly(
          "type", [](const SynsetValue& s) { return Text(s.s->type); },
          "Synset type letter: 'n', 'v', 'a', 's' (satellite) or 'r'.")
      .def_property_readonly(
          "lexfile", [](const SynsetValue& s) { return Text(s.s->lexfile); },
          "Lexicographer file name, e.g. 'noun.animal'.")
      .def_property_readonly(
          "words",
          [](const SynsetValue& s) {
            py::list out(s.s->words.size());
            for (std::size_t i = 0; i < s.s->words.size(); ++i) {
              out[i] = py::cast(Word{std::shared_ptr<const lexora::WordForm>(s.s, &s.s->words[i])});
            }
            return out;
          },
          "The words, a list of Word.")
      .def_property_readonly(
          "gloss", [](const SynsetValue& s) { return TextOrNone(s.s->gloss); },
          "The gloss without its parentheses, or None.")
      .def_property_readonly(
          "pointers",
          [](const SynsetValue& s) {
            py::list out(s.s->pointers.size());
            for (std::size_t i = 0; i < s.s->pointers.size(); ++i) {
              out[i] = py::cast(Pointer{
                  s.db, std::shared_ptr<const lexora::PointerInfo>(s.s, &s.s->pointers[i])});
            }
            return out;
          },
          "The pointers in file order, a list of Pointer.")
      .def_property_readonly(
          "frames",
          [](const SynsetValue& s) {
            py::list out(s.s->frames.size());
            for (std::size_t i = 0; i < s.s->frames.size(); ++i) {
              out[i] =
                  py::cast(Frame{std::shared_ptr<const lexora::FrameInfo>(s.s, &s.s->frames[i])});
            }
            return out;
          },
          "Verb frames, a list of Frame (empty for other parts of speech).")
      .def_property_readonly(
          "sense",
          [](const SynsetValue& s) -> py::object {
            if (s.sense <= 0) return py::none();
            return py::int_(s.sense);
          },
          "1-based sense number within the Entry it came from; None otherwise.")
      .def(
          "related",
          [](const SynsetValue& s, const std::string& relation) {
            RelationOf(relation);
            std::vector<lexora::SynsetInfo> found;
            {
              GilReleased release;
              found = Related(*s.db, *s.s, relation);
            }
            return SynsetList(s.db, std::move(found));
          },
          py::arg("relation"),
          "related(relation) -> list[Synset]\n\nThe synsets this one's pointers of `relation` "
          "('hypernym', 'part_meronym', ...) "
          "lead to, in pointer order, each once.")
      .def(
          "to_dict", [](const SynsetValue& s) { return SynsetDict(*s.s, s.sense); },
          "to_dict() -> dict\n\n{'sense', 'offset', 'lexfile', 'type', 'words', 'gloss', "
          "'pointers', 'frames'} as a "
          "sense in the JSON of `lexora define --json` ('sense' is None for a synset not read "
          "as a sense of an entry).")
      .def("__eq__",
           [](const SynsetValue& a, const py::object& other) -> py::object {
             if (!py::isinstance<SynsetValue>(other))
               return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             const SynsetValue& b = other.cast<const SynsetValue&>();
             return py::bool_(a.db == b.db && a.s->pos == b.s->pos && a.s->offset == b.s->offset);
           })
      .def("__hash__",
           [](const SynsetValue& s) { return py::hash(py::make_tuple(s.s->pos, s.s->offset)); })
      .def("__repr__", [](const SynsetValue& s) {
        std::string first = s.s->words.empty() ? std::string() : s.s->words.front().word;
        return "Synset(" + Quote(Text(lexora::PosName(s.s->pos))) + ", " +
               std::to_string(s.s->offset) + ", " + Quote(Text(first)) + ")";
      });

  py::class_<Entry>(m, "Entry",
                    "An index entry: a lemma in one part of speech with all its senses.")
      .def_property_readonly(
          "lemma", [](const Entry& e) { return Text(e.e->lemma); },
          "The lemma, blanks for underscores.")
      .def_property_readonly(
          "pos", [](const Entry& e) { return PosOrNone(e.e->pos); },
          "Part of speech: 'noun', 'verb', 'adj' or 'adv'.")
      .def_property_readonly(
          "sense_count", [](const Entry& e) { return e.e->sense_count; },
          "The index line's sense count.")
      .def_property_readonly(
          "senses",
          [](const Entry& e) {
            py::list out(e.e->senses.size());
            for (std::size_t i = 0; i < e.e->senses.size(); ++i) {
              out[i] = py::cast(
                  SynsetValue{e.r->db, std::shared_ptr<const lexora::SynsetInfo>(e.r, &e.e->senses[i]),
                              static_cast<int>(i) + 1});
            }
            return out;
          },
          "The senses, a list of Synset; senses[k] is sense k + 1.")
      .def(
          "to_dict", [](const Entry& e) { return EntryDict(*e.e); },
          "to_dict() -> dict\n\n{'lemma', 'pos', 'sense_count', 'senses'} as an entry in the JSON "
          "of "
          "`lexora define --json`.")
      .def("__repr__", [](const Entry& e) {
        return "Entry(" + Quote(Text(e.e->lemma)) + ", " + Quote(Text(lexora::PosName(e.e->pos))) +
               ", senses=" + std::to_string(e.e->senses.size()) + ")";
      });

  py::class_<Suggestion>(m, "Suggestion", "A lemma near a misspelt word.")
      .def_property_readonly(
          "lemma", [](const Suggestion& s) { return Text(s.s.lemma); },
          "The lemma, lower case, blanks for underscores.")
      .def_property_readonly(
          "distance", [](const Suggestion& s) { return s.s.distance; },
          "Edit distance (with adjacent transpositions) from the word.")
      .def_property_readonly(
          "pos", [](const Suggestion& s) { return PosList(s.s.pos); },
          "Parts of speech holding the lemma, in order noun, verb, adj, adv.")
      .def_property_readonly(
          "senses", [](const Suggestion& s) { return s.s.senses; },
          "Senses across those parts of speech.")
      .def(
          "to_dict", [](const Suggestion& s) { return SuggestionDict(s.s); },
          "to_dict() -> dict\n\n{'lemma', 'distance', 'pos', 'senses'} as in the JSON of `lexora "
          "suggest --json`.")
      .def("__repr__", [](const Suggestion& s) {
        return "Suggestion(" + Quote(Text(s.s.lemma)) +
               ", distance=" + std::to_string(s.s.distance) + ")";
      });

  py::class_<PyDatabase>(m, "Database",
                         "An open database directory. Safe to use from many threads at once; "
                         "every call releases the GIL while it searches.")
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

  m.def("open", &Open, py::arg("path") = py::none(),
        "open(path=None) -> Database\n\nOpens a database directory (default: the one lx uses, "
        "LXSEARCHDIR when set). Raises "
        "DatabaseError, whose message holds the start-up lines, when it cannot be opened.");
  m.def(
      "default_directory", [] { return Text(Database::DefaultDirectory()); },
      "default_directory() -> str\n\nThe directory lexora.open() uses without a path: LXSEARCHDIR "
      "when set, else the "
      "installed database.");
  lexora_python::RegisterWalk(m);
}
