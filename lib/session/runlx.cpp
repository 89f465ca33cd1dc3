// The lx command run on an open database: usage, the flag pass, the option
// tables, the searches and the availability summary. Everything it writes is
// collected in an LxOutput, so that it runs in-process as often as wanted.
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lexora/database.h"
#include "lexora/lexora.h"
#include "session/database_impl.h"

namespace lexora {
namespace {

// One row ties a command-line option to the search it runs. find_option matches the option text,
// and do_searches hands pos and searchtype to the search, prints label as the heading and, when -h
// was given, has print_help look up the help text through pos and helpindex.
struct SearchOption {
  const char* option;
  int16_t searchtype;  // negative: the recursive form
  // Also indexes partnames and helptext, so a usable row needs a value from NOUN to ADV.
  int16_t pos;
  // Counts within the help texts of this part of speech only, so the same number under another pos
  // means another text.
  int16_t helpindex;
  const char* label;
};

// Searched first row first; the null row ends the table.
// The packaging reads these rows, one a line: the formatter leaves them be.
// clang-format off
constexpr SearchOption optlist[] = {
    {"-synsa", PTR_SIMILAR, ADJ, 0, "Similarity"},
    {"-antsa", PTR_ANTONYM, ADJ, 1, "Antonyms"},
    {"-perta", PTR_PERTAINS, ADJ, 0, "Pertainyms"},
    {"-famla", SEARCH_FAMILIARITY, ADJ, 3, "Familiarity"},
    {"-attra", PTR_ATTRIBUTE, ADJ, 2, "Attributes"},
    {"-grepa", SEARCH_GREP, ADJ, 4, "Grep"},
    {"-antsn", PTR_ANTONYM, NOUN, 2, "Antonyms"},
    {"-hypen", -PTR_HYPERNYM, NOUN, 4, "Synonyms/Hypernyms (Ordered by Frequency)"},
    {"-hypon", PTR_HYPONYM, NOUN, 5, "Hyponyms"},
    {"-meron", PTR_ALL_MERONYMS, NOUN, 9, "Meronyms"},
    {"-holon", PTR_ALL_HOLONYMS, NOUN, 7, "Holonyms"},
    {"-treen", -PTR_HYPONYM, NOUN, 6, "Hyponyms"},
    {"-famln", SEARCH_FAMILIARITY, NOUN, 12, "Familiarity"},
    {"-synsn", PTR_HYPERNYM, NOUN, 0, "Synonyms/Hypernyms (Ordered by Frequency)"},
    {"-simsn", SEARCH_GROUPED, NOUN, 1, "Synonyms (Grouped by Similarity of Meaning)"},
    {"-subsn", PTR_HAS_SUBSTANCE, NOUN, 9, "Substance Meronyms"},
    {"-partn", PTR_HAS_PART, NOUN, 9, "Part Meronyms"},
    {"-membn", PTR_HAS_MEMBER, NOUN, 9, "Member Meronyms"},
    {"-sprtn", PTR_PART_OF, NOUN, 7, "Part Holonyms"},
    {"-smemn", PTR_MEMBER_OF, NOUN, 7, "Member Holonyms"},
    {"-ssubn", PTR_SUBSTANCE_OF, NOUN, 7, "Substance Holonyms"},
    {"-hmern", -SEARCH_TREE_MERONYMS, NOUN, 10, "Meronyms"},
    {"-hholn", -SEARCH_TREE_HOLONYMS, NOUN, 8, "Holonyms"},
    {"-coorn", SEARCH_COORDINATES, NOUN, 3, "Coordinate Terms"},
    {"-attrn", PTR_ATTRIBUTE, NOUN, 11, "Attributes"},
    {"-grepn", SEARCH_GREP, NOUN, 13, "Grep"},
    {"-antsv", PTR_ANTONYM, VERB, 1, "Anotnyms"},
    {"-synsv", PTR_HYPERNYM, VERB, 0, "Synonyms/Hypernyms (Ordered by Frequency)"},
    {"-famlv", SEARCH_FAMILIARITY, VERB, 7, "Familiarity"},
    {"-hypev", -PTR_HYPERNYM, VERB, 2, "Synonyms/Hypernyms (Ordered by Frequency)"},
    {"-treev", -PTR_HYPONYM, VERB, 3, "Hyponyms"},
    {"-hypov", PTR_HYPONYM, VERB, 3, "Hyponyms"},
    {"-entav", PTR_ENTAILS, VERB, 4, "Entailment"},
    {"-framv", SEARCH_FRAMES, VERB, 6, "Sample Sentences"},
    {"-causv", PTR_CAUSES, VERB, 5, "'Cause To'"},
    {"-grepv", SEARCH_GREP, VERB, 8, "Grep"},
    {"-synsr", SEARCH_SYNONYMS, ADV, 0, "Synonyms"},
    {"-antsr", PTR_ANTONYM, ADV, 1, "Anotnyms"},
    {"-pertr", PTR_PERTAINS, ADV, 0, "Pertainyms"},
    {"-famlr", SEARCH_FAMILIARITY, ADV, 2, "Familiarity"},
    {"-grepr", SEARCH_GREP, ADV, 3, "Grep"},
    {nullptr, 0, 0, 0, nullptr},
};
// clang-format on

struct SearchListEntry {
  // printsearches fills this in with the letter passed twice; a template with one %c ignores the
  // second, while "-hypo%c, -tree%c" uses both.
  const char* templ;  // one or two %c, each the part-of-speech letter
  // Written out for all parts of speech at once; a null here keeps the row out of the usage text.
  const char* usage;
  // Starts with the tabs that line up the column after the option, so a longer option text needs
  // fewer of them.
  const char* label;
};

// Indexed by search type; rows without texts are listed nowhere.
constexpr SearchListEntry searchlist[MAXSEARCH + 1] = {
    {nullptr, nullptr, nullptr},
    {"-ants%c", "-ants{n|v|a|r}", "\t\tAntonyms"},
    {"-hype%c", "-hype{n|v}", "\t\tHypernyms"},
    {"-hypo%c, -tree%c", "-hypo{n|v}, -tree{n|v}", "\tHyponyms & Hyponym Tree"},
    {"-enta%c", "-entav", "\t\t\tVerb Entailment"},
    {"-syns%c", "-syns{n|v|a|r}", "\t\tSynonyms (ordered by frequency)"},
    {"-smem%c", "-smemn", "\t\t\tMember of Holonyms"},
    {"-ssub%c", "-ssubn", "\t\t\tSubstance of Holonyms"},
    {"-sprt%c", "-sprtn", "\t\t\tPart of Holonyms"},
    {"-memb%c", "-membn", "\t\t\tHas Member Meronyms"},
    {"-subs%c", "-subsn", "\t\t\tHas Substance Meronyms"},
    {"-part%c", "-partn", "\t\t\tHas Part Meronyms"},
    {"-mero%c", "-meron", "\t\t\tAll Meronyms"},
    {"-holo%c", "-holon", "\t\t\tAll Holonyms"},
    {"-caus%c", "-causv", "\t\t\tVerb Cause to"},
    {nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr},
    {"-pert%c", "-pert{a|r}", "\t\tPertainyms"},
    {"-attr%c", "-attr{n|a}", "\t\tAttributes"},
    {nullptr, nullptr, nullptr},
    {"-faml%c", "-faml{n|v|a|r}", "\t\tFamiliarity & Polysemy Count"},
    {"-fram%c", "-framv", "\t\t\tVerb Frames"},
    {"-coor%c", "-coorn", "\t\t\tCoordinate Sisters"},
    {"-sims%c", "-simsn", "\t\t\tSynonyms (grouped by similarity of meaning)"},
    {"-hmer%c", "-hmern", "\t\t\tHierarchical Meronyms"},
    {"-hhol%c", "-hholn", "\t\t\tHierarchical Holonyms"},
    {nullptr, nullptr, nullptr},
    {"-grep%c", "-grep{n|v|a|r}", "\t\tList of Compound Words"},
};

// The lx command's output streams.
struct Output {
  // Both are references to strings the caller owns, which must outlive this object.
  std::string& out;
  std::string& err;
  void put(const char* s) { out += s; }
  void put(const std::string& s) { out += s; }
  // The format attribute counts the hidden object as argument 1, so fmt is 2 and the variable
  // arguments start at 3.
  [[gnu::format(printf, 2, 3)]] void printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The first vsnprintf uses up ap, so a second pass over the same arguments needs its own copy,
    // taken beforehand.
    va_copy(again, ap);
    char small[512];
    // n is the full length the text needs without its NUL, even when small was too short to hold
    // it.
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
      va_end(again);
      return;
    }
    // Strictly less, because the NUL needs a byte too: 511 characters fit in small, 512 take the
    // second pass.
    if (static_cast<size_t>(n) < sizeof small) {
      out.append(small, static_cast<size_t>(n));
    } else {
      // One byte more than the text for the NUL vsnprintf writes; the append below leaves that
      // byte out.
      std::string big(static_cast<size_t>(n) + 1, '\0');
      std::vsnprintf(big.data(), big.size(), fmt, again);
      out.append(big.data(), static_cast<size_t>(n));
    }
    va_end(again);
  }
};

