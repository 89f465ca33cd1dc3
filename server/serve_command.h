// The `serve` subcommand of the lexora program.
#ifndef LEXORA_SERVER_SERVE_COMMAND_H_
#define LEXORA_SERVER_SERVE_COMMAND_H_

#include <CLI/CLI.hpp>

namespace lexora::server {

// Adds `serve` to `app`. Its callback serves until SIGTERM/SIGINT and returns;
// a database or address that fails throws CLI::RuntimeError (exit status 1).
CLI::App* RegisterServe(CLI::App& app);

}  // namespace lexora::server

#endif  // LEXORA_SERVER_SERVE_COMMAND_H_
