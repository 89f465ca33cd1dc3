// The context of one search: where it reads the database from, what the
// option flags say, and every piece of state the search code keeps while it
// runs (result buffer, counters, grouping tables, morphology cursor, parse
// buffers). The searches of lib/search and lib/morph.cpp take it explicitly,
// so that any number of them run at once on one database, each with its own.
#ifndef LEXORA_LIB_SEARCH_CONTEXT_H_
#define LEXORA_LIB_SEARCH_CONTEXT_H_

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lexora/lxassert.h"
#include "lexora/types.h"
#include "search/fields.h"

namespace lexora::detail {

// Pairs of synset offsets read from the cousin tops file.
using CousinTops = std::vector<std::pair<uint32_t, uint32_t>>;

// The database files as the search code reads them; every line comes back as
// a copy in the caller's `out`.
class Source {
 public:
  virtual ~Source() = default;
  // The line keyed `key` of index file `pos` (1-4), newline kept, cut to
  // 8191 characters as the sorted-file search gives it, in *line: a view of
  // `scratch` or of a buffer of the source's, valid until the next search
  // through this source. False when absent.
  virtual bool index_line(int pos, std::string_view key, std::string& scratch,
                          std::string_view& line) const = 0;
  // The data line at `offset` of part of speech `pos` as the synset parser
  // takes it (cut_data_line). False when nothing can be read there.
  virtual bool data_line(int pos, long offset, std::string& out) const = 0;
  // The exception line keyed `key` of part of speech `pos`, newline kept.
  virtual bool exception_line(int pos, std::string_view key, std::string& out) const = 0;
  // The cousin exception line keyed `key`, newline kept.
  virtual bool cousin_exception_line(std::string_view key, std::string& out) const = 0;
  // Starts loading the data line at `offset` of `pos`, which a read will
  // soon want; it reads nothing and may do nothing.
  virtual void prefetch_data(int /*pos*/, long /*offset*/) const {}
  // Starts loading what a search of index file `pos` for `key` will read;
  // it reads nothing and may do nothing.
  virtual void prefetch_index(int /*pos*/, std::string_view /*key*/) const {}
  virtual bool has_index(int pos) const = 0;
  virtual bool has_data(int pos) const = 0;
  virtual bool has_exceptions(int pos) const = 0;
  virtual bool has_cousin_exceptions() const = 0;
  // Index file `pos` whole, as mapped bytes (read them guarded); false when
  // not available.
  virtual bool index_bytes(int pos, std::string_view& bytes) const = 0;
  // The cousin top pairs, a zero pair ending the table.
  virtual const CousinTops& cousin_tops() const = 0;
  // Name of lexicographer file `fnum`; "" when out of range.
  virtual const char* lexfile_name(int fnum) const = 0;
};

struct relgrp {
  std::vector<int16_t> senses;  // a flag per sense position (1 = member)
};

// The owner of one synset record read by the library: freed with free_synset
// (its ptrlist chain too) when it goes. The one owner type of the library.
struct SynsetFree {
  void operator()(SynsetPtr p) const;
};
using SynsetOwner = std::unique_ptr<Synset, SynsetFree>;

// Grouping by similarity (group.cpp).
struct GroupState {
  std::vector<relgrp> rellist;
  int nsenses = 0;
  bool stopped = false;
  std::unordered_map<uint32_t, std::unordered_map<uint32_t, int>> ancestry;
  std::vector<SynsetOwner> sense_synsets;
  std::vector<char> sense_read;
};

// Reduction to base forms (morph.cpp). Texts handed out point into these.
struct MorphState {
  std::string str;        // normalised copy of the string being reduced
  std::string searchstr;  // result of the word-by-word reduction
  std::string line;       // exception line last found
  std::string copy;       // result of wordbase
  std::string retval;     // result of morphword
  std::string prepval;    // result of morphprep
  int16_t svcnt = 0;
  int16_t svprep = 0;
  size_t beglp = std::string::npos;
  size_t endlp = std::string::npos;
  // The exception line last looked up during the running reduction.
  bool exc_cached = false;
  bool exc_cached_found = false;
  int exc_cached_pos = 0;
  std::string exc_cached_key;
  std::string exc_cached_line;

