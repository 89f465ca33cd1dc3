// The search driver: findtheinfo with its result buffer, the availability test
// is_defined, in_lx, and the appending routines every report line goes through.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lexora/binsearch.h"
#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "search/search_state.h"

namespace lexora {

SearchState& search_state() {
  static SearchState state;
  return state;
}

void write_sense_header(SynsetPtr synptr) {
  SearchState& st = search_state();
  if (st.prflag != 0) return;
  printsense(synptr, st.sense + 1);
  printsynset("", synptr, "\n", 1, 0, 1);
  st.prflag = 1;
}

char* report_buffer() { return search_state().report.data(); }

}  // namespace lexora

namespace {

using lexora::search_state;
using lexora::SearchState;

constexpr int kPlaceholder = 73;    // blanks reserved for the count header
constexpr int kGrowth = 8192;       // extra room added by every growth
constexpr size_t kLine = LX_MAXSTR;  // a formatted line holds at most 255 characters

const char kTooLarge[] = "Search too large.  Narrow search and try again\n";
const char kAborted[] = "Search Aborted...";

// Ensures a text of `total` characters (plus its terminator) fits the buffer,
// growing it by the shortfall plus 8192 bytes when needed. False when that
// would pass the ceiling: the caller must then drop its text.
bool make_room(SearchState& st, size_t total) {
  if (total < static_cast<size_t>(st.bufsize)) return true;
  size_t newsize = total + kGrowth;
  if (newsize > static_cast<size_t>(LX_SEARCHBUF_MAX)) return false;
  st.bufsize = static_cast<int32_t>(newsize);
  st.report.reserve(newsize);
  return true;
}

void reset_buffer(SearchState& st) {
  if (st.report.capacity() < static_cast<size_t>(st.bufsize)) st.report.reserve(st.bufsize);
  st.report.clear();
}

// Replaces the whole report by a fixed message (these fit the first 8192 bytes).
void set_report(SearchState& st, const char* text) { st.report.assign(text); }

// A formatted line is cut to 255 characters, keeping a final newline when the
// line had one, so an overlong line never runs into the next.
std::string cut_line(std::string line) {
  if (line.size() <= kLine) return line;
  bool newline = line.back() == '\n';
  line.resize(kLine);
  if (newline) line.back() = '\n';
  return line;
}

// The count header written over the placeholder at the head of the report.
// A header longer than the placeholder takes the place of the whole line
// (the line grows); nothing after the line is overwritten.
void write_count_header(SearchState& st, const char* wd, int off_cnt) {
  char num[64];
  std::string header;
  if (OutSenseCount == off_cnt && OutSenseCount == 1) {
    header = "1 sense of ";
  } else if (OutSenseCount == off_cnt) {
    std::snprintf(num, sizeof num, "%d senses of ", OutSenseCount);
    header = num;
  } else {
    std::snprintf(num, sizeof num, "%d of %d senses of ", OutSenseCount, off_cnt);
    header = num;
  }
  header += wd;
  if (header.size() > kLine) header.resize(kLine);
  if (st.report.size() < static_cast<size_t>(kPlaceholder)) return;  // no placeholder
  if (header.size() <= static_cast<size_t>(kPlaceholder)) {
    st.report.replace(0, header.size(), header);
    return;
  }
  size_t grown = st.report.size() + header.size() - kPlaceholder;
  if (!make_room(st, grown)) {
    st.overflag = 1;
    return;
  }
  st.report.replace(0, kPlaceholder, header);
}

// The handler of one sense for the pointer searches.
void search_sense(SynsetPtr cursyn, int ptrtyp, int dbase, int depth) {
  SearchState& st = search_state();
  switch (ptrtyp) {
    case PTR_ANTONYM:
      if (dbase == ADJ)
        traceadjant(cursyn);
      else
        traceptrs(cursyn, PTR_ANTONYM, dbase, depth);
      break;
    case PTR_HYPERNYM:
    case PTR_SIMILAR:
    case SEARCH_SYNONYMS: {
      // Every sense is written, so every sense counts.
      printsense(cursyn, st.sense + 1);
      int antflag = getsstype(cursyn->pos) == SATELLITE ? 0 : 1;
      printsynset("", cursyn, "\n", 1, 0, antflag);
      st.prflag = 1;
      traceptrs(cursyn, ptrtyp, dbase, depth);
      if (dbase == ADJ) {
        traceptrs(cursyn, PTR_PERTAINS, dbase, depth);
        traceptrs(cursyn, PTR_PARTICIPLE, dbase, depth);
      } else if (dbase == ADV) {
        traceptrs(cursyn, PTR_PERTAINS, dbase, depth);
      }
      if (saflag) printseealso(cursyn, dbase);
      if (frflag) printframe(cursyn, 0);
      break;
    }
    case PTR_ALL_MERONYMS:
      traceptrs(cursyn, PTR_HAS_MEMBER, dbase, depth);
      traceptrs(cursyn, PTR_HAS_SUBSTANCE, dbase, depth);
      traceptrs(cursyn, PTR_HAS_PART, dbase, depth);
      break;
    case PTR_ALL_HOLONYMS:
      traceptrs(cursyn, PTR_MEMBER_OF, dbase, depth);
      traceptrs(cursyn, PTR_SUBSTANCE_OF, dbase, depth);
      traceptrs(cursyn, PTR_PART_OF, dbase, depth);
      break;
    case PTR_SEE_ALSO:
      printseealso(cursyn, dbase);
      break;
    case SEARCH_FRAMES:
      printframe(cursyn, 1);
      break;
    case SEARCH_COORDINATES:
      tracecoords(cursyn, PTR_HYPONYM, dbase, depth);
      break;
    case SEARCH_TREE_MERONYMS:
    case SEARCH_TREE_HOLONYMS:
      partsall(cursyn, ptrtyp);
      break;
    default:
      traceptrs(cursyn, ptrtyp, dbase, depth);
      break;
  }
}

bool valid_pos(int dbase) { return dbase >= NOUN && dbase <= ADV; }

}  // namespace

