/*
 * Builds the command line of `serve` and the deferred action behind it. AddServeCommand binds each
 * option to heap-held values, parsing fills and checks them, and the subcommand's callback merely
 * stores a function in `*action`. Only when the caller runs that function are the databases
 * opened, the listeners bound and the server run, in that order, each failure ending it with the
 * caller's failure status.
 */
#include "serve_command.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "server.h"

namespace lexora::server {

namespace {

// The options bounding what one client or one request may take.
void AddLimitOptions(CLI::App& serve, ServerOptions& o) {
  // At least 1, because Admit refuses once the open count reaches the limit: 0 would turn every
  // connection away.
  serve
      .add_option("--max-dict-connections", o.max_dict_connections,
                  "Most DICT connections open at once")
      ->type_name("N")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 20));
  serve
      .add_option("--max-per-address", o.max_per_address,
                  "Most connections of one client address, each protocol")
      ->type_name("N")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 20));
  // No default is shown because 0 stands for automatic, which the range keeps a user from typing:
  // 8 usable cores give 4 workers, 2 cores still give 2.
  serve
      .add_option("--workers", o.workers,
                  "Threads for costly requests (default: half the cores, at least 2)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  serve
      .add_option_function<double>(
          "--request-timeout",
          [&o](double seconds) {
            // The cast drops fractions of a millisecond, so 0.0025 becomes 2 ms; the lower bound
            // of 0.001 keeps the budget from becoming zero.
            o.request_timeout = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
          },
          "Seconds one costly request may run (default 5)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.001, 3600.0));
  serve
      .add_option_function<double>(
          "--shutdown-grace",
          [&o](double seconds) {
            // Zero is allowed here: the first sweep after the stop then cuts off whatever is still
            // running.
            o.shutdown_grace = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
          },
          "Seconds requests in flight may take to finish after SIGTERM (default 10)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, 3600.0));
}

}  // namespace

CLI::App* AddServeCommand(CLI::App& app, std::function<int()>* action,
                          std::function<const Database*()> open_database, int failure_status) {
  // The options keep plain references into these objects, which must therefore outlive this call.
  // The callback and the action share their ownership, so the values last through the parse and
  // through the run.
  auto options = std::make_shared<ServerOptions>();
  auto databases = std::make_shared<std::vector<std::string>>();
  auto max_age = std::make_shared<long long>(kDefaultMaxAge.count());
  const CLI::Validator address(
      [](std::string& text) {
        // An empty result means accepted. ":8080" passes as all IPv4 interfaces, while "::1:8080"
        // fails for want of brackets.
        return ParseAddress(text) ? std::string() : "'" + text + "' is not an address ADDR:PORT";
      },
      "");
  CLI::App* serve = app.add_subcommand("serve", kServeSummary);
  serve->fallthrough();  // the program's --db and friends
  serve->footer(
      "Exit status: 0 stopped by SIGTERM or SIGINT, once the requests under way were answered;\n"
      "2 usage error; " +
      std::to_string(failure_status) + " database unusable or a listener that cannot be bound.");
  serve->add_option("--http", options->http, "HTTP listener")
      ->type_name("ADDR:PORT")
      ->capture_default_str()
      ->check(address);
  serve->add_option("--dict", options->dict, "DICT (RFC 2229) listener, off unless given")
      ->type_name("ADDR:PORT")
      ->check(address);
  serve
      ->add_option(
          "--db", *databases,
          "A database to serve, NAME=DIR (DIR alone: the database lexora); repeat for more, the "
          "first is the default. Without it: the program's database as lexora")
      ->type_name("NAME=DIR")
      ->check(CLI::Validator(
          [](std::string& text) {
            // The parsed value is dropped here; the action parses the same text again and
            // dereferences the result unchecked, relying on this check.
            return ParseNamedDirectory(text)
                       ? std::string()
                       : "'" + text + "' is not NAME=DIR (NAME: letters, digits, _ - .)";
          },
          ""));
  serve
      ->add_option("--cors", options->http_options.cors_origin,
                   "Let pages of ORIGIN (or * for any) read the answers (CORS); off unless given")
      ->type_name("ORIGIN");
  serve->add_option("--max-age", *max_age, "Cache-Control max-age of the answers, in seconds")
      ->type_name("SECONDS")
      ->capture_default_str()
      ->check(CLI::Range(0LL, 365LL * 86400));
  serve
      ->add_option("--threads", options->threads,
                   "Event loops, one thread each (default: one per core)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  serve
      ->add_option("--max-connections", options->max_connections,
                   "Most HTTP connections open at once")
      ->type_name("N")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 20));
  AddLimitOptions(*serve, *options);
  serve->add_option("--max-matches", options->max_matches, "Most lemmas one DICT MATCH reply lists")
      ->type_name("N")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 24));
  serve->callback([action, options, databases, max_age, open_database, failure_status] {
    *action = [options, databases, max_age, open_database, failure_status] {
      options->http_options.max_age = std::chrono::seconds(*max_age);
      std::vector<NamedDirectory> named_dirs;
      for (const std::string& text : *databases) named_dirs.push_back(*ParseNamedDirectory(text));
      if (named_dirs.empty()) {
        // Called only when no --db was given to `serve`. Just the directory is taken from the
        // result, and the catalog opens it like any named one.
        const Database* db = open_database();
        if (db == nullptr) return failure_status;
        named_dirs.push_back({kDefaultDatabaseName, db->directory()});
      }
      std::string error;
      std::unique_ptr<Catalog> catalog =
          Catalog::Open(named_dirs, true, &error);  // tables made before serving
      if (!catalog) {
        std::fprintf(stderr, "lexora: %s\n", error.c_str());
        return failure_status;
      }
      // The server keeps a reference to the catalog, so the catalog is declared first and
      // destroyed last.
      Server server(*catalog, *options);
      if (!server.Listen(&error)) {
        std::fprintf(stderr, "lexora: %s\n", error.c_str());
        return failure_status;
      }
      // One line saying where it listens; tests and scripts read the ports from it.
      std::string host = ParseAddress(options->http)->host;
      if (host.find(':') != std::string::npos) host = "[" + host + "]";
      // The port comes from the bound socket, so with port 0 the line shows the one the system
      // chose.
      std::string line =
          "lexora: serving http://" + host + ":" + std::to_string(server.http_port()) + "/";
      if (server.dict_port() != 0)
        line += " and dict on port " + std::to_string(server.dict_port());
      // A republished directory is served within a poll, or at once on SIGHUP.
      catalog->Watch(kRepublishPoll, true);
      std::printf("%s\n", line.c_str());
      // Run blocks until the server stops, and output to a pipe is buffered: unflushed, the line
      // would not reach a waiting script in time.
      std::fflush(stdout);
      server.Run(true);
      return 0;
    };
  });
  return serve;
}

}  // namespace lexora::server