  // Back to what a new context holds, the texts' room kept.
  void reset() {
    for (std::string* s :
         {&str, &searchstr, &line, &copy, &retval, &prepval, &exc_cached_key, &exc_cached_line})
      s->clear();
    svcnt = 0;
    svprep = 0;
    beglp = endlp = std::string::npos;
    exc_cached = false;
    exc_cached_found = false;
    exc_cached_pos = 0;
  }
};

// The fields of the index line read last (read_index_line): views into the
// context's line buffer, and the numbers read from it.
struct IndexLineRead {
  std::string_view wd;
  std::string_view pos;
  int16_t sense_cnt = 0;
  std::vector<int16_t> ptruse;   // pointer types listed, unknown symbols left out
  std::vector<int32_t> offsets;  // synset offsets; [0] is sense 1
};

// What the synset parser reads from one data line before it makes the record
// (synset.cpp): the fields of the line as views, and the values read.
struct SynsetRead {
  struct Word {
    std::string_view text;
    int16_t lexid;
  };
  struct Pointer {
    int16_t type;
    int32_t offset;
    int16_t pos, from, to;
  };
  struct Frame {
    int16_t id, to;
  };
  std::vector<Word> words;
  std::vector<Pointer> pointers;
  std::vector<Frame> frames;
};

// What a context does where its callers differ. Without hooks (a session's
// context) a search stops on its stop flag, writes its messages into `err`,
// throws on a failed allocation and hands its report over whole; a caller
// with other needs supplies its own.
class CallHooks {
 public:
  virtual ~CallHooks() = default;
  // True once the search is to be abandoned.
  virtual bool aborted() const = 0;
  virtual void clear_abort() const = 0;
  // Asks whether to stop now; nonzero stops.
  virtual int poll_stop() const = 0;
  // Takes a message the search writes.
  virtual void error(std::string_view text) const = 0;
  // The result buffer keeps the room it has grown to from search to search.
  virtual bool keeps_buffer_room() const = 0;
  // A failed allocation throws to the caller (else it ends the process).
  virtual bool throwing_asserts() const = 0;
};

class Ctx {
 public:
  // A context reading `source`, behaving as `hooks` say (a session's context
  // when null); `hooks` outlives the context.
  explicit Ctx(const Source& source, const CallHooks* hooks = nullptr);
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;

  const Source& src;

  // What the option flags say.
  int glosses = 1;
  bool file_names = false;
  bool lexical_ids = false;
  bool also_see = true;
  bool frames = false;
  const std::atomic<bool>* stop = nullptr;

  // Counters.
  int16_t sense_count = 0;      // SenseCount
  int16_t out_sense_count = 0;  // OutSenseCount

  // The driver: sense being processed, its header written, the result buffer.
  int16_t sense = 0;
  int16_t prflag = 0;
  std::string report;
  int32_t bufsize = LX_SEARCHBUF_INIT;
  int16_t overflag = 0;  // an append was refused; later appends are dropped
  bool overflowed = false;
  bool ended_aborted = false;

  // Synset printing.
  int16_t prsense = 0;
  int16_t adj_marker = 0;

  GroupState group;
  MorphState morph;

  // Parse buffers.
  std::string line_scratch;
  std::string parse_line;
  std::string word_scratch;
  std::string synset_line;  // the line printsynset is writing
  // Room for `count` fields of a line, which split_fields writes before they
  // are read: not cleared, and on the heap only for a line of unusual length.
  std::string_view* field_room(std::size_t count) {
    if (count <= kInlineFields) return inline_fields_;
    if (spilled_fields_.size() < count) spilled_fields_.resize(count);
    return spilled_fields_.data();
  }
  IndexLineRead index_entry;
  SynsetRead synset_read;

  // What the search wrote to the error stream (a session's context only).
  std::string err;

  // The result buffer keeps the room it has grown to.
  bool keeps_buffer_room() const { return hooks_ != nullptr && hooks_->keeps_buffer_room(); }
  // True once the search is to be abandoned (the hooks say so, or the stop flag).
  bool aborted();
  void clear_abort();
  // Asks whether to stop now (the hooks, or the stop flag).
  int poll_stop();
  // The report has overflowed or the search is abandoned: walks end at once.
  bool halted() { return overflag != 0 || aborted(); }
  // Writes a message (into `err`, unless the hooks take it).
  void error(std::string_view text);

 private:
  const CallHooks* hooks_;
  bool aborted_ = false;
  union {
    std::string_view inline_fields_[kInlineFields];
  };
  std::vector<std::string_view> spilled_fields_;
  // A failed allocation throws to the caller, unless the hooks say otherwise.
  std::optional<ThrowingAsserts> throwing_;
};

// The classic interface's context, reading the database its start-up opened
// (set_classic_source), with the option flags and counters copied from the
// globals on entry and the counters copied back on exit. Calls nest.
// Makes the classic context read `db` (null: no database is open), as far
// as the program keeps the global streams of its files open.
void set_classic_source(const Source* db);

class ClassicCall {
 public:
  ClassicCall();
  ~ClassicCall();
  ClassicCall(const ClassicCall&) = delete;
  ClassicCall& operator=(const ClassicCall&) = delete;
  Ctx& ctx() { return ctx_; }

 private:
  Ctx& ctx_;
};

}  // namespace lexora::detail

#endif  // LEXORA_LIB_SEARCH_CONTEXT_H_