char* findtheinfo(const char* searchstr, int dbase, int ptrtyp, int whichsense) {
  SearchState& st = search_state();
  reset_buffer(st);
  st.overflag = 0;
  st.overflowed = false;
  st.aborted = false;
  abortsearch = 0;
  OutSenseCount = 0;

  int depth = 0;
  if (ptrtyp < 0) {
    ptrtyp = -ptrtyp;
    depth = 1;
  }
  if (searchstr == nullptr) return st.report.data();

  IndexPtr idx = nullptr;
  if (ptrtyp == SEARCH_SENTENCES) {
    std::string text = "Sentences that contain ";
    text += searchstr;
    text += " will be displayed in the Tellarin window.";
    printbuffer(text.c_str());
  } else if (!valid_pos(dbase)) {
    return st.report.data();
  } else if (ptrtyp == SEARCH_FAMILIARITY) {
    idx = getindex(searchstr, dbase);
    if (idx == nullptr) return st.report.data();
    SenseCount = idx->off_cnt;
    freq_word(idx);
  } else if (ptrtyp == SEARCH_GREP) {
    lxgrep(searchstr, dbase);
  } else if (ptrtyp == SEARCH_GROUPED) {
    idx = getindex(searchstr, dbase);
    if (idx == nullptr) return st.report.data();
    relatives(idx, dbase);
  } else {
    idx = getindex(searchstr, dbase);
    if (idx == nullptr) return st.report.data();
    SenseCount = idx->off_cnt;
    if (whichsense == 0) printbuffer((std::string(kPlaceholder, ' ') + "\n").c_str());

    for (int s = 0; s < idx->off_cnt; ++s) {
      st.sense = static_cast<int16_t>(s);
      if (whichsense == 0 || whichsense == s + 1) {
        st.prflag = 0;
        SynsetPtr cursyn = read_synset(dbase, idx->offset[s], idx->wd);
        if (cursyn != nullptr) {  // an unreadable sense is left out
          search_sense(cursyn, ptrtyp, dbase, depth);
          free_synset(cursyn);
        }
      }
      if (abortsearch || whichsense == s + 1) break;
    }

    if (!abortsearch && whichsense == 0) {
      printbuffer("\n");
      if (!st.overflag) write_count_header(st, idx->wd, idx->off_cnt);
    }
  }

  if (st.overflag) {
    set_report(st, kTooLarge);
    st.overflag = 0;
    st.overflowed = true;
  }
  if (idx != nullptr) free_index(idx);
  if (abortsearch) {
    set_report(st, kAborted);
    abortsearch = 0;
    st.aborted = true;
  }
  strsubst(st.report.data(), '_', ' ');
  return st.report.data();
}

