// The search driver: findtheinfo with its result buffer, the availability test
// is_defined, in_lx, and the appending routines every report line goes through.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lexora/binsearch.h"
#include "lexora/globals.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "search/internal.h"

namespace lexora::detail {
namespace {

constexpr int kPlaceholder = 73;     // blanks reserved for the count header
constexpr int kGrowth = 8192;        // extra room added by every growth
constexpr size_t kLine = LX_MAXSTR;  // a formatted line holds at most 255 characters

const char kTooLarge[] = "Search too large.  Narrow search and try again\n";
const char kAborted[] = "Search Aborted...";

// Ensures a text of `total` characters (plus its terminator) fits the buffer,
// growing it by the shortfall plus 8192 bytes when needed. False when that
// would pass the ceiling: the caller must then drop its text.
bool make_room(Ctx& c, size_t total) {
  if (total < static_cast<size_t>(c.bufsize)) return true;
  size_t newsize = total + kGrowth;
  if (newsize > static_cast<size_t>(LX_SEARCHBUF_MAX)) return false;
  c.bufsize = static_cast<int32_t>(newsize);
  if (c.keeps_buffer_room()) c.report.reserve(newsize);
  return true;
}

// A buffer that keeps its room is made as large as the size it has grown
// to; a report handed to the caller grows with its text only.
void reset_buffer(Ctx& c) {
  if (c.keeps_buffer_room() && c.report.capacity() < static_cast<size_t>(c.bufsize))
    c.report.reserve(c.bufsize);
  c.report.clear();
}

// Replaces the whole report by a fixed message (these fit the first 8192 bytes).
void set_report(Ctx& c, const char* text) { c.report.assign(text); }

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
void write_count_header(Ctx& c, const char* wd, int off_cnt) {
  char num[64];
  std::string header;
  if (c.out_sense_count == off_cnt && c.out_sense_count == 1) {
    header = "1 sense of ";
  } else if (c.out_sense_count == off_cnt) {
    std::snprintf(num, sizeof num, "%d senses of ", c.out_sense_count);
    header = num;
  } else {
    std::snprintf(num, sizeof num, "%d of %d senses of ", c.out_sense_count, off_cnt);
    header = num;
  }
  header += wd;
  if (header.size() > kLine) header.resize(kLine);
  if (c.report.size() < static_cast<size_t>(kPlaceholder)) return;  // no placeholder
  if (header.size() <= static_cast<size_t>(kPlaceholder)) {
    c.report.replace(0, header.size(), header);
    return;
  }
  size_t grown = c.report.size() + header.size() - kPlaceholder;
  if (!make_room(c, grown)) {
    c.overflag = 1;
    return;
  }
  c.report.replace(0, kPlaceholder, header);
}

// The handler of one sense for the pointer searches.
void search_sense(Ctx& c, SynsetPtr cursyn, int ptrtyp, int dbase, int depth) {
  switch (ptrtyp) {
    case PTR_ANTONYM:
      if (dbase == ADJ)
        traceadjant(c, cursyn);
      else
        traceptrs(c, cursyn, PTR_ANTONYM, dbase, depth);
      break;
    case PTR_HYPERNYM:
    case PTR_SIMILAR:
    case SEARCH_SYNONYMS: {
      // Every sense is written, so every sense counts.
      printsense(c, cursyn, c.sense + 1);
      int antflag = sstype_of_letter(cursyn->pos) == SATELLITE ? 0 : 1;
      printsynset(c, "", cursyn, "\n", 1, 0, antflag);
      c.prflag = 1;
      traceptrs(c, cursyn, ptrtyp, dbase, depth);
      if (dbase == ADJ) {
        traceptrs(c, cursyn, PTR_PERTAINS, dbase, depth);
        traceptrs(c, cursyn, PTR_PARTICIPLE, dbase, depth);
      } else if (dbase == ADV) {
        traceptrs(c, cursyn, PTR_PERTAINS, dbase, depth);
      }
      if (c.also_see) printseealso(c, cursyn, dbase);
      if (c.frames) printframe(c, cursyn, 0);
      break;
    }
    case PTR_ALL_MERONYMS:
      traceptrs(c, cursyn, PTR_HAS_MEMBER, dbase, depth);
      traceptrs(c, cursyn, PTR_HAS_SUBSTANCE, dbase, depth);
      traceptrs(c, cursyn, PTR_HAS_PART, dbase, depth);
      break;
    case PTR_ALL_HOLONYMS:
      traceptrs(c, cursyn, PTR_MEMBER_OF, dbase, depth);
      traceptrs(c, cursyn, PTR_SUBSTANCE_OF, dbase, depth);
      traceptrs(c, cursyn, PTR_PART_OF, dbase, depth);
      break;
    case PTR_SEE_ALSO:
      printseealso(c, cursyn, dbase);
      break;
    case SEARCH_FRAMES:
      printframe(c, cursyn, 1);
      break;
    case SEARCH_COORDINATES:
      tracecoords(c, cursyn, PTR_HYPONYM, dbase, depth);
      break;
    case SEARCH_TREE_MERONYMS:
    case SEARCH_TREE_HOLONYMS:
      partsall(c, cursyn, ptrtyp);
      break;
    default:
      traceptrs(c, cursyn, ptrtyp, dbase, depth);
      break;
  }
}

bool valid_pos(int dbase) { return dbase >= NOUN && dbase <= ADV; }

}  // namespace

void write_sense_header(Ctx& c, SynsetPtr synptr) {
  if (c.prflag != 0) return;
  printsense(c, synptr, c.sense + 1);
  printsynset(c, "", synptr, "\n", 1, 0, 1);
  c.prflag = 1;
}

char* findtheinfo(Ctx& c, const char* searchstr, int dbase, int ptrtyp, int whichsense) {
  reset_buffer(c);
  c.overflag = 0;
  c.overflowed = false;
  c.ended_aborted = false;
  c.clear_abort();
  c.out_sense_count = 0;

  int depth = 0;
  if (ptrtyp < 0) {
    ptrtyp = -ptrtyp;
    depth = 1;
  }
  if (searchstr == nullptr) return c.report.data();

  IndexPtr idx = nullptr;
  if (ptrtyp == SEARCH_SENTENCES) {
    std::string text = "Sentences that contain ";
    text += searchstr;
    text += " will be displayed in the Tellarin window.";
    printbuffer(c, text.c_str());
  } else if (!valid_pos(dbase)) {
    return c.report.data();
  } else if (ptrtyp == SEARCH_FAMILIARITY) {
    idx = getindex(c, searchstr, dbase);
    if (idx == nullptr) return c.report.data();
    c.sense_count = idx->off_cnt;
    freq_word(c, idx);
  } else if (ptrtyp == SEARCH_GREP) {
    lxgrep(c, searchstr, dbase);
  } else if (ptrtyp == SEARCH_GROUPED) {
    idx = getindex(c, searchstr, dbase);
    if (idx == nullptr) return c.report.data();
    relatives(c, idx, dbase);
  } else {
    idx = getindex(c, searchstr, dbase);
    if (idx == nullptr) return c.report.data();
    c.sense_count = idx->off_cnt;
    if (whichsense == 0) printbuffer(c, (std::string(kPlaceholder, ' ') + "\n").c_str());

    // The senses' lines are read one after the other: their loads can overlap.
    for (int s = 0; s < idx->off_cnt; ++s)
      if (whichsense == 0 || whichsense == s + 1) c.src.prefetch_data(dbase, idx->offset[s]);
    for (int s = 0; s < idx->off_cnt; ++s) {
      c.sense = static_cast<int16_t>(s);
      if (whichsense == 0 || whichsense == s + 1) {
        c.prflag = 0;
        SynsetPtr cursyn = read_synset(c, dbase, idx->offset[s], idx->wd);
        if (cursyn != nullptr) {  // an unreadable sense is left out
          search_sense(c, cursyn, ptrtyp, dbase, depth);
          free_synset(cursyn);
        }
      }
      if (c.aborted() || whichsense == s + 1) break;
    }

    if (!c.aborted() && whichsense == 0) {
      printbuffer(c, "\n");
      if (!c.overflag) write_count_header(c, idx->wd, idx->off_cnt);
    }
  }

  if (c.overflag) {
    set_report(c, kTooLarge);
    c.overflag = 0;
    c.overflowed = true;
  }
  if (idx != nullptr) free_index(idx);
  if (c.aborted()) {
    set_report(c, kAborted);
    c.clear_abort();
    c.ended_aborted = true;
  }
  strsubst(c.report.data(), '_', ' ');
  return c.report.data();
}

uint32_t is_defined(Ctx& c, const char* searchstr, int dbase) {
  if (searchstr == nullptr || !valid_pos(dbase)) return 0;
  IndexPtr idx = getindex(c, searchstr, dbase);
  if (idx == nullptr) return 0;
  c.sense_count = idx->off_cnt;

  auto bit = [](int n) { return static_cast<uint32_t>(1) << n; };
  uint32_t mask =
      bit(PTR_SIMILAR) | bit(SEARCH_SYNONYMS) | bit(SEARCH_FAMILIARITY) | bit(SEARCH_GREP);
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
    if (HasHoloMero(c, idx, SEARCH_TREE_MERONYMS)) mask |= bit(SEARCH_TREE_MERONYMS);
    if (HasHoloMero(c, idx, SEARCH_TREE_HOLONYMS)) mask |= bit(SEARCH_TREE_HOLONYMS);
    if (mask & bit(PTR_HYPERNYM)) mask |= bit(SEARCH_COORDINATES);
  }
  free_index(idx);
  return mask;
}

