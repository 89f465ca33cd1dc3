// The network server: HTTP/JSON (and the web page) and, when asked, the DICT
// protocol, on one event loop per thread over one shared, read-only
// database. Stateless: replicas behind a load balancer are alike.
#ifndef LEXORA_SERVER_SERVER_H_
#define LEXORA_SERVER_SERVER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "catalog.h"
#include "conventions.h"
#include "lemmas.h"
#include "lexora/database.h"

namespace lexora::server {

inline constexpr std::size_t kMaxHeaderBytes = 8192;  // request line plus header fields
inline constexpr std::size_t kMaxBodyBytes = 65536;   // a body sent with GET is read and dropped
// What the answers of 256 KiB or more waiting for slow clients may hold
// together; past it such an answer is "busy" (HTTP 503, DICT 420).
inline constexpr std::size_t kMaxHeldAnswerBytes = std::size_t{256} << 20;

struct ListenAddress {
  std::string host;   // numeric address
  uint16_t port = 0;  // 0: any free port
};

// "ADDR:PORT", "[v6]:PORT", "localhost:PORT" or ":PORT" (all interfaces).
// Nothing when malformed.
std::optional<ListenAddress> ParseAddress(const std::string& text);

struct ServerOptions {
  std::string http = "127.0.0.1:8080";
  std::string dict;                    // empty: no DICT listener
  unsigned threads = 0;                // event loops, a thread each; 0: one per core
  unsigned workers = 0;                // threads for costly requests; 0: half the cores, at least 2
  std::size_t max_connections = 1024;  // HTTP connections open at once
  std::size_t max_dict_connections = 256;        // DICT connections open at once
  std::size_t max_per_address = 64;              // connections of one client address, each protocol
  std::size_t max_queued_work = 256;             // costly requests waiting for a worker
  std::size_t max_matches = kDefaultMaxMatches;  // lemmas one DICT MATCH reply lists at most
  std::chrono::milliseconds idle_timeout{10000};   // a kept-alive HTTP connection between requests
  std::chrono::milliseconds header_timeout{5000};  // a request's header, from its first byte
  std::chrono::milliseconds dict_idle_timeout{60000};  // between DICT commands
  // Between DICT commands while the DICT slots are nearly all taken: the
  // connections idle longest go first.
  std::chrono::milliseconds dict_crowded_idle_timeout{2000};
  std::chrono::milliseconds request_timeout{5000};  // one request's work, queueing included
  std::chrono::milliseconds shutdown_grace{10000};  // in-flight work after a stop
  HttpOptions http_options;                         // compression, caching, CORS
};

class Server {
 public:
  // Serves the databases of `catalog`, which outlives the server.
  Server(const Catalog& catalog, ServerOptions options);
  // Serves one session as the database "lexora".
  Server(const Database& db, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the listeners. False with *error set when an address is malformed
  // or cannot be bound.
  bool Listen(std::string* error);
  // Bound ports (after Listen); 0 for a listener that is off.
  uint16_t http_port() const;
  uint16_t dict_port() const;

  // Serves until Stop() (or SIGTERM/SIGINT when `handle_signals`), then lets
  // the requests in flight finish, stops what still runs when the grace
  // period ends, and returns. Runs the event loops, one on the calling
  // thread, and the workers.
  void Run(bool handle_signals);
  // Stops accepting, closes idle connections, finishes the rest. Any thread.
  void Stop();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace lexora::server

#endif  // LEXORA_SERVER_SERVER_H_
