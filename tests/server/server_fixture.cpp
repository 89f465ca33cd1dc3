/*
 * Runs a real server inside the test process and talks to it over loopback sockets. The
 * constructor opens the database, binds the ports and only then starts the serving thread, so a
 * client may connect as soon as the object exists. Get makes a well-formed request and parses the
 * answer, while Exchange sends raw bytes and returns whatever comes back, which suits malformed or
 * partial input. Encode prepares text for a request target.
 */
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "support/test_support.h"

namespace server_testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

lexora::server::ServerOptions RunningServer::Defaults() {
  lexora::server::ServerOptions o;
  // Port 0 lets the system pick a free port, so servers running side by side don't collide;
  // http_port() and dict_port() tell which were chosen.
  o.http = "127.0.0.1:0";
  o.dict = "127.0.0.1:0";
  o.threads = 4;
  return o;
}

RunningServer::RunningServer(lexora::server::ServerOptions options) {
  std::string error;
  db_ = lexora::Database::Open(testing_support::sample_dict(), &error);
  if (!db_) throw std::runtime_error("cannot open the sample database: " + error);
  server_ = std::make_unique<lexora::server::Server>(*db_, std::move(options));
  // Listening happens on the caller's thread so that a failure can be thrown from here, before
  // there is a thread to join.
  if (!server_->Listen(&error)) throw std::runtime_error(error);
  thread_ = std::thread([this] { server_->Run(false); });
}

std::chrono::milliseconds RunningServer::StopAndWait() {
  auto start = std::chrono::steady_clock::now();
  // After the first stop the thread is no longer joinable, so a second call, such as the
  // destructor's, does nothing and returns almost zero.
  if (thread_.joinable()) {
    server_->Stop();
    thread_.join();
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// Destroying a std::thread that is still joinable ends the process, so the join has to come before
// the members go.
RunningServer::~RunningServer() { StopAndWait(); }

Response Get(uint16_t port, const std::string& target, const std::string& method) {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(10));
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  http::request<http::empty_body> req(http::string_to_verb(method), target, 11);
  req.set(http::field::host, "127.0.0.1");
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  // An answer to HEAD may announce a Content-Length yet send no body; without this the parser
  // would wait for those bytes.
  if (method == "HEAD") parser.skip(true);
  http::read(stream, buffer, parser);
  const auto& res = parser.get();
  Response out;
  out.status = res.result_int();
  for (const auto& field : res) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // When a field is repeated, the last value replaces the earlier ones.
    out.headers[name] = std::string(field.value());
  }
  out.body = res.body();
  return out;
}

std::string Exchange(uint16_t port, const std::string& bytes, bool half_close,
                     std::chrono::milliseconds wait) {
  net::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  std::string received;
  char chunk[65536];
  // Write and read at once, so that a server answering early cannot block us.
  std::size_t written = 0;
  // Held in a std::function so that the handler can call it again for the rest after a partial
  // write. The captures by reference hold because the handlers run only inside run_for below.
  std::function<void()> write_more = [&] {
    if (written == bytes.size()) {
      if (half_close) {
        beast::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_send, ignored);
      }
      return;
    }
    socket.async_write_some(net::buffer(bytes.data() + written, bytes.size() - written),
                            [&](beast::error_code ec, std::size_t n) {
                              if (ec) return;
                              written += n;
                              write_more();
                            });
  };
  std::function<void()> read_more = [&] {
    socket.async_read_some(net::buffer(chunk), [&](beast::error_code ec, std::size_t n) {
      received.append(chunk, n);
      // End of stream or an error starts no further read, so run_for can run out of work and
      // return before the wait is over.
      if (!ec) read_more();
    });
  };
  write_more();
  read_more();
  io.run_for(wait);
  return received;
}

std::string Encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char would break both isalnum and the shift: byte E9 gives
  // hex[14] and hex[9], so %E9.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace server_testing
