// lexora: definitions, suggestions, completions and relations of the Lexora
// database for people and scripts.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "lexora/database.h"
#include "serve_command.h"

namespace lexora::cli {
namespace {

// The subcommand the arguments chose, or the program itself.
const CLI::App* Chosen(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->parsed()) return sub;
  }
  return &app;
}

// The help of what the arguments chose, named as it is typed.
std::string Help(const CLI::App& app) {
  const CLI::App* chosen = Chosen(app);
  return chosen == &app ? app.help() : chosen->help(app.get_name());
}

// One line naming the fault, then the usage of what was being parsed.
int UsageError(const CLI::App& app, const std::string& what) {
  std::fprintf(stderr, "lexora: %s\n", what.c_str());
  std::fputs(Help(app).c_str(), stderr);
  return kExitUsage;
}

// CLI11's messages, said the way this program says them.
std::string Describe(const CLI::App& app, const CLI::ParseError& e,
                     const std::vector<std::string>& args) {
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr && Chosen(app) == &app) {
    for (const std::string& a : args) {
      if (a.empty() || a[0] == '-') continue;
      return "unknown subcommand '" + a + "'";
    }
  }
  std::string what = e.what();
  if (!what.empty() && what.back() == '\n') what.pop_back();
  return what;
}

}  // namespace

int Main(int argc, char** argv) {
  Context ctx;
  CLI::App app{"Definitions, suggestions, completions and relations of the Lexora lexical database.",
               "lexora"};
  app.footer(
      "Exit status: 0 found, 1 nothing found, 2 usage error, 3 database or output failure.\n"
      "The database is --db DIR, else $LXSEARCHDIR, else the installed one.");
  app.fallthrough();
  app.require_subcommand(0, 1);
  bool version = false;
  app.add_flag("--version", version, "Show the release and the database directory in use");
  app.add_option("--db", ctx.db_option, "Database directory")->type_name("DIR");
  app.add_flag("--verbose", ctx.verbose, "Say in detail why a database cannot be opened");
  app.add_option("--color", ctx.color, "Colour text output: auto (on a terminal), always, never")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->type_name("WHEN");

  AddDefineCommand(app, ctx);
  AddSuggestCommand(app, ctx);
  AddCompleteCommand(app, ctx);
  AddRelationsCommand(app, ctx);
  AddSearchCommand(app, ctx);
  AddSimilarityCommand(app, ctx);
  AddSimilarCommand(app, ctx);
  AddMatchCommand(app, ctx);
  AddShellCommand(app, ctx);
  server::AddServeCommand(app, &ctx.action, [&ctx] { return ctx.OpenDatabase(Database::Mapping::kAtOpen); }, kExitFailure);

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(Help(app).c_str(), stdout);
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    return UsageError(app, Describe(app, e, args));
  }

  if (version) {
    std::string text = std::string("lexora ") + Release() + "\ndatabase: " + ctx.DatabaseDirectory() + "\n";
    return WriteOut(text) ? kExitOk : kExitFailure;
  }
  if (!ctx.action) {
    if (InteractiveTerminal()) return RunShell(ctx);  // lexora alone, at a terminal
    return UsageError(app, "a subcommand is required");
  }
  int status = ctx.action();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("lexora: cannot write the output\n", stderr);
    return kExitFailure;
  }
  return status;
}

}  // namespace lexora::cli

int main(int argc, char** argv) { return lexora::cli::Main(argc, argv); }
