// The server program: `lexora serve`, which the lexora program runs in place
// of itself with the same arguments.
#include "command.h"
#include "serve_command.h"

namespace lexora::cli {
namespace {

void AddServe(CLI::App& app, Context& ctx) {
  server::AddServeCommand(
      app, &ctx.action, [&ctx] { return ctx.OpenDatabase(Database::Mapping::kAtOpen); },
      kExitFailure);
}

constexpr Subcommand kSubcommands[] = {{"serve", AddServe}};

}  // namespace
}  // namespace lexora::cli

int main(int argc, char** argv) {
  return lexora::cli::Main(argc, argv, lexora::cli::kSubcommands, nullptr);
}
