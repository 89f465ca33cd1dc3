// The `serve` subcommand of the lexora program.
#ifndef LEXORA_SERVER_SERVE_COMMAND_H_
#define LEXORA_SERVER_SERVE_COMMAND_H_

#include <CLI/CLI.hpp>
#include <functional>

#include "lexora/database.h"

namespace lexora::server {

// What `serve` does, as the program's help lists it.
inline constexpr char kServeSummary[] =
    "Serve the database over HTTP/JSON (with a web page) and DICT";

// Adds `serve` to `app`. When it is chosen, `*action` becomes a function that
// opens the database with `open_database` (null: it has said why), serves
// until SIGTERM/SIGINT and returns 0, or `failure_status` when the database
// or a listener fails. Malformed addresses are usage errors of the parse.
CLI::App* AddServeCommand(CLI::App& app, std::function<int()>* action,
                          std::function<const Database*()> open_database, int failure_status);

}  // namespace lexora::server

#endif  // LEXORA_SERVER_SERVE_COMMAND_H_
