#include "server.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "dict.h"
#include "lemmas.h"
#include "metrics.h"
#include "router.h"

namespace lexora::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::chrono::seconds kWriteTimeout{30};
constexpr std::chrono::seconds kLingerTimeout{2};  // draining a refused request's rest
constexpr std::chrono::milliseconds kAcceptRetry{100};  // after a failed accept

unsigned DefaultThreads() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace

std::optional<ListenAddress> ParseAddress(const std::string& text) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string host = text.substr(0, colon);
  std::string port_text = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    return std::nullopt;  // a v6 address needs its brackets
  }
  if (host.empty()) host = "0.0.0.0";
  unsigned port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size() || port > 65535) {
    return std::nullopt;
  }
  boost::system::error_code bad;
  net::ip::make_address(host, bad);
  if (bad) return std::nullopt;
  return ListenAddress{host, static_cast<uint16_t>(port)};
}

// A connection of either protocol, as the server's stop sees it.
class Session : public std::enable_shared_from_this<Session> {
 public:
  virtual ~Session() = default;
  // Runs on the session's strand: close when idle, else after the answer.
  virtual void Shutdown() = 0;
  virtual net::any_io_executor executor() = 0;
};

struct Server::State {
  State(const Database& d, ServerOptions o)
      : db(d), options(std::move(o)), router(db, metrics), control(net::make_strand(io)), signals(control),
        grace(control) {}

  const Database& db;
  ServerOptions options;
  net::io_context io;
  Metrics metrics;
  Router router;
  std::unique_ptr<LemmaIndex> lemmas;
  std::optional<tcp::acceptor> http_acceptor;
  std::optional<tcp::acceptor> dict_acceptor;
  net::strand<net::io_context::executor_type> control;  // acceptors, signals, grace timer
  net::signal_set signals;
  net::steady_timer grace;
  std::atomic<bool> stopping{false};
  std::string host_name;
  std::atomic<uint64_t> msg_ids{0};

  std::mutex mu;
  std::unordered_set<Session*> sessions;

  void Register(Session* s) {
    std::lock_guard lock(mu);
    sessions.insert(s);
  }
  void Unregister(Session* s) {
    bool last = false;
    {
      std::lock_guard lock(mu);
      sessions.erase(s);
      last = sessions.empty();
    }
    if (last && stopping.load()) net::post(control, [this] { grace.cancel(); });
  }

  // Counts a new connection unless the limit is reached.
  bool Admit() {
    if (metrics.open_connections() >= static_cast<int64_t>(options.max_connections)) return false;
    metrics.ConnectionOpened();
    return true;
  }

  void AcceptHttp();
  void AcceptDict();
  // After a failed accept (out of descriptors, say): try again a little later
  // rather than at once and for ever.
  void AcceptLater(void (State::*accept)());
  void Refuse(tcp::socket socket, const char* answer);
  void StopNow();
};

namespace {

// ---------------------------------------------------------------------------
// HTTP

class HttpSession final : public Session {
 public:
  HttpSession(Server::State& st, tcp::socket socket) : st_(st), stream_(std::move(socket)) {
    st_.Register(this);
  }
  ~HttpSession() override {
    st_.metrics.ConnectionClosed();
    st_.Unregister(this);
  }

  void Start() {
    net::dispatch(stream_.get_executor(), [self = Self()] { self->Read(); });
  }

  net::any_io_executor executor() override { return stream_.get_executor(); }

  void Shutdown() override {
    stopping_ = true;
    if (reading_) stream_.cancel();
  }

 private:
  std::shared_ptr<HttpSession> Self() {
    return std::static_pointer_cast<HttpSession>(shared_from_this());
  }

