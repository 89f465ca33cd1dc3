// The classic interface's context: the search code reading the files of the
// database the classic start-up opened, with the option flags and counters
// of globals.h.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "lexora/globals.h"
#include "lexora/search.h"
#include "search/internal.h"
#include "search/search_state.h"
#include "stop_hook.h"

namespace lexora::detail {
namespace {

const CousinTops kNoCousinTops = {};

// The files of the database the start-up opened (none before it), as far as
// the program keeps their streams open: a file whose global stream is null
// is a file that is not open. Every read goes to that database.
class DefaultSource final : public Source {
 public:
  void set(const Source* db) { db_ = db; }

  bool index_line(int pos, std::string_view key, std::string& scratch,
                  std::string_view& line) const override {
    return has_index(pos) && db_->index_line(pos, key, scratch, line);
  }
  bool data_line(int pos, long offset, std::string& out) const override {
    return has_data(pos) && db_->data_line(pos, offset, out);
  }
  bool exception_line(int pos, std::string_view key, std::string& out) const override {
    return has_exceptions(pos) && db_->exception_line(pos, key, out);
  }
  bool cousin_exception_line(std::string_view key, std::string& out) const override {
    return has_cousin_exceptions() && db_->cousin_exception_line(key, out);
  }
  void prefetch_data(int pos, long offset) const override {
    if (has_data(pos)) db_->prefetch_data(pos, offset);
  }
  void prefetch_index(int pos, std::string_view key) const override {
    if (db_ != nullptr && indexfps[pos] != nullptr) db_->prefetch_index(pos, key);
  }
  bool has_index(int pos) const override {
    return db_ != nullptr && indexfps[pos] != nullptr && db_->has_index(pos);
  }
  bool has_data(int pos) const override {
    return db_ != nullptr && datafps[pos] != nullptr && db_->has_data(pos);
  }
  // The exception lists belong to the morphology, not to the streams.
  bool has_exceptions(int pos) const override { return db_ != nullptr && db_->has_exceptions(pos); }
  bool has_cousin_exceptions() const override {
    return db_ != nullptr && cousinexcfp != nullptr && db_->has_cousin_exceptions();
  }
  bool index_bytes(int pos, std::string_view& bytes) const override {
    return has_index(pos) && db_->index_bytes(pos, bytes);
  }
  const CousinTops& cousin_tops() const override {
    return db_ != nullptr && cousinfp != nullptr ? db_->cousin_tops() : kNoCousinTops;
  }
  // The names start-up copied into lx_filenames.
  const char* lexfile_name(int fnum) const override {
    if (lx_filenames == nullptr || fnum < 0 || fnum >= lx_filename_count) return "";
    return lx_filenames[fnum];
  }

 private:
  const Source* db_ = nullptr;
};

// The classic interface's ways: stops come from the program's stopsearch()
// and abortsearch, messages go to the error stream, a failed allocation ends
// the process, and the result buffer keeps its room.
class ClassicHooks final : public CallHooks {
 public:
  bool aborted() const override { return abortsearch != 0; }
  void clear_abort() const override { abortsearch = 0; }
  int poll_stop() const override { return program_stopsearch(); }
  void error(std::string_view text) const override {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  bool keeps_buffer_room() const override { return true; }
  bool throwing_asserts() const override { return false; }
};

const ClassicHooks kClassicHooks;

struct ClassicState {
  DefaultSource source;
  Ctx ctx{source, &kClassicHooks};
  int depth = 0;
  bool reopened = false;  // the database changed since the context last read
};

ClassicState& classic_state() {
  static ClassicState state;
  return state;
}

}  // namespace

Ctx::Ctx(const Source& source, const CallHooks* hooks) : src(source), hooks_(hooks) {
  if (hooks == nullptr || hooks->throwing_asserts()) throwing_.emplace();
  // Room for the lines of a typical search, made once.
  parse_line.reserve(512);
  synset_line.reserve(256);
}

bool Ctx::aborted() {
  if (hooks_ != nullptr) return hooks_->aborted();
  if (!aborted_ && stop != nullptr && stop->load(std::memory_order_relaxed)) aborted_ = true;
  return aborted_;
}

void Ctx::clear_abort() {
  if (hooks_ != nullptr) hooks_->clear_abort();
  aborted_ = false;
}

int Ctx::poll_stop() {
  if (hooks_ != nullptr) return hooks_->poll_stop();
  return aborted() ? 1 : 0;
}

void Ctx::error(std::string_view text) {
  if (hooks_ != nullptr) {
    hooks_->error(text);
  } else {
    err.append(text);
  }
}

ClassicCall::ClassicCall() : ctx_(classic_state().ctx) {
  ClassicState& st = classic_state();
  if (st.depth++ > 0) return;
  if (st.reopened) {
    // A base-form cursor into the old exception lists ends.
    st.reopened = false;
    MorphState& m = ctx_.morph;
    m.line.clear();
    m.beglp = m.endlp = std::string::npos;
    m.exc_cached = false;
  }
  apply_options(ctx_, ClassicSearchOptions());
  ctx_.sense_count = SenseCount;
  ctx_.out_sense_count = OutSenseCount;
}

void set_classic_source(const Source* db) {
  ClassicState& st = classic_state();
  st.source.set(db);
  st.reopened = true;
}

ClassicCall::~ClassicCall() {
  ClassicState& st = classic_state();
  if (--st.depth > 0) return;
  SenseCount = ctx_.sense_count;
  OutSenseCount = ctx_.out_sense_count;
}

}  // namespace lexora::detail

lexora::detail::Ctx& lexora::search_state() { return lexora::detail::classic_state().ctx; }
