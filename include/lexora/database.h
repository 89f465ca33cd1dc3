// Database sessions: one open database directory, searched by any number of
// threads at once. Several sessions (different directories) may live side by
// side in one process. The classic interface (lxinit, findtheinfo, ...) is a
// facade over one default session.
#ifndef LEXORA_DATABASE_H_
#define LEXORA_DATABASE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/entry.h"

namespace lexora {

namespace detail {
struct DatabaseAccess;
}  // namespace detail

// The release of the database this library reads, "1.5".
const char* Release();
// The licence and copyright notice (what lx -l prints).
const char* Notice();
// The longest search string a search takes, in bytes.
inline constexpr std::size_t kMaxSearchText = 255;
// The explanation of the search at menu position `entry` of `pos` (1-4), or
// null when that part of speech has no such entry.
const char* SearchHelp(int pos, int entry);

// Asks searches to stop: hand it to Search (SearchOptions::StopOn) or RunLx,
// then call RequestStop from any thread; the search ends soon after, as
// stopped. One token may serve any number of searches.
class StopToken {
 public:
  void RequestStop() { flag_.store(true, std::memory_order_relaxed); }
  bool stop_requested() const { return flag_.load(std::memory_order_relaxed); }
  // The flag the search polls (what SearchOptions::stop and RunLx take).
  const std::atomic<bool>* flag() const { return &flag_; }

 private:
  std::atomic<bool> flag_{false};
};

struct MatchResult;     // lexora/match.h
class FoldedLemmaView;  // lexora/match.h

// The suggestion index file of a database directory (Database::WriteSuggestIndex).
extern const char* const kSuggestIndexFileName;

// The bytes of a cache line. A session and the tables its threads share are
// aligned to it, so that no other allocation lies on their lines: one
// thread's writes beside them would make every other thread's reads miss.
inline constexpr std::size_t kCacheLineBytes = 64;

// What the lx command writes and returns.
struct LxOutput {
  std::string out;  // standard output
  std::string err;  // error stream
  int status = 0;   // exit status as the shell sees it, 0-255
};

// What the option flags and the environment hold for the classic interface.
struct SearchOptions {
  int glosses = 1;                          // dflag
  bool file_names = false;                  // fnflag
  bool lexical_ids = false;                 // what LXDEBUG turns on
  bool also_see = true;                     // saflag
  bool frames = false;                      // frflag
  int sense = 0;                            // whichsense: 0 for all senses
  const std::atomic<bool>* stop = nullptr;  // set to abandon the search
  // Stops the search when `token` is asked to; the token must outlive it.
  void StopOn(const StopToken& token) { stop = token.flag(); }
  // The defaults, lexical ids shown when LXDEBUG is set and not empty.
  static SearchOptions FromEnvironment();
};

// The options the classic interface's flags (dflag, fnflag, saflag, frflag)
// and LXDEBUG give a search.
SearchOptions ClassicSearchOptions();
// Sets those flags from `options` (lexical_ids and sense are not flags).
void SetClassicSearchOptions(const SearchOptions& options);
// The classic interface's abandon flag (abortsearch): RaiseClassicStop sets it
// and returns it; ClassicStop reads it.
int RaiseClassicStop();
int ClassicStop();

// The report of one search and its counters.
struct SearchResult {
  std::string text;
  int senses_written = 0;   // OutSenseCount
  int sense_count = 0;      // SenseCount
  bool overflowed = false;  // the report passed its ceiling
  bool aborted = false;     // the search was stopped
  std::string err;          // what the search wrote to the error stream
};

// One index line as plain values.
struct IndexEntry {
  std::string lemma;               // lower case, underscores as written
  int pos = 0;                     // part of speech of the file (1-4)
  std::string pos_letter;          // the line's part-of-speech letter
  int sense_count = 0;             // polysemy count of the line
  std::vector<int32_t> offsets;    // synset offsets; [0] is sense 1
  std::vector<int> pointer_types;  // pointer type numbers listed on the line
};

// One word of a data line, as written.
struct SynsetWordRecord {
  std::string word;  // case kept, underscores, adjective marker attached
  int lexid = 0;
};

// One pointer of a data line.
struct SynsetPointerRecord {
  int type = 0;        // pointer type number (PTR_*)
  int32_t offset = 0;  // target synset offset
  int pos = 0;         // target part of speech (1-4)
  int source = 0;      // source word number, 0 for the whole synset
  int target = 0;      // target word number, 0 for the whole synset
};

// One verb frame of a data line.
struct SynsetFrameRecord {
  int frame = 0;  // frame number
  int word = 0;   // word number, 0 for every word
};

// One data line as plain values (the fields of Synset without the links).
struct SynsetRecord {
  int32_t offset = 0;
  int pos = 0;               // part of speech of the file read (1-4)
  std::string type;          // synset type letter: n v a s r
  int adj_class = 0;         // ADJ_CLASS_* or 0
  int lexfile = 0;           // lexicographer file number
  std::string lexfile_name;  // that file's name as the database lists it, "" if none
  std::vector<SynsetWordRecord> words;
  int which_word = 0;  // 1-based position of the looked-up word, 0 when none
  std::vector<SynsetPointerRecord> pointers;
  std::vector<SynsetFrameRecord> frames;
  std::optional<std::string> gloss;  // as written, with its parentheses
  std::string head_word;             // satellites: first word of the head synset
  int head_sense = 0;
};

class alignas(kCacheLineBytes) Database {
 public:
  // When a session maps its files. Every file is opened and checked at Open
  // either way, so Open fails, and reports, exactly alike.
  enum class Mapping {
    kAtOpen,       // all at Open: the session then holds no descriptor but its directory's
    kOnFirstRead,  // each when first read, for short runs that read few of them; a file
                   // not yet mapped keeps its descriptor open until then
  };