uint32_t is_defined(const char* searchstr, int dbase) {
  if (searchstr == nullptr || !valid_pos(dbase)) return 0;
  IndexPtr idx = getindex(searchstr, dbase);
  if (idx == nullptr) return 0;
  SenseCount = idx->off_cnt;

  auto bit = [](int n) { return static_cast<uint32_t>(1) << n; };
  uint32_t mask = bit(PTR_SIMILAR) | bit(SEARCH_SYNONYMS) | bit(SEARCH_FAMILIARITY) | bit(SEARCH_GREP);
  for (int i = 0; i < idx->ptruse_cnt; ++i) {
    int p = idx->ptruse[i];
    if (p < 1 || p > MAXSEARCH) continue;  // not a search type
    mask |= bit(p);
    if (dbase == NOUN) {
      if (p >= PTR_MEMBER_OF && p <= PTR_PART_OF) mask |= bit(PTR_ALL_HOLONYMS);
      if (p >= PTR_HAS_MEMBER && p <= PTR_HAS_PART) mask |= bit(PTR_ALL_MERONYMS);
    } else if (dbase == ADJ && p == PTR_SIMILAR) {
      mask |= bit(PTR_ANTONYM);  // a satellite reaches antonyms through its head
    }
  }
  if (dbase == NOUN) {
    mask |= bit(SEARCH_GROUPED);
    if (HasHoloMero(idx, SEARCH_TREE_MERONYMS)) mask |= bit(SEARCH_TREE_MERONYMS);
    if (HasHoloMero(idx, SEARCH_TREE_HOLONYMS)) mask |= bit(SEARCH_TREE_HOLONYMS);
    if (mask & bit(PTR_HYPERNYM)) mask |= bit(SEARCH_COORDINATES);
  }
  free_index(idx);
  return mask;
}

uint16_t in_lx(const char* word, int pos) {
  if (word == nullptr || pos < 0 || pos > NUMPARTS) return 0;
  int first = pos == 0 ? NOUN : pos;
  int last = pos == 0 ? ADV : pos;
  uint16_t mask = 0;
  for (int p = first; p <= last; ++p) {
    if (indexfps[p] == nullptr) continue;
    if (bin_search(word, indexfps[p]) != nullptr) mask |= static_cast<uint16_t>(1u << p);
  }
  return mask;
}

void printbuffer(const char* string) {
  SearchState& st = search_state();
  if (st.overflag || string == nullptr) return;
  size_t len = std::strlen(string);
  if (!make_room(st, st.report.size() + len)) {
    st.overflag = 1;
    return;
  }
  st.report.append(string, len);
}

void printstr(const char* str) {
  // "%s\n" in a 255-character line: a longer text is cut, its newline kept.
  std::string line = str == nullptr ? "" : str;
  line += '\n';
  printbuffer(cut_line(std::move(line)).c_str());
}

void printsense(SynsetPtr synptr, int sense) {
  char num[32];
  std::snprintf(num, sizeof num, "\nSense %d", sense);
  std::string line = num;
  if (fnflag && synptr != nullptr) {
    line += " in file \"";
    line += lx_filename(synptr->fnum);
    line += "\"";
  }
  line += '\n';
  printbuffer(cut_line(std::move(line)).c_str());
  ++OutSenseCount;
}

void printspaces(int trace, int depth) {
  std::string spaces;
  for (int j = 0; j < depth; ++j) spaces += "    ";
  switch (trace) {
    case 1:  // pointer trace
      spaces += depth != 0 ? "   " : "       ";
      break;
    case 2:  // coordinate trace
      if (depth == 0) spaces += "    ";
      break;
    case 3:  // inheritance trace
      if (depth == 0) spaces += "\n    ";
      break;
    default:
      break;
  }
  printbuffer(spaces.c_str());
}
