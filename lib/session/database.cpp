// Database sessions: every call runs the search code on a context of its own
// over the session's mapped files, so calls on one session run at once from
// any number of threads, and sessions on different directories side by side.
#include "lexora/database.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "lexora/globals.h"
#include "lexora/lxhelp.h"
#include "lexora/search.h"
#include "lxutil/defaultdir.h"
#include "search/fields.h"
#include "search/internal.h"
#include "session/access.h"
#include "session/database_impl.h"

namespace lexora {

// Opens database directories as sessions and answers searches, base forms, index lookups and
// synset reads on them. Search, Available, BaseForms and ReadSynset each build a fresh context
// over the session's source, while CommandSearches keeps one context for all its calls. Both ways
// share search_on and base_forms_on, which first put the context back to its starting state
// through start_search. Results are copied or moved into values of their own, except directory and
// IndexFileBytes, which refer to data of the session.
const char* Release() { return lxrelease; }
const char* Notice() { return lxnotice; }
static_assert(kMaxSearchText == format::kTextMax);

const char* SearchHelp(int pos, int entry) {
  // The part of speech is tested before it indexes lxhelp_counts, and the entry before it indexes
  // helptext.
  if (pos < NOUN || pos > ADV || entry < 0 || entry >= lxhelp_counts[pos]) return nullptr;
  return helptext[pos][entry];
}
namespace {

using detail::Ctx;

bool valid_pos(int pos) { return pos >= NOUN && pos <= ADV; }

// Room a search's report starts with: most reports fit, so it is not grown
// step by step.
constexpr size_t kReportStart = 2048;

// Copies everything, so the record outlives the synset; null texts become empty strings. The
// lexicographer file's name and the head fields are left for ReadSynset to fill.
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

// The parse of an index line into an IndexEntry.
struct EntryInto {
  // Held by reference: the entry must outlive the parse that fills it.
  IndexEntry& e;
  // The views are copied because Lookup parses from a buffer that ends with its call.
  void start(std::string_view wd, std::string_view pos) {
    e.lemma.assign(wd);
    e.pos_letter.assign(pos);
  }
  void sense_count(int16_t n) { e.sense_count = n; }
  // Sets capacity only; the elements are appended one by one below.
  void reserve(size_t pointers, size_t offsets) {
    e.pointer_types.reserve(pointers);
    e.offsets.reserve(offsets);
  }
  void pointer(int16_t type) { e.pointer_types.push_back(type); }
  void offset(int32_t off) { e.offsets.push_back(off); }
};

}  // namespace

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, as unique_ptr needs in order to delete it.
Database::~Database() = default;

std::unique_ptr<Database> Database::Open(const std::string& dir, std::string* error,
                                         Mapping mapping) {
  auto impl = std::make_unique<Impl>();
  impl->dir = dir;
  std::string messages;
  bool opened = impl->source.open(dir, mapping == Mapping::kAtOpen, &messages);
  // Messages are handed over on success too, so a non-empty text does not by itself mean failure;
  // the null result does.
  if (error != nullptr) *error = messages;
  if (!opened) return nullptr;
  return std::unique_ptr<Database>(new Database(std::move(impl)));
}

std::unique_ptr<Database> detail::DatabaseAccess::open_partial(const std::string& dir,
                                                               std::string* messages, bool* opened,
                                                               bool* required_opened) {
  auto impl = std::make_unique<Database::Impl>();
  impl->dir = dir;
  *opened = impl->source.open(dir, false, messages, required_opened);
  // Returned even when *opened is false, unlike Open, so the caller has to look at the flags.
  return std::unique_ptr<Database>(new Database(std::move(impl)));
}

std::string Database::DefaultDirectory() { return detail::default_database_directory(); }

// The reference is good only while the session lives.
const std::string& Database::directory() const { return impl_->dir; }

namespace detail {
namespace {

// Every counter, flag and buffer of `c` as a context of its own starts with
// them, and the options of the search.
void start_search(Ctx& c, const SearchOptions& options) {
  // CommandSearches reuses its context, so a value left standing would leak into the next search:
  // with overflag and prflag still set, for instance, the pointer traces would return at once.
  detail::apply_options(c, options);
  c.sense_count = 0;
  c.out_sense_count = 0;
  c.sense = 0;
  c.prflag = 0;
  c.bufsize = LX_SEARCHBUF_INIT;
  c.overflag = 0;
  c.overflowed = false;
  c.ended_aborted = false;
  c.prsense = 0;
  c.adj_marker = 0;
  // Without this, an earlier stop would also end the new search.
  c.clear_abort();
  c.err.clear();
}

SearchResult search_on(Ctx& c, std::string_view word, int pos, int search_type,
                       const SearchOptions& options) {
  start_search(c, options);
  // Needed for each search, since the report's storage is moved into the result below.
  c.report.reserve(kReportStart);
  // A view need not end in a null character, but the search takes a C string.
  std::string w(word);
  detail::findtheinfo(c, w.c_str(), pos, search_type, options.sense);
  SearchResult result;
  // Cuts the report at its first null character, so that the size of result.text agrees with its
  // length as a C string.
  c.report.resize(std::strlen(c.report.c_str()));
  result.text = std::move(c.report);
  // A moved-from string has unspecified content; the assignment makes it surely empty for the next
  // search on this context.
  c.report = std::string();
  result.senses_written = c.out_sense_count;
  result.sense_count = c.sense_count;
  result.overflowed = c.overflowed;
  result.aborted = c.ended_aborted;
  result.err = std::move(c.err);
  c.err.clear();
  return result;
}

std::vector<std::string> base_forms_on(Ctx& c, std::string_view word, int pos) {
  start_search(c, SearchOptions{});
  // start_search does not touch the morphology state, so it is reset here; otherwise forms pending
  // from an earlier word could carry over.
  c.morph.reset();
  std::vector<std::string> forms;
  std::string w(word);
  // The first call passes the word and later ones null to continue with it. Each form is copied
  // into the vector before the next call.
  for (const char* base = detail::morphstr(c, w.c_str(), pos); base != nullptr;
       base = detail::morphstr(c, nullptr, pos))
    forms.emplace_back(base);
  c.err.clear();  // BaseForms reports nothing
  return forms;
}

}  // namespace

// Calls on one object share its context and must not overlap, unlike calls on the Database itself.
CommandSearches::CommandSearches(const Database& db)
    : c_(detail::DatabaseAccess::impl(db).source) {}

SearchResult CommandSearches::Search(std::string_view word, int pos, int search_type,
                                     const SearchOptions& options) {
  return search_on(c_, word, pos, search_type, options);
}

std::vector<std::string> CommandSearches::BaseForms(std::string_view word, int pos) {
  return base_forms_on(c_, word, pos);
}

}  // namespace detail

SearchResult Database::Search(std::string_view word, int pos, int search_type,
                              const SearchOptions& options) const {
  Ctx c(impl_->source);
  return detail::search_on(c, word, pos, search_type, options);
}

// Runs on a context just as constructed, without start_search, and drops any messages with it.
uint32_t Database::Available(std::string_view word, int pos) const {
  Ctx c(impl_->source);
  std::string w(word);
  return detail::is_defined(c, w.c_str(), pos);
}

std::vector<std::string> Database::BaseForms(std::string_view word, int pos) const {
  Ctx c(impl_->source);
  return detail::base_forms_on(c, word, pos);
}

// Works on the source directly, without a context. Nullopt covers a bad part of speech, an absent
// index file, an empty lemma, a lemma not found and a line that does not parse.
std::optional<IndexEntry> Database::Lookup(std::string_view lemma, int pos) const {
  if (!valid_pos(pos) || !impl_->source.has_index(pos)) return std::nullopt;
  lemma = lemma.substr(0, lemma.find('\0'));  // as the C string of the classic lookup
  if (lemma.empty()) return std::nullopt;
  char buf[LX_INDEX_LINE];
  std::string_view line;
  if (!impl_->source.index_line_copy(pos, lemma, buf, line)) return std::nullopt;
  IndexEntry e;
  e.pos = pos;
  EntryInto into{e};
  // A failed parse may leave e half filled, so it is dropped.
  if (!parse_index_text(line, into)) return std::nullopt;
  return e;
}

std::optional<SynsetRecord> Database::ReadSynset(int pos, int32_t offset) const {
  // Satellites are stored with the adjectives. The record's pos is then ADJ, while type and
  // adj_class still tell a satellite apart.
  if (pos == SATELLITE) pos = ADJ;
  if (!valid_pos(pos) || offset < 0) return std::nullopt;
  Ctx c(impl_->source);
  detail::SynsetOwner s(detail::read_synset(c, pos, offset, ""));
  if (!s) return std::nullopt;
  SynsetRecord r = to_record(*s, pos);
  const char* lexfile = impl_->source.lexfile_name(s->fnum);
  r.lexfile_name = lexfile != nullptr ? lexfile : "";
  if (s->sstype == ADJ_CLASS_SATELLITE) {
    for (int i = 0; i < s->ptrcount; ++i) {
      if (s->ptrtyp[i] != PTR_SIMILAR) continue;
      // Read through the same context while `s` is still held; the head's word is copied into the
      // record before `head` is released.
      detail::SynsetOwner head(detail::read_synset(c, s->ppos[i], s->ptroff[i], ""));
      if (head && head->wcount > 0) {
        r.head_word = head->words[0];
        r.head_sense = head->lxsense[0];
      }
      // Only the first similar pointer names the head. If it cannot be read, the head fields keep
      // their defaults and the record is still returned.
      break;
    }
  }
  return r;
}

// A view of the mapping, not a copy. Complete reads it under guarded_read, and other users need
// the same care.
std::string_view Database::IndexFileBytes(int pos) const {
  if (!valid_pos(pos)) return {};
  return impl_->source.index_file(pos);
}

}  // namespace lexora
