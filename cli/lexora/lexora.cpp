// lexora: definitions, suggestions, completions and relations of the Lexora
// database for people and scripts. `serve` is a program of its own, run in
// place of this one: a lookup then starts without the server's code, its
// libraries and their start-up.
#include <string>

#include "command.h"
#include "serve_command.h"

namespace lexora::cli {
namespace {

// `serve` as the program's help lists it. The arguments that name it run the
// server program before any parsing; chosen here all the same, it does too.
void AddServeEntry(CLI::App& app, Context& ctx) {
  app.add_subcommand("serve", server::kServeSummary)->callback([&ctx] {
    ctx.action = [&ctx] { return RunServerProgram(ctx.argv); };
  });
}

constexpr Subcommand kSubcommands[] = {
    {"define", AddDefineCommand},     {"suggest", AddSuggestCommand},
    {"complete", AddCompleteCommand}, {"relations", AddRelationsCommand},
    {"search", AddSearchCommand},     {"similarity", AddSimilarityCommand},
    {"similar", AddSimilarCommand},   {"match", AddMatchCommand},
    {"shell", AddShellCommand},       {"serve", AddServeEntry},
};

}  // namespace
}  // namespace lexora::cli

int main(int argc, char** argv) {
  using namespace lexora::cli;
  if (NamedSubcommand(argc, argv) == "serve") return RunServerProgram(argv);
  return Main(argc, argv, kSubcommands, RunShell);
}
