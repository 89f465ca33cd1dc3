// The classic interface's context: the search code reading the open streams
// (datafps, indexfps, ...), with the option flags and counters of globals.h.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "lexora/binsearch.h"
#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "dbfile/dbfile.h"
#include "lxutil/startup_files.h"
#include "search/internal.h"
#include "search/search_state.h"

namespace lexora::detail {
namespace {

constexpr const char* kExceptionFiles[5] = {nullptr, "noun.exc", "verb.exc", "adj.exc", "adv.exc"};

struct FileCloser {
  void operator()(FILE* fp) const { std::fclose(fp); }
};

bool copy_found(const char* line, std::string& out) {
  if (line == nullptr) return false;
  out.assign(line);
  return true;
}

// Everything read from the streams: lines through the sorted-file search and
// stream positions, the exception lists, the cousin pairs (read on first use,
// dropped when the streams close).
class ClassicSource : public Source {
 public:
  bool index_line(int pos, std::string_view key, std::string& out) const override {
    key_.assign(key);
    return copy_found(bin_search(key_.c_str(), indexfps[pos]), out);
  }
  bool data_line(int pos, long offset, std::string& out) const override {
    FILE* fp = datafps[pos];
    if (std::fseek(fp, offset, SEEK_SET) != 0) return false;
    return read_data_line(fp, out);
  }
  bool exception_line(int pos, std::string_view key, std::string& out) const override {
    key_.assign(key);
    return copy_found(bin_search(key_.c_str(), exceptions_[pos].get()), out);
  }
  bool cousin_exception_line(std::string_view key, std::string& out) const override {
    key_.assign(key);
    return copy_found(bin_search(key_.c_str(), cousinexcfp), out);
  }
  bool has_index(int pos) const override { return indexfps[pos] != nullptr; }
  bool has_data(int pos) const override { return datafps[pos] != nullptr; }
  bool has_exceptions(int pos) const override { return exceptions_[pos] != nullptr; }
  bool has_cousin_exceptions() const override { return cousinexcfp != nullptr; }
  bool index_bytes(int, std::string_view&) const override { return false; }
  FILE* index_stream(int pos) const override { return indexfps[pos]; }
  const CousinTops& cousin_tops() const override {
    if (!tops_read_) read_tops();
    return tops_;
  }
  const char* lexfile_name(int fnum) const override { return lx_filename(fnum); }

  int16_t open_exceptions(std::string* messages) {
    int16_t result = 0;
    for (int pos = NOUN; pos <= ADV; ++pos) {
      FILE* fp = lx_open_db_stream(kExceptionFiles[pos], "Error in opening exception file(%s)\n\n",
                                   messages);
      if (fp == nullptr) result = -1;
      exceptions_[pos].reset(fp);
    }
    return result;
  }
  void close_exceptions() {
    for (auto& fp : exceptions_) fp.reset();
  }
  void forget_tables() {
    tops_.clear();
    tops_read_ = false;
  }

 private:
  // Lines that do not hold two offsets are skipped; the table has no fixed
  // size. Read within the size of a table file, a line at most a formatted
  // line: whatever the stream holds, memory and time stay bounded.
  void read_tops() const {
    tops_read_ = true;
    if (cousinfp == nullptr) return;
    std::rewind(cousinfp);
    LineReader reader(cousinfp, kMaxTableFileBytes);
    std::string line;
    bool cut = false;
    while (reader.next(line, LX_MAXSTR, &cut)) {
      if (cut) continue;
      if (auto pair = parse_cousin_pair(line)) tops_.push_back(*pair);
    }
  }

  std::unique_ptr<FILE, FileCloser> exceptions_[5];
  mutable CousinTops tops_;
  mutable bool tops_read_ = false;
  mutable std::string key_;
};

ClassicSource& classic_source() {
  static ClassicSource source;
  return source;
}

struct ClassicState {
  Ctx ctx{classic_source(), true};
  int depth = 0;
};

ClassicState& classic_state() {
  static ClassicState state;
  return state;
}

bool lxdebug_set() {
  const char* v = std::getenv("LXDEBUG");
  return v != nullptr && *v != '\0';
}

}  // namespace

std::optional<std::pair<uint32_t, uint32_t>> parse_cousin_pair(const std::string& line) {
  long long a = 0, b = 0;
  if (std::sscanf(line.c_str(), "%lld %lld", &a, &b) == 2 && a >= 0 && b >= 0 &&
      a <= UINT32_MAX && b <= UINT32_MAX)
    return std::make_pair(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
  return std::nullopt;
}

bool Ctx::aborted() {
  if (classic_) return abortsearch != 0;
  if (!aborted_ && stop != nullptr && stop->load(std::memory_order_relaxed)) aborted_ = true;
  return aborted_;
}

void Ctx::clear_abort() {
  if (classic_) abortsearch = 0;
  aborted_ = false;
}

int Ctx::poll_stop() {
  if (classic_) return stopsearch();
  return aborted() ? 1 : 0;
}

void Ctx::error(std::string_view text) {
  if (classic_) {
    std::fwrite(text.data(), 1, text.size(), stderr);
  } else {
    err.append(text);
  }
}

ClassicCall::ClassicCall() : ctx_(classic_state().ctx) {
  ClassicState& st = classic_state();
  if (st.depth++ > 0) return;
  ctx_.glosses = dflag;
  ctx_.file_names = fnflag != 0;
  ctx_.also_see = saflag != 0;
  ctx_.frames = frflag != 0;
  ctx_.lexical_ids = lxdebug_set();
  ctx_.sense_count = SenseCount;
  ctx_.out_sense_count = OutSenseCount;
}

ClassicCall::~ClassicCall() {
  ClassicState& st = classic_state();
  if (--st.depth > 0) return;
  SenseCount = ctx_.sense_count;
  OutSenseCount = ctx_.out_sense_count;
}

int16_t classic_open_exceptions(std::string* messages) {
  return classic_source().open_exceptions(messages);
}

void classic_close_exceptions() {
  classic_source().close_exceptions();
  MorphState& m = classic_state().ctx.morph;
  m.line.clear();
  m.beglp = m.endlp = std::string::npos;
}

void classic_forget_tables() { classic_source().forget_tables(); }

}  // namespace lexora::detail

lexora::detail::Ctx& lexora::search_state() { return lexora::detail::classic_state().ctx; }
