// Database sessions over the library's search code. Calls are serialised by
// one process-wide lock; for the length of a call the database streams are
// opened on the session's directory, and the classic interface gets its own
// streams back afterwards.
#include "lexora/database.h"

#include <cstdlib>
#include <mutex>

#include "lexora/lexora.h"
#include "lxutil/streams.h"
#include "search/search_state.h"
#include "session/database_impl.h"

namespace lexora {
namespace {

std::recursive_mutex& library_lock() {
  static std::recursive_mutex m;
  return m;
}

bool valid_pos(int pos) { return pos >= NOUN && pos <= ADV; }

// Holds the library for one call of a session: its streams open on the
// session's directory, the classic interface's flags saved and given back.
class SessionCall {
 public:
  explicit SessionCall(const Database::Impl& impl) : lock_(library_lock()) {
    if (detail::stream_owner() != &impl || !OpenDB) {
      std::string ignored;
      ok_ = detail::open_streams(&impl, impl.dir, &ignored) == 0;
    }
    saved_ = {SenseCount, OutSenseCount, fnflag, dflag, saflag, frflag, abortsearch};
  }
  ~SessionCall() {
    SenseCount = saved_.sense_count;
    OutSenseCount = saved_.out_sense_count;
    fnflag = saved_.fnflag;
    dflag = saved_.dflag;
    saflag = saved_.saflag;
    frflag = saved_.frflag;
    abortsearch = saved_.abortsearch;
    search_state().lexical_ids = -1;
    detail::restore_classic_streams();
  }
  SessionCall(const SessionCall&) = delete;
  SessionCall& operator=(const SessionCall&) = delete;
  bool ok() const { return ok_; }

 private:
  struct Saved {
    int16_t sense_count, out_sense_count, fnflag, dflag, saflag, frflag, abortsearch;
  };
  std::lock_guard<std::recursive_mutex> lock_;
  bool ok_ = true;
  Saved saved_{};
};

IndexEntry to_entry(const Index& idx, int pos) {
  IndexEntry e;
  e.lemma = idx.wd != nullptr ? idx.wd : "";
  e.pos = pos;
  e.pos_letter = idx.pos != nullptr ? idx.pos : "";
  e.sense_count = idx.sense_cnt;
  e.offsets.assign(idx.offset, idx.offset + idx.off_cnt);
  if (idx.ptruse != nullptr) e.pointer_types.assign(idx.ptruse, idx.ptruse + idx.ptruse_cnt);
  return e;
}

SynsetRecord to_record(const Synset& s, int pos) {
  SynsetRecord r;
  r.offset = s.hereiam;
  r.pos = pos;
  r.type = s.pos != nullptr ? s.pos : "";
  r.adj_class = s.sstype;
  r.lexfile = s.fnum;
  for (int i = 0; i < s.wcount; ++i)
    r.words.push_back({s.words[i] != nullptr ? s.words[i] : "", s.lxsense[i]});
  r.which_word = s.whichword;
  for (int i = 0; i < s.ptrcount; ++i)
    r.pointers.push_back({s.ptrtyp[i], s.ptroff[i], s.ppos[i], s.pfrm[i], s.pto[i]});
  for (int i = 0; i < s.fcount; ++i) r.frames.push_back({s.frmid[i], s.frmto[i]});
  if (s.defn != nullptr) r.gloss = s.defn;
  return r;
}

}  // namespace

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Database::~Database() {
  std::lock_guard<std::recursive_mutex> lock(library_lock());
  if (detail::stream_owner() == impl_.get()) closefps();
}

std::unique_ptr<Database> Database::Open(const std::string& dir, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->dir = dir;
  std::string messages;
  {
    std::lock_guard<std::recursive_mutex> lock(library_lock());
    int16_t r = detail::open_streams(impl.get(), dir, &messages);
    if (r != 0) {
      detail::restore_classic_streams();
      if (error != nullptr) *error = messages;
      return nullptr;
    }
    detail::restore_classic_streams();
  }
  for (int pos = NOUN; pos <= ADV; ++pos) {
    std::string reason;
    if (!impl->index[pos].open(dir + "/" + partnames[pos] + ".idx", &reason)) {
      if (error != nullptr) *error = "Error: can't open indexfile(" + dir + "/" + partnames[pos] + ".idx)\n";
      return nullptr;
    }
  }
  return std::unique_ptr<Database>(new Database(std::move(impl)));
}

std::string Database::DefaultDirectory() { return detail::default_database_directory(); }

const std::string& Database::directory() const { return impl_->dir; }

SearchResult Database::Search(std::string_view word, int pos, int search_type,
                              const SearchOptions& options) const {
  SearchResult result;
  SessionCall call(*impl_);
  if (!call.ok()) return result;
  dflag = static_cast<int16_t>(options.glosses);
  fnflag = options.file_names ? 1 : 0;
  saflag = options.also_see ? 1 : 0;
  frflag = options.frames ? 1 : 0;
  search_state().lexical_ids = options.lexical_ids ? 1 : 0;
  SenseCount = 0;
  std::string w(word);
  result.text = findtheinfo(w.c_str(), pos, search_type, options.sense);
  result.senses_written = OutSenseCount;
  result.sense_count = SenseCount;
  result.overflowed = search_state().overflowed;
  result.aborted = search_state().aborted;
  return result;
}

uint32_t Database::Available(std::string_view word, int pos) const {
  SessionCall call(*impl_);
  if (!call.ok()) return 0;
  std::string w(word);
  return is_defined(w.c_str(), pos);
}

std::vector<std::string> Database::BaseForms(std::string_view word, int pos) const {
  std::vector<std::string> forms;
  SessionCall call(*impl_);
  if (!call.ok()) return forms;
  std::string w(word);
  for (const char* base = morphstr(w.c_str(), pos); base != nullptr; base = morphstr(nullptr, pos))
    forms.emplace_back(base);
  return forms;
}

std::optional<IndexEntry> Database::Lookup(std::string_view lemma, int pos) const {
  if (!valid_pos(pos)) return std::nullopt;
  SessionCall call(*impl_);
  if (!call.ok()) return std::nullopt;
  std::string w(lemma);
  IndexPtr idx = index_lookup(w.c_str(), pos);
  if (idx == nullptr) return std::nullopt;
  IndexEntry e = to_entry(*idx, pos);
  free_index(idx);
  return e;
}

std::optional<SynsetRecord> Database::ReadSynset(int pos, int32_t offset) const {
  if (pos == SATELLITE) pos = ADJ;
  if (!valid_pos(pos) || offset < 0) return std::nullopt;
  SessionCall call(*impl_);
  if (!call.ok()) return std::nullopt;
  SynsetPtr s = read_synset(pos, offset, "");
  if (s == nullptr) return std::nullopt;
  SynsetRecord r = to_record(*s, pos);
  if (s->sstype == ADJ_CLASS_SATELLITE) {
    for (int i = 0; i < s->ptrcount; ++i) {
      if (s->ptrtyp[i] != PTR_SIMILAR) continue;
      SynsetPtr head = read_synset(s->ppos[i], s->ptroff[i], "");
      if (head != nullptr && head->wcount > 0) {
        r.head_word = head->words[0];
        r.head_sense = head->lxsense[0];
      }
      free_synset(head);
      break;
    }
  }
  free_synset(s);
  return r;
}

std::string_view Database::IndexFileBytes(int pos) const {
  if (!valid_pos(pos)) return {};
  return impl_->index[pos].bytes();
}

}  // namespace lexora
