// The lexora program's parsing and dispatch, shared by the program and by
// the server program its `serve` runs.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "lexora/database.h"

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

// The first argument that is not an option of the program nor its value: the
// subcommand the arguments name, if any.
std::string NamedSubcommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--db" || a == "--color") {
      ++i;  // its value
      continue;
    }
    if (a.empty() || a[0] == '-') continue;
    return std::string(a);
  }
  return "";
}

int Main(int argc, char** argv, std::span<const Subcommand> subcommands, int (*alone)(Context&)) {
  Context ctx;
  ctx.argv = argv;
  CLI::App app{
      "Definitions, suggestions, completions and relations of the Lexora lexical database.",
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

  // Building every option of every subcommand is most of what the program
  // does before a lookup: only the one the arguments name is built, all of
  // them when they name none (for the program's help and its errors).
  const std::string named = NamedSubcommand(argc, argv);
  const bool known = std::any_of(subcommands.begin(), subcommands.end(),
                                 [&](const Subcommand& s) { return named == s.name; });
  for (const Subcommand& s : subcommands)
    if (!known || named == s.name) s.add(app, ctx);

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
    std::string text =
        std::string("lexora ") + Release() + "\ndatabase: " + ctx.DatabaseDirectory() + "\n";
    return WriteOut(text) ? kExitOk : kExitFailure;
  }
  if (!ctx.action) {
    if (alone != nullptr && InteractiveTerminal()) return alone(ctx);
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