  void Read() {
    if (stopping_ || st_.stopping.load()) return Close();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    parser_->body_limit(kMaxBodyBytes);
    reading_ = true;
    stream_.expires_after(st_.options.header_timeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = Self()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  void OnHeader(beast::error_code ec) {
    reading_ = false;
    start_ = Clock::now();
    if (ec == http::error::header_limit) {
      // Past the limit: 414 when the request line alone did not fit, else 431.
      std::string_view seen(static_cast<const char*>(buffer_.data().data()), buffer_.size());
      std::size_t eol = seen.find('\n');
      bool line_too_long = eol == std::string_view::npos || eol + 1 > kMaxHeaderBytes;
      return Fail(line_too_long ? 414 : 431,
                  line_too_long ? "request line too long" : "request header fields too large");
    }
    if (ec == http::error::body_limit) return Fail(413, "request body too large");
    if (ec) {
      // A closed, reset, idle or too slow connection is closed without a word;
      // a malformed request is told so.
      bool parse_error = ec.category() == http::make_error_code(http::error::bad_target).category() &&
                         ec != http::error::end_of_stream && ec != http::error::partial_message;
      if (parse_error) return Fail(400, "malformed request");
      return Close();
    }
    const auto& req = parser_->get();
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      keep_alive_ = false;
      linger_ = true;
      return Send(st_.router.Handle(std::string_view(req.method_string()), std::string_view(req.target())));
    }
    if (!parser_->is_done()) {
      stream_.expires_after(st_.options.header_timeout);
      http::async_read(stream_, buffer_, *parser_,
                       [self = Self()](beast::error_code e, std::size_t) { self->OnBody(e); });
      return;
    }
    Process();
  }

  void OnBody(beast::error_code ec) {
    if (ec == http::error::body_limit) return Fail(413, "request body too large");
    if (ec) return Close();
    Process();
  }

  void Process() {
    const auto& req = parser_->get();
    keep_alive_ = req.keep_alive() && !stopping_;
    head_ = req.method() == http::verb::head;
    version_ = req.version();
    Send(st_.router.Handle(std::string_view(req.method_string()), std::string_view(req.target())));
  }

  // An answer after which the connection closes; what the client still sends
  // is read and dropped for a moment, so that it gets to see the answer.
  void Fail(unsigned status, const char* message) {
    keep_alive_ = false;
    linger_ = true;
    Send(ErrorReply(status, message));
  }

  void Send(Reply reply) {
    // Counted before the answer leaves: a client that has read it and asks
    // /metrics next must find it there.
    st_.metrics.Count(reply.endpoint, reply.status, Clock::now() - start_);
    res_ = {};
    res_.version(version_);
    res_.result(reply.status);
    res_.set(http::field::server, "lexora/1.5");
    res_.set(http::field::content_type, reply.content_type);
    res_.set("X-Content-Type-Options", "nosniff");
    for (auto& [name, value] : reply.headers) res_.set(name, value);
    res_.keep_alive(keep_alive_);
    std::size_t size = reply.body.size();
    if (!head_) res_.body() = std::move(reply.body);
    res_.content_length(size);
    stream_.expires_after(kWriteTimeout);
    http::async_write(stream_, res_, [self = Self()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
  }

  void OnWrite(beast::error_code ec) {
    head_ = false;
    version_ = 11;
    if (ec) return Close();
    if (linger_) {
      // One deadline for all of the rest, however slowly it comes.
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      stream_.expires_after(kLingerTimeout);
      return Drain();
    }
    if (!keep_alive_) return Close();
    Read();
  }

  void Drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(16384), [self = Self()](beast::error_code ec, std::size_t) {
      if (ec) return self->Close();
      self->Drain();
    });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  Server::State& st_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> res_;
  Clock::time_point start_;
  unsigned version_ = 11;
  bool keep_alive_ = true;
  bool head_ = false;
  bool linger_ = false;
  bool reading_ = false;
  bool stopping_ = false;
};

// ---------------------------------------------------------------------------
// DICT

class DictSession final : public Session {
 public:
  DictSession(Server::State& st, tcp::socket socket, std::string msg_id)
      : st_(st), stream_(std::move(socket)), protocol_(st.db, *st.lemmas, st.host_name, std::move(msg_id)) {
    st_.Register(this);
  }
  ~DictSession() override {
    st_.metrics.ConnectionClosed();
    st_.Unregister(this);
  }

  void Start() {
    net::dispatch(stream_.get_executor(), [self = Self()] {
      self->out_ = self->protocol_.Banner();
      self->Write();
    });
  }

  net::any_io_executor executor() override { return stream_.get_executor(); }

  void Shutdown() override {
    stopping_ = true;
    if (reading_) stream_.cancel();
  }

 private:
  std::shared_ptr<DictSession> Self() {
    return std::static_pointer_cast<DictSession>(shared_from_this());
  }

  void Read() {
    if (stopping_ || st_.stopping.load()) return Close();
    reading_ = true;
    stream_.expires_after(st_.options.dict_idle_timeout);
    net::async_read_until(stream_, net::dynamic_buffer(in_, kDictMaxLine), "\n",
                          [self = Self()](beast::error_code ec, std::size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(beast::error_code ec, std::size_t n) {
    reading_ = false;
    if (ec == net::error::not_found) {
      quit_ = true;
      out_ = "500 Syntax error, line too long\r\n";
      return Write();
    }
    if (ec) return Close();
    std::string_view line(in_.data(), n - 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out_ = protocol_.Handle(line, &quit_);
    in_.erase(0, n);
    st_.metrics.CountDictCommand();
    Write();
  }

  void Write() {
    stream_.expires_after(kWriteTimeout);
    net::async_write(stream_, net::buffer(out_), [self = Self()](beast::error_code ec, std::size_t) {
      if (ec || self->quit_) return self->Close();
      self->Read();
    });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  Server::State& st_;
  beast::tcp_stream stream_;
  DictProtocol protocol_;
  std::string in_;
  std::string out_;
  bool quit_ = false;
  bool reading_ = false;
  bool stopping_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// Listeners and lifetime

void Server::State::Refuse(tcp::socket socket, const char* answer) {
  metrics.ConnectionRefused();
  auto s = std::make_shared<tcp::socket>(std::move(socket));
  net::async_write(*s, net::buffer(answer, std::char_traits<char>::length(answer)), [s](beast::error_code, std::size_t) {
    beast::error_code ignored;
    s->shutdown(tcp::socket::shutdown_both, ignored);
    s->close(ignored);
  });
}

void Server::State::AcceptHttp() {
  // The acceptors live on the control strand, beside the stop that closes them.
  http_acceptor->async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || stopping.load()) return;
    if (!ec) {
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      if (Admit()) {
        std::make_shared<HttpSession>(*this, std::move(socket))->Start();
      } else {
        static const std::string answer = [] {
          const std::string body = "{\"error\":\"too many connections\"}";
          return "HTTP/1.1 503 Service Unavailable\r\nServer: lexora/1.5\r\nContent-Type: application/json\r\n"
                 "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        }();
        Refuse(std::move(socket), answer.c_str());
      }
    } else {
      return AcceptLater(&State::AcceptHttp);
    }
    AcceptHttp();
  });
}

void Server::State::AcceptDict() {
  dict_acceptor->async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || stopping.load()) return;
    if (!ec) {
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      if (Admit()) {
        std::string msg_id = "<" + std::to_string(msg_ids.fetch_add(1) + 1) + "." + std::to_string(getpid()) +
                             "@" + host_name + ">";
        std::make_shared<DictSession>(*this, std::move(socket), std::move(msg_id))->Start();
      } else {
        Refuse(std::move(socket), "420 Server temporarily unavailable\r\n");
      }
    } else {
      return AcceptLater(&State::AcceptDict);
    }
    AcceptDict();
  });
}

void Server::State::AcceptLater(void (State::*accept)()) {
  auto timer = std::make_shared<net::steady_timer>(control, kAcceptRetry);
  timer->async_wait([this, timer, accept](beast::error_code ec) {
    if (!ec && !stopping.load()) (this->*accept)();
  });
}

void Server::State::StopNow() {
  // On the control strand.
  if (stopping.exchange(true)) return;
  beast::error_code ignored;
  if (http_acceptor) http_acceptor->close(ignored);
  if (dict_acceptor) dict_acceptor->close(ignored);
  signals.cancel(ignored);
  std::vector<std::shared_ptr<Session>> live;
  {
    std::lock_guard lock(mu);
    for (Session* s : sessions) {
      if (auto p = s->weak_from_this().lock()) live.push_back(std::move(p));
    }
  }
  for (auto& s : live) {
    net::post(s->executor(), [s] { s->Shutdown(); });
  }
  if (live.empty()) return;
  // Whatever is still running after the grace period is cut off.
  grace.expires_after(options.shutdown_grace);
  grace.async_wait([this](beast::error_code ec) {
    if (!ec) io.stop();
  });
}

Server::Server(const Database& db, ServerOptions options)
    : state_(std::make_unique<State>(db, std::move(options))) {}

Server::~Server() = default;

namespace {
bool Bind(const net::strand<net::io_context::executor_type>& io, const std::string& text, std::optional<tcp::acceptor>* out, std::string* error) {
  std::optional<ListenAddress> address = ParseAddress(text);
  if (!address) {
    *error = "bad address '" + text + "' (expected ADDR:PORT)";
    return false;
  }
  tcp::endpoint endpoint(net::ip::make_address(address->host), address->port);
  beast::error_code ec;
  out->emplace(io);
  tcp::acceptor& a = **out;
  a.open(endpoint.protocol(), ec);
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on " + text + ": " + ec.message();
    out->reset();
    return false;
  }
  return true;
}
}  // namespace

bool Server::Listen(std::string* error) {
  State& st = *state_;
  if (!Bind(st.control, st.options.http, &st.http_acceptor, error)) return false;
  if (!st.options.dict.empty()) {
    if (!Bind(st.control, st.options.dict, &st.dict_acceptor, error)) return false;
    st.lemmas = std::make_unique<LemmaIndex>(st.db);
    beast::error_code ec;
    st.host_name = net::ip::host_name(ec);
    if (ec || st.host_name.empty()) st.host_name = "localhost";
  }
  return true;
}

uint16_t Server::http_port() const {
  return state_->http_acceptor ? state_->http_acceptor->local_endpoint().port() : 0;
}

uint16_t Server::dict_port() const {
  return state_->dict_acceptor ? state_->dict_acceptor->local_endpoint().port() : 0;
}

void Server::Run(bool handle_signals) {
  State& st = *state_;
  if (st.http_acceptor) st.AcceptHttp();
  if (st.dict_acceptor) st.AcceptDict();
  if (handle_signals) {
    st.signals.add(SIGINT);
    st.signals.add(SIGTERM);
    st.signals.async_wait([this](beast::error_code ec, int) {
      if (!ec) Stop();
    });
  }
  unsigned n = st.options.threads == 0 ? DefaultThreads() : st.options.threads;
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < n; ++i) pool.emplace_back([&st] { st.io.run(); });
  st.io.run();
  for (std::thread& t : pool) t.join();
}

void Server::Stop() {
  State* st = state_.get();
  net::post(st->control, [st] { st->StopNow(); });
}

}  // namespace lexora::server