void printusage(Output& o) {
  o.put("\nusage: lx word [-hgla] [-n#] -searchtype [-searchtype...]\n");
  o.put("       lx [-l]\n\n");
  o.put("\t-h\t\tDisplay help text\n");
  o.put("\t-g\t\tDisplay optional gloss\n");
  o.put("\t-l\t\tDisplay license and copyright notice\n");
  o.put("\t-a\t\tDisplay lexicographer file information\n");
  o.put("\t-n#\t\tSearch only sense number #\n");
  o.put("\nsearchtype is one of the following:\n");
  // Type 0 is no search, so the listing starts at 1 and follows the order of the table.
  for (int i = 1; i <= MAXSEARCH; ++i)
    if (searchlist[i].usage != nullptr)
      o.printf("\t%s%s\n", searchlist[i].usage, searchlist[i].label);
}

// Uses put, not printf, so a percent sign in the notice would be copied as it stands.
void printlicense(Output& o) { o.put(lxnotice); }

// The word as the index writes it: blanks as underscores, lower case, cut at
// an adjective marker, and at most the 255 characters of a search string.
std::string convert_word(const char* arg) {
  // strnlen bounds the copy, so an argument of any length gives at most LX_MAXSTR bytes.
  std::string word(arg, strnlen(arg, LX_MAXSTR));
  strtolower(strsubst(word.data(), ' ', '_'));
  // The calls above edit the buffer in place and the string does not notice a NUL written into it;
  // this brings its size back to the text that is left.
  word.resize(std::strlen(word.c_str()));
  return word;
}

