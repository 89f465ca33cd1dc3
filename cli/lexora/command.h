// The lexora command: shared state of one run and the registration of its
// subcommands. Each subcommand lives in its own file and is added to the
// program by one call in main.cpp.
#ifndef LEXORA_CLI_LEXORA_COMMAND_H_
#define LEXORA_CLI_LEXORA_COMMAND_H_

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "lexora/database.h"

namespace lexora::cli {

// Exit statuses of the command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNotFound = 1;  // nothing found for the query
inline constexpr int kExitUsage = 2;     // unknown subcommand or option, bad value
inline constexpr int kExitFailure = 3;   // database unusable, output lost

// What the options of the whole program hold, and the database they name.
class Context {
 public:
  std::string db_option;       // --db, empty when not given
  std::string color = "auto";  // --color
  bool verbose = false;        // --verbose
  char** argv = nullptr;       // the program's arguments, as main got them
  // The subcommand chosen, run once parsing has succeeded.
  std::function<int()> action;

  // The database directory in use: --db, else LXSEARCHDIR, else the default.
  std::string DatabaseDirectory() const;
  // How DatabaseDirectory() was chosen, as a reader is told: "given by --db", ...
  std::string DatabaseChoice() const;
  // Opens the database once; on failure writes why to the error stream and
  // returns null. A one-shot command maps each file when first read; a
  // long-lived one (the server) maps them all at once.
  const Database* OpenDatabase(Database::Mapping mapping = Database::Mapping::kOnFirstRead);
  // Whether text output gets terminal colours.
  bool UseColor() const;

 private:
  std::unique_ptr<Database> db_;
};

// The names --pos accepts (n v a r, noun verb adj adjective adv adverb), and
// the part of speech (1-4) of one of them, 0 for none.
const std::vector<std::string>& PosOptionNames();
// The names of --pos for the two parts of speech with a hypernym taxonomy.
const std::vector<std::string>& TaxonomyPosOptionNames();
int PosOfOption(const std::string& name);

// Makes `sub` accept the program's own options (--db, --color) too.
void InheritProgramOptions(CLI::App* sub);

// Writes `text` to standard output; false when it could not be written.
bool WriteOut(const std::string& text);

// The operands of a subcommand: `given`, or for a single "-" one a line of
// standard input (blank lines passed over). False, said on the error stream,
// for a line too long to be a query.
bool ReadOperands(const std::vector<std::string>& given, std::vector<std::string>* out);

// "lexora: no entry for 'WORD'" and "Did you mean: ...?" on the error stream.
void ReportNoEntry(const Database& db, const std::string& word);

void AddDefineCommand(CLI::App& app, Context& ctx);
void AddSuggestCommand(CLI::App& app, Context& ctx);
void AddCompleteCommand(CLI::App& app, Context& ctx);
void AddRelationsCommand(CLI::App& app, Context& ctx);
void AddSearchCommand(CLI::App& app, Context& ctx);
void AddSimilarityCommand(CLI::App& app, Context& ctx);
void AddSimilarCommand(CLI::App& app, Context& ctx);
void AddMatchCommand(CLI::App& app, Context& ctx);
void AddShellCommand(CLI::App& app, Context& ctx);

// Whether standard input and output are both a terminal.
bool InteractiveTerminal();
// The interactive shell on the context's database; its exit status.
int RunShell(Context& ctx);

// A subcommand: its name and the function that adds it to the program.
struct Subcommand {
  const char* name;
  void (*add)(CLI::App& app, Context& ctx);
};

// The first argument that is not an option of the program nor its value: the
// subcommand the arguments name, "" when none.
std::string NamedSubcommand(int argc, char** argv);

// Runs the program on the arguments of main with `subcommands` (only the one
// named is built, all when none is); `alone`, when not null, runs when no
// subcommand was given at a terminal. Returns the exit status.
int Main(int argc, char** argv, std::span<const Subcommand> subcommands,
         int (*alone)(Context& ctx));

// The server program, which `serve` runs in place of this one with the same
// arguments; returns only when it cannot be started (kExitFailure, said on
// the error stream).
int RunServerProgram(char** argv);

}  // namespace lexora::cli

#endif  // LEXORA_CLI_LEXORA_COMMAND_H_