void printbuffer(Ctx& c, const char* string) {
  if (c.overflag || string == nullptr) return;
  size_t len = std::strlen(string);
  if (!make_room(c, c.report.size() + len)) {
    c.overflag = 1;
    return;
  }
  c.report.append(string, len);
}

void printstr(Ctx& c, const char* str) {
  // "%s\n" in a 255-character line: a longer text is cut, its newline kept.
  std::string line = str == nullptr ? "" : str;
  line += '\n';
  printbuffer(c, cut_line(std::move(line)).c_str());
}

void printsense(Ctx& c, SynsetPtr synptr, int sense) {
  char num[16];
  std::string line = "\nSense ";
  line.append(num, static_cast<size_t>(std::to_chars(num, num + sizeof num, sense).ptr - num));
  if (c.file_names && synptr != nullptr) {
    line += " in file \"";
    line += c.src.lexfile_name(synptr->fnum);
    line += "\"";
  }
  line += '\n';
  printbuffer(c, cut_line(std::move(line)).c_str());
  ++c.out_sense_count;
}

void printspaces(Ctx& c, int trace, int depth) {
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
  printbuffer(c, spaces.c_str());
}

}  // namespace lexora::detail

// --- the classic interface -------------------------------------------------------

using lexora::detail::ClassicCall;

char* findtheinfo(const char* searchstr, int dbase, int ptrtyp, int whichsense) {
  ClassicCall call;
  return lexora::detail::findtheinfo(call.ctx(), searchstr, dbase, ptrtyp, whichsense);
}

uint32_t is_defined(const char* searchstr, int dbase) {
  ClassicCall call;
  return lexora::detail::is_defined(call.ctx(), searchstr, dbase);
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
  ClassicCall call;
  lexora::detail::printbuffer(call.ctx(), string);
}

void printstr(const char* str) {
  ClassicCall call;
  lexora::detail::printstr(call.ctx(), str);
}

void printsense(SynsetPtr synptr, int sense) {
  ClassicCall call;
  lexora::detail::printsense(call.ctx(), synptr, sense);
}

void printspaces(int trace, int depth) {
  ClassicCall call;
  lexora::detail::printspaces(call.ctx(), trace, depth);
}