// The decimal value after "-n"; no digits give 0 (all senses).
int parse_sense(const char* text) {
  // strtol stops at the first byte that is not part of the number: "3x" gives 3, while "x" leaves
  // end at text and gives 0.
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text) return 0;
  // long can be wider than int, so values outside the range of int are clamped before the cast.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Bit i of mask stands for search type i, the same index as in searchlist; this needs MAXSEARCH to
// stay below 32.
void printsearches(Output& o, const std::string& word, int pos, uint32_t mask) {
  o.printf("\nInformation available for %s %s\n", partnames[pos], word.c_str());
  for (int i = 1; i <= MAXSEARCH; ++i) {
    // A type may be available and still have no template, in which case it is passed over
    // silently.
    if ((mask & (1U << i)) == 0 || searchlist[i].templ == nullptr) continue;
    char option[64];
    std::snprintf(option, sizeof option, searchlist[i].templ, partchars[pos], partchars[pos]);
    o.printf("\t%s%s\n", option, searchlist[i].label);
  }
}

// Lists the available searches of the word and its base forms in each part
// of speech; 1 when anything was found.
int do_is_defined(const Database& db, Output& o, const char* arg) {
  std::string word = convert_word(arg);
  int found = 0;
  // Called for the word and for each base form alike, so a base form without searches also gets
  // its own "No information" line.
  auto report = [&](const std::string& text, int pos) {
    uint32_t mask = db.Available(text, pos);
    if (mask != 0) {
      printsearches(o, text, pos, mask);
      found = 1;
    } else {
      o.printf("\nNo information available for %s %s\n", partnames[pos], text.c_str());
    }
  };
  for (int pos = NOUN; pos <= ADV; ++pos) {
    report(word, pos);
    for (const std::string& base : db.BaseForms(word, pos)) report(base, pos);
  }
  return found;
}

// The whole argument must match, part-of-speech letter included. The row returned lies in the
// static table, so the pointer stays valid.
const SearchOption* find_option(const char* arg) {
  for (const SearchOption* row = optlist; row->option != nullptr; ++row)
    if (std::strcmp(row->option, arg) == 0) return row;
  return nullptr;
}

// Must accept the same spellings as the first pass of do_searches: a flag known there but not here
// would be counted as an invalid option. Anything starting with "-n" is taken as a flag, so no
// option in optlist may begin that way.
bool is_flag(const char* arg) {
  return std::strcmp(arg, "-g") == 0 || std::strcmp(arg, "-h") == 0 ||
         std::strcmp(arg, "-l") == 0 || std::strcmp(arg, "-a") == 0 ||
         std::strncmp(arg, "-n", 2) == 0;
}

