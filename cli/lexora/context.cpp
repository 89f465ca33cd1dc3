// Shared state of one run of the lexora command.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"

namespace lexora::cli {

// How many suggestions the "Did you mean" line names.
constexpr std::size_t kDidYouMean = 5;

// Both ends must be terminals: with input or output piped, a run without a subcommand ends in a
// usage error instead of starting the shell.
bool InteractiveTerminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

std::string Context::DatabaseDirectory() const {
  if (!db_option.empty()) return db_option;
  return Database::DefaultDirectory();
}

std::string Context::DatabaseChoice() const {
  if (!db_option.empty()) return "given by --db";
  const char* env = std::getenv("LXSEARCHDIR");
  // The variable only has to be set; an empty value still counts as the choice.
  if (env != nullptr) return "from LXSEARCHDIR";
  return "the installed default; --db DIR or LXSEARCHDIR choose another";
}

// The context owns the database and hands out a plain pointer, so callers must not delete it or
// use it after the context is gone. `mapping` matters only for the call that opens; later calls
// return the same database whatever they pass. A failure leaves `db_` null, so another call tries
// again and reports again.
const Database* Context::OpenDatabase(Database::Mapping mapping) {
  if (db_) return db_.get();
  std::string dir = DatabaseDirectory();
  std::string error;
  db_ = Database::Open(dir, &error, mapping);
  if (!db_) {
    // One line; the start-up's line per file under --verbose.
    if (verbose) std::fputs(error.c_str(), stderr);
    std::fprintf(stderr, "lexora: cannot open the database in '%s' (%s)%s\n", dir.c_str(),
                 DatabaseChoice().c_str(), verbose ? "" : "; --verbose says why");
  }
  return db_.get();
}

const std::vector<std::string>& PosOptionNames() {
  static const std::vector<std::string> kNames = {"noun", "verb", "adj", "adv",       "n",
                                                  "v",    "a",    "r",   "adjective", "adverb"};
  return kNames;
}

const std::vector<std::string>& TaxonomyPosOptionNames() {
  static const std::vector<std::string> kNames = {"noun", "verb", "n", "v"};
  return kNames;
}

// Only the letters and the two long spellings are mapped here, for example "adjective" to 3; the
// rest, including the empty string of an option not given, goes to PosNumber().
int PosOfOption(const std::string& name) {
  if (name == "n") return 1;
  if (name == "v") return 2;
  if (name == "a" || name == "adjective") return 3;
  if (name == "r" || name == "adverb") return 4;
  return PosNumber(name);
}

// The first rule that applies decides: an explicit --color beats the environment, so "always"
// colours even with NO_COLOR set or output piped.
bool Context::UseColor() const {
  if (color == "always") return true;
  if (color == "never") return false;
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && *no_color != '\0') return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::string(term) == "dumb") return false;
  return isatty(STDOUT_FILENO) == 1;
}

// An option the subcommand does not know is passed up to the program, so --db may also follow the
// subcommand's name.
void InheritProgramOptions(CLI::App* sub) { sub->fallthrough(); }

// Flushing on each call makes a write error show up here instead of at exit. Callers that ignore
// the result still end in kExitFailure, because Main checks the stream's error flag after the
// action.
bool WriteOut(const std::string& text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    return false;
  return std::fflush(stdout) == 0;
}

// The longest line of standard input read as one operand.
constexpr std::size_t kMaxOperandLine = 4096;

bool ReadOperands(const std::vector<std::string>& given, std::vector<std::string>* out) {
  // Standard input is read only for a lone "-"; next to other operands it is an ordinary word.
  if (given.size() != 1 || given[0] != "-") {
    *out = given;
    return true;
  }
  std::string line;
  std::size_t number = 0;
  // A last line without a newline still gets a pass through the body at end of input: "dog\ncat"
  // gives both dog and cat.
  for (int c; (c = std::getc(stdin)) != EOF || !line.empty();) {
    if (c != EOF && c != '\n') {
      // Tested before the byte is added, so 4096 bytes pass and the 4097th fails. Lines read
      // earlier stay in `*out`, which callers drop on false.
      if (line.size() == kMaxOperandLine) {
        std::fprintf(stderr, "lexora: line %zu of the standard input is longer than %zu bytes\n",
                     number + 1, kMaxOperandLine);
        return false;
      }
      line.push_back(static_cast<char>(c));
      continue;
    }
    ++number;
    // Strips the carriage return of a CRLF line; a line holding nothing else then counts as blank.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out->push_back(line);
    line.clear();
    if (c == EOF) break;
  }
  return true;
}

void ReportNoEntry(const Database& db, const std::string& word) {
  std::fprintf(stderr, "lexora: no entry for '%s'\n", word.c_str());
  std::vector<Suggestion> near = db.Suggest(word, kDidYouMean);
  if (near.empty()) return;
  std::string line = "Did you mean: ";
  for (std::size_t i = 0; i < near.size(); ++i) {
    if (i > 0) line += ", ";
    line += near[i].lemma;
  }
  line += "?\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace lexora::cli
