#include "serve_command.h"

#include <cstdio>
#include <memory>
#include <string>

#include "lexora/database.h"
#include "server.h"

namespace lexora::server {

namespace {
struct ServeArgs {
  ServerOptions options;
  std::string db;
};
}  // namespace

CLI::App* RegisterServe(CLI::App& app) {
  auto args = std::make_shared<ServeArgs>();
  CLI::App* serve = app.add_subcommand("serve", "Serve the database over HTTP/JSON (with a web page) and DICT");
  serve->add_option("--http", args->options.http, "Address of the HTTP listener, ADDR:PORT")
      ->capture_default_str();
  serve->add_option("--dict", args->options.dict, "Address of the DICT (RFC 2229) listener; off unless given");
  serve->add_option("--db", args->db, "Database directory (default: LXSEARCHDIR, else the installed one)");
  serve->add_option("--threads", args->options.threads, "Worker threads (default: one per core)")
      ->check(CLI::Range(1u, 1024u));
  serve->add_option("--max-connections", args->options.max_connections, "Most connections open at once")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 20));
  serve->callback([args] {
    for (const std::string* address : {&args->options.http, &args->options.dict}) {
      if (!address->empty() && !ParseAddress(*address)) {
        throw CLI::ValidationError("bad address '" + *address + "' (expected ADDR:PORT)");
      }
    }
    std::string dir = args->db.empty() ? Database::DefaultDirectory() : args->db;
    std::string error;
    std::unique_ptr<Database> db = Database::Open(dir, &error);
    if (!db) {
      std::fprintf(stderr, "%slexora: cannot open the database in %s\n", error.c_str(), dir.c_str());
      throw CLI::RuntimeError(1);
    }
    Server server(*db, args->options);
    if (!server.Listen(&error)) {
      std::fprintf(stderr, "lexora: %s\n", error.c_str());
      throw CLI::RuntimeError(1);
    }
    // One line saying where it listens; tests and scripts read the ports from it.
    std::string host = ParseAddress(args->options.http)->host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    std::string line = "lexora: serving http://" + host + ":" + std::to_string(server.http_port()) + "/";
    if (server.dict_port() != 0) line += " and dict on port " + std::to_string(server.dict_port());
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    server.Run(true);
  });
  return serve;
}

}  // namespace lexora::server
