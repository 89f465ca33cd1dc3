// The classic interface's context: the search code reading the open streams
// (datafps, indexfps, ...), with the option flags and counters of globals.h.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "lexora/binsearch.h"
#include "lexora/database.h"
#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "dbfile/dbfile.h"
#include "lxutil/startup_files.h"
#include "search/internal.h"
#include "search/search_state.h"
#include "stop_hook.h"

namespace lexora::detail {
namespace {

bool copy_found(const char* line, std::string& out) {
  if (line == nullptr) return false;
  out.assign(line);
  return true;
}

// Everything read from the start-up's streams: lines through the sorted-file
// search and stream positions; the exception lists and cousin pairs are the
// start-up's too.
class ClassicSource : public Source {
 public:
  bool index_line(int pos, std::string_view key, std::string&,
                  std::string_view& line) const override {
    key_.assign(key);
    const char* found = bin_search(key_.c_str(), indexfps[pos]);
    if (found == nullptr) return false;
    line = found;  // the search's own buffer, kept until its next search
    return true;
  }
  bool data_line(int pos, long offset, std::string& out) const override {
    FILE* fp = datafps[pos];
    if (std::fseek(fp, offset, SEEK_SET) != 0) return false;
    return read_data_line(fp, out);
  }
  bool exception_line(int pos, std::string_view key, std::string& out) const override {
    key_.assign(key);
    return copy_found(bin_search(key_.c_str(), lx_exception_stream(pos)), out);
  }
  bool cousin_exception_line(std::string_view key, std::string& out) const override {
    key_.assign(key);
    return copy_found(bin_search(key_.c_str(), cousinexcfp), out);
  }
  bool has_index(int pos) const override { return indexfps[pos] != nullptr; }
  bool has_data(int pos) const override { return datafps[pos] != nullptr; }
  bool has_exceptions(int pos) const override { return lx_exception_stream(pos) != nullptr; }
  bool has_cousin_exceptions() const override { return cousinexcfp != nullptr; }
  bool index_bytes(int, std::string_view&) const override { return false; }
  FILE* index_stream(int pos) const override { return indexfps[pos]; }
  const CousinTops& cousin_tops() const override { return lx_cousin_tops(); }
  const char* lexfile_name(int fnum) const override { return lx_filename(fnum); }

 private:
  mutable std::string key_;
};

ClassicSource& classic_source() {
  static ClassicSource source;
  return source;
}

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
  Ctx ctx{classic_source(), &kClassicHooks};
  int depth = 0;
  unsigned generation = 0;  // of the start-up's streams the context last read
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
  if (st.generation != lx_stream_generation()) {
    // Reopened streams: a base-form cursor into the old exception lists ends.
    st.generation = lx_stream_generation();
    MorphState& m = ctx_.morph;
    m.line.clear();
    m.beglp = m.endlp = std::string::npos;
    m.exc_cached = false;
  }
  apply_options(ctx_, ClassicSearchOptions());
  ctx_.sense_count = SenseCount;
  ctx_.out_sense_count = OutSenseCount;
}

ClassicCall::~ClassicCall() {
  ClassicState& st = classic_state();
  if (--st.depth > 0) return;
  SenseCount = ctx_.sense_count;
  OutSenseCount = ctx_.out_sense_count;
}

}  // namespace lexora::detail

lexora::detail::Ctx& lexora::search_state() { return lexora::detail::classic_state().ctx; }