  // Opens a database directory. On failure returns null and sets *error to the
  // lines start-up writes (one per file that could not be opened); on success
  // sets it to what start-up writes about optional files it leaves out
  // (usually nothing).
  static std::unique_ptr<Database> Open(const std::string& dir, std::string* error,
                                        Mapping mapping = Mapping::kAtOpen);

  // The directory the lx command uses: LXSEARCHDIR when set, else the default.
  static std::string DefaultDirectory();

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The directory this session was opened on, as given.
  const std::string& directory() const;

  // The whole lx command; `args` are the arguments after the program name.
  LxOutput RunLx(const std::vector<std::string>& args,
                 const std::atomic<bool>* stop = nullptr) const;
  // The same, stopped when `stop` is asked to.
  LxOutput RunLx(const std::vector<std::string>& args, const StopToken& stop) const {
    return RunLx(args, stop.flag());
  }

  // What the lx command writes when it is given no arguments.
  static std::string LxUsage();

  // findtheinfo for one word and part of speech.
  SearchResult Search(std::string_view word, int pos, int search_type,
                      const SearchOptions& options = {}) const;

  // is_defined: the searches the word has in `pos`.
  uint32_t Available(std::string_view word, int pos) const;

  // Every base form morphstr yields for `word` in `pos`, in order.
  std::vector<std::string> BaseForms(std::string_view word, int pos) const;

  // Exact lemma (as index_lookup takes it), or nothing.
  std::optional<IndexEntry> Lookup(std::string_view lemma, int pos) const;

  // The data line at `offset` of part of speech `pos`, or nothing.
  std::optional<SynsetRecord> ReadSynset(int pos, int32_t offset) const;

  // --- for people and scripts (entry.h) ---------------------------------------

  // Every entry the word reaches, noun, verb, adj, adv (or only `pos` when
  // given, 1-4): the word as typed, then its base forms, each lemma once.
  std::vector<Entry> Describe(std::string_view word, int pos = 0) const;

  // The synset at `offset` of `pos` in the readable form, or nothing.
  std::optional<SynsetInfo> SynsetAt(int pos, int32_t offset) const;

  // Lemmas near `word` in edit distance, best first (see entry.h).
  std::vector<Suggestion> Suggest(std::string_view word, std::size_t limit = 10) const;

  // Writes the suggestion index file (kSuggestIndexFileName) into this
  // session's directory, made from its index files as the session reads
  // them; false with *error set when it cannot be written. The file is optional: Suggest
  // maps it when it is whole and its index files are unchanged, and otherwise
  // builds the same table in memory on first use.
  bool WriteSuggestIndex(std::string* error) const;

  // Lemmas beginning with `prefix`, bytewise order, across parts of speech.
  std::vector<std::string> Complete(std::string_view prefix, std::size_t limit = 10) const;

  // For each entry Describe(word, pos) reaches, each sense with the synsets
  // relation `ptr_type` (1-18) leads to, followed `depth` levels deep
  // (1..kMaxRelationDepth; a synset already on the path is not followed again).
  std::vector<RelationEntry> Relations(std::string_view word, int pos, int ptr_type,
                                       int depth = 1) const;

  // The lemmas `query` matches under strategy `strategy` (lexora/match.h),
  // the first `limit` of them in index order. A walk of every lemma ends
  // early (with what it found so far) once `stop` is set.
  MatchResult Match(std::string_view strategy, std::string_view query, std::size_t limit,
                    const std::atomic<bool>* stop = nullptr) const;

  // Every lemma of the four index files once, by folded form (lexora/match.h);
  // built on first use, shared by all threads, valid while this session lives.
  FoldedLemmaView FoldedLemmas() const;

  struct Impl;

 private:
  friend struct detail::DatabaseAccess;  // the library's own modules, tests and benchmarks
  const Impl& impl() const { return *impl_; }
  // The mapped bytes of index file `pos` (1-4); see DatabaseAccess.
  std::string_view IndexFileBytes(int pos) const;

  explicit Database(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;

  // The lemma table of Suggest, mapped or built on first use and shared by all threads.
 public:
  struct SuggestIndex;

 private:
  struct SuggestIndexDeleter {
    void operator()(SuggestIndex* index) const;
  };
  const SuggestIndex& suggest_index() const;
  mutable std::once_flag suggest_once_;
  mutable std::unique_ptr<SuggestIndex, SuggestIndexDeleter> suggest_index_;
};

}  // namespace lexora

#endif  // LEXORA_DATABASE_H_
