// A server on the sample database in a thread of the test, and small HTTP and
// raw-socket clients for talking to it.
#ifndef LEXORA_TESTS_SERVER_SERVER_FIXTURE_H_
#define LEXORA_TESTS_SERVER_SERVER_FIXTURE_H_

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "lexora/database.h"
#include "server.h"

namespace server_testing {

// Opens the sample database and serves it on free ports of 127.0.0.1 until
// the object goes away.
class RunningServer {
 public:
  explicit RunningServer(lexora::server::ServerOptions options = Defaults());
  ~RunningServer();

  static lexora::server::ServerOptions Defaults();
  const lexora::Database& db() const { return *db_; }
  uint16_t http_port() const { return server_->http_port(); }
  uint16_t dict_port() const { return server_->dict_port(); }
  // Stops the server and waits for Run to return; how long that took.
  std::chrono::milliseconds StopAndWait();

 private:
  std::unique_ptr<lexora::Database> db_;
  std::unique_ptr<lexora::server::Server> server_;
  std::thread thread_;
};

struct Response {
  unsigned status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One request on a fresh connection.
Response Get(uint16_t port, const std::string& target, const std::string& method = "GET");

// Writes `bytes` to a fresh connection (then shuts down the sending side when
// `half_close`) and returns all that comes back until the server closes or
// `wait` passes.
std::string Exchange(uint16_t port, const std::string& bytes, bool half_close = false,
                     std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

// Percent-encodes every byte outside the unreserved set.
std::string Encode(const std::string& text);

}  // namespace server_testing

#endif  // LEXORA_TESTS_SERVER_SERVER_FIXTURE_H_
