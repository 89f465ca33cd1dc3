// The command of lx: usage, the flag pass, the option tables, the searches
// and the availability summary. Kept apart from the program's entry so that it
// can be driven in-process.
#include "lxcommand.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lexora/lexora.h"

namespace {

struct SearchOption {
  const char* option;
  int16_t searchtype;  // negative: the recursive form
  int16_t pos;
  int16_t helpindex;
  const char* label;
};

// Searched first row first; the null row ends the table.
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

struct SearchListEntry {
  const char* templ;  // one or two %c, each the part-of-speech letter
  const char* usage;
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

void printusage() {
  std::fputs("\nusage: lx word [-hgla] [-n#] -searchtype [-searchtype...]\n", stdout);
  std::fputs("       lx [-l]\n\n", stdout);
  std::fputs("\t-h\t\tDisplay help text\n", stdout);
  std::fputs("\t-g\t\tDisplay optional gloss\n", stdout);
  std::fputs("\t-l\t\tDisplay license and copyright notice\n", stdout);
  std::fputs("\t-a\t\tDisplay lexicographer file information\n", stdout);
  std::fputs("\t-n#\t\tSearch only sense number #\n", stdout);
  std::fputs("\nsearchtype is one of the following:\n", stdout);
  for (int i = 1; i <= MAXSEARCH; ++i)
    if (searchlist[i].usage != nullptr) std::printf("\t%s%s\n", searchlist[i].usage, searchlist[i].label);
}

void printlicense() { std::fputs(lxnotice, stdout); }

// The word as the index writes it: blanks as underscores, lower case, cut at
// an adjective marker, and at most the 255 characters of a search string.
std::string convert_word(const char* arg) {
  std::string word(arg, strnlen(arg, LX_MAXSTR));
  strtolower(strsubst(word.data(), ' ', '_'));
  word.resize(std::strlen(word.c_str()));
  return word;
}

// The decimal value after "-n"; no digits give 0 (all senses).
int parse_sense(const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text) return 0;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

void printsearches(const std::string& word, int pos, uint32_t mask) {
  std::printf("\nInformation available for %s %s\n", partnames[pos], word.c_str());
  for (int i = 1; i <= MAXSEARCH; ++i) {
    if ((mask & (1U << i)) == 0 || searchlist[i].templ == nullptr) continue;
    char option[64];
    std::snprintf(option, sizeof option, searchlist[i].templ, partchars[pos], partchars[pos]);
    std::printf("\t%s%s\n", option, searchlist[i].label);
  }
}

// Lists the available searches of the word and its base forms in each part
// of speech; 1 when anything was found.
int do_is_defined(const char* arg) {
  std::string word = convert_word(arg);
  int found = 0;
  auto report = [&found](const std::string& text, int pos) {
    uint32_t mask = is_defined(text.c_str(), pos);
    if (mask != 0) {
      printsearches(text, pos, mask);
      found = 1;
    } else {
      std::printf("\nNo information available for %s %s\n", partnames[pos], text.c_str());
    }
  };
  for (int pos = NOUN; pos <= ADV; ++pos) {
    report(word, pos);
    for (const char* base = morphstr(word.c_str(), pos); base != nullptr; base = morphstr(nullptr, pos))
      report(std::string(base), pos);
  }
  return found;
}

const SearchOption* find_option(const char* arg) {
  for (const SearchOption* row = optlist; row->option != nullptr; ++row)
    if (std::strcmp(row->option, arg) == 0) return row;
  return nullptr;
}

bool is_flag(const char* arg) {
  return std::strcmp(arg, "-g") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-l") == 0 ||
         std::strcmp(arg, "-a") == 0 || std::strncmp(arg, "-n", 2) == 0;
}

void print_help(const SearchOption& row) {
  if (row.pos < NOUN || row.pos > ADV || row.helpindex >= lxhelp_counts[row.pos]) return;
  std::printf("%s\n", helptext[row.pos][row.helpindex]);
}

int do_searches(int argc, char** argv) {
  dflag = 0;
  int helps = 0, whichsense = 0, errors = 0, result = 0;

  for (int i = 0; i < argc; ++i) {  // first pass: the flags, the word included
    const char* arg = argv[i];
    if (std::strcmp(arg, "-g") == 0) ++dflag;
    else if (std::strcmp(arg, "-h") == 0) ++helps;
    else if (std::strcmp(arg, "-l") == 0) printlicense();
    else if (std::strncmp(arg, "-n", 2) == 0) whichsense = parse_sense(arg + 2);
    else if (std::strcmp(arg, "-a") == 0) setenv("LXDEBUG", "on", 1);
  }
  bool debug_was_set = std::getenv("LXDEBUG") != nullptr;

  std::string word = convert_word(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (is_flag(arg)) continue;
    const SearchOption* row = find_option(arg);
    if (row == nullptr) {
      std::printf("lx: invalid option : %s\n", arg);
      ++errors;
      continue;
    }
    if (helps != 0) print_help(*row);
    std::printf("%s of %s %s\n", row->label, partnames[row->pos], word.c_str());
    std::fputs(findtheinfo(word.c_str(), row->pos, row->searchtype, whichsense), stdout);
    result = OutSenseCount;
    for (const char* base = morphstr(word.c_str(), row->pos); base != nullptr;
         base = morphstr(nullptr, row->pos)) {
      std::string form(base);
      std::fputs(findtheinfo(form.c_str(), row->pos, row->searchtype, whichsense), stdout);
    }
  }

  if (debug_was_set) setenv("LXDEBUG", "on", 1);
  else unsetenv("LXDEBUG");
  return errors != 0 ? -errors : result;
}

}  // namespace

int lx_main(int argc, char** argv) {
  if (argc < 2) {
    printusage();
    return -1;
  }
  if (lxinit() != 0) {
    std::fputs("lx: error - cannot open Lexora database\n", stdout);
    return -1;
  }
  if (argc == 2) {
    if (std::strcmp(argv[1], "-l") == 0) {
      std::printf("Lexora Release %s\n\n", lxrelease);
      printlicense();
      return 0;
    }
    return do_is_defined(argv[1]);
  }
  return do_searches(argc - 1, argv + 1);
}