void print_help(Output& o, const SearchOption& row) {
  // A row whose part of speech or help index falls outside the help tables prints nothing instead
  // of reading past them.
  if (row.pos < NOUN || row.pos > ADV || row.helpindex >= lxhelp_counts[row.pos]) return;
  o.printf("%s\n", helptext[row.pos][row.helpindex]);
}

// The highest count of invalid options the exit status can carry without
// wrapping round to success.
constexpr int kMaxErrorCount = 255;

// Needs at least one argument, the word. Flags are gathered in a first pass and the searches run
// in a second, in the order given. Returns the negated count of invalid options if there were any,
// otherwise the senses written by the last search of the word itself.
int do_searches(const Database& db, Output& o, const std::vector<const char*>& args,
                const std::atomic<bool>* stop) {
  SearchOptions options = SearchOptions::FromEnvironment();
  // Drops whatever the environment gave for glosses, so that only the -g flags counted below
  // decide.
  options.glosses = 0;
  options.stop = stop;
  int helps = 0, errors = 0, result = 0;

  // Flags are read before any search runs, so a -g after a search option still applies to it. With
  // several -n flags the last one wins.
  for (const char* arg : args) {  // first pass: the flags, the word included
    if (std::strcmp(arg, "-g") == 0)
      ++options.glosses;
    else if (std::strcmp(arg, "-h") == 0)
      ++helps;
    else if (std::strcmp(arg, "-l") == 0)
      printlicense(o);
    else if (std::strncmp(arg, "-n", 2) == 0)
      options.sense = parse_sense(arg + 2);
    else if (std::strcmp(arg, "-a") == 0)
      options.lexical_ids = true;
  }

  // The first argument is the word even when it looks like a flag: it was also read as one in the
  // pass above.
  std::string word = convert_word(args[0]);
  detail::CommandSearches searches(db);  // one context for the command's searches
  for (size_t i = 1; i < args.size(); ++i) {
    const char* arg = args[i];
    if (is_flag(arg)) continue;
    const SearchOption* row = find_option(arg);
    // An unknown option is reported in the normal output and counted, and the options after it
    // still run.
    if (row == nullptr) {
      o.printf("lx: invalid option : %s\n", arg);
      ++errors;
      continue;
    }
    if (helps != 0) print_help(o, *row);
    o.out.append(row->label).append(" of ").append(partnames[row->pos]).append(" ");
    o.out.append(word).append("\n");
    SearchResult r = searches.Search(word, row->pos, row->searchtype, options);
    o.put(r.text);
    o.err += r.err;
    result = r.senses_written;
    // The base forms follow the word under the same heading, with the same options; their sense
    // counts do not enter the result.
    for (const std::string& form : searches.BaseForms(word, row->pos)) {
      SearchResult b = searches.Search(form, row->pos, row->searchtype, options);
      o.put(b.text);
      o.err += b.err;
    }
  }
  // The caller keeps only the low eight bits: 256 errors would give -256 & 0xFF = 0, while the
  // capped -255 gives 1.
  if (errors > kMaxErrorCount) errors = kMaxErrorCount;
  return errors != 0 ? -errors : result;
}

}  // namespace

std::string Database::LxUsage() {
  std::string out, err;
  // Output needs both strings to refer to, though the usage text goes to out alone.
  Output o{out, err};
  printusage(o);
  return out;
}

LxOutput Database::RunLx(const std::vector<std::string>& args,
                         const std::atomic<bool>* stop) const {
  LxOutput result;
  // Writes straight into the strings of result, so nothing has to be copied at the end.
  Output o{result.out, result.err};
  // Each argument as a program receives it: up to its first NUL.
  std::vector<const char*> argv;
  argv.reserve(args.size());
  // The pointers borrow from args, which stays unchanged for the whole call.
  for (const std::string& a : args) argv.push_back(a.c_str());
  int status;
  if (argv.empty()) {
    printusage(o);
    status = -1;
  } else if (argv.size() == 1 && std::strcmp(argv[0], "-l") == 0) {
    // Only a lone -l prints the release line; next to other arguments do_searches handles it and
    // prints just the notice.
    o.printf("Lexora Release %s\n\n", lxrelease);
    printlicense(o);
    status = 0;
  } else if (argv.size() == 1) {
    // Any other single argument is looked up as a word, even one spelt like a flag; the status is
    // then 1 when something was found and 0 when not.
    status = do_is_defined(*this, o, argv[0]);
  } else {
    status = do_searches(*this, o, argv, stop);
  }
  // Keeps the low eight bits, as a process exit status does: -1 becomes 255, and two invalid
  // options, -2, become 254.
  result.status = status & 0xFF;
  return result;
}

}  // namespace lexora
