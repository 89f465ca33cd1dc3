#include "server.h"

#include <malloc.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <map>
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
#include "work_pool.h"

namespace lexora::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
// Sockets bound to one loop's io_context: no type-erased executor per call.
using Socket = net::basic_stream_socket<tcp, net::io_context::executor_type>;

namespace {

constexpr std::chrono::milliseconds kWriteTimeout{30000};
// After its work was told to stop, how long a request may take to notice
// before its connection is closed all the same.
constexpr std::chrono::milliseconds kStopSlack{1000};
// An answer this large is counted while it is held, and memory is handed
// back to the system once none such is held any more.
constexpr std::size_t kLargeAnswerBytes = 256 * 1024;
constexpr std::chrono::milliseconds kTrimInterval{1000};  // at most one trim per interval
// The DICT slots count as crowded past this share (in eighths) of the limit.
constexpr std::size_t kCrowdedEighths = 7;
constexpr std::chrono::milliseconds kLingerTimeout{2000};  // draining a refused request's rest
constexpr std::chrono::milliseconds kAcceptRetry{100};     // after a failed accept
// How often a loop looks for connections past their deadline: an eighth of
// the shortest timeout, within these bounds.
constexpr std::chrono::milliseconds kMinSweep{5};
constexpr std::chrono::milliseconds kMaxSweep{250};

enum class Protocol : std::size_t { kHttp, kDict, kCount };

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
  if (host == "localhost") host = "127.0.0.1";  // the one name taken: it needs no resolver
  unsigned port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size() ||
      port > 65535) {
    return std::nullopt;
  }
  boost::system::error_code bad;
  net::ip::make_address(host, bad);
  if (bad) return std::nullopt;
  return ListenAddress{host, static_cast<uint16_t>(port)};
}

namespace {
class Session;
}  // namespace

// One event loop: an io_context run by one thread, the connections it
// serves, and the sweep that closes those past their deadline. Everything
// here but `load` is touched by the loop's own thread alone.
struct Loop {
  Loop(Server::State& s, std::size_t i) : state(s), index(i), io(1), sweep(io) {}
  ~Loop() { destroying = true; }  // what the io_context still holds goes without a word to us

  Server::State& state;
  const std::size_t index;  // also the loop's shard of the metrics
  std::unordered_set<Session*> sessions;
  std::atomic<int> load{0};  // connections given to this loop and not yet gone; any thread
  bool stopping = false;
  bool destroying = false;
  Clock::time_point grace_end = Clock::time_point::max();
  Clock::time_point last_trim{};  // the clock's epoch: long before any first trim
  std::chrono::milliseconds sweep_period{kMaxSweep};
  net::io_context io;
  net::steady_timer sweep;

  void Add(Session* s) { sessions.insert(s); }
  void Remove(Session* s) {
    load.fetch_sub(1, std::memory_order_relaxed);
    if (destroying) return;
    sessions.erase(s);
    if (stopping && sessions.empty()) sweep.cancel();
  }
  void StartSweep();
  void Sweep();
  // While the DICT slots are crowded: closes this loop's DICT connections idle
  // past the crowded timeout, the longest idle first.
  void CloseCrowdedIdle(Clock::time_point now);
  // Stops this loop's connections: the idle ones at once, the others after
  // their answer; the loop ends with the last, or when the grace runs out.
  void Drain();
};

struct Server::State {
  State(const Database& d, ServerOptions o)
      // Every version with its tables of suggestions and matches, made before
      // anyone is answered (HTTP asks for them too).
      : State(Catalog::Borrow(d, true), nullptr, std::move(o)) {
  }  // o moves once all arguments are made
  State(std::unique_ptr<Catalog> own, const Catalog* shared, ServerOptions&& o)
      : owned_catalog(std::move(own)),
        catalog(shared != nullptr ? *shared : *owned_catalog),
        options(std::move(o)),
        router(catalog, metrics, options.http_options) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < catalog.size(); ++i) names.push_back(catalog.NameAt(i));
    metrics.SetDatabases(std::move(names));
    unsigned n = options.threads == 0 ? DefaultThreads() : options.threads;
    for (unsigned i = 0; i < n; ++i) loops.push_back(std::make_unique<Loop>(*this, i));
    signals.emplace(loops[0]->io);
    unsigned workers = options.workers != 0 ? options.workers : std::max(2u, DefaultThreads() / 2);
    pool.emplace(workers, options.max_queued_work);
  }

  std::unique_ptr<Catalog> owned_catalog;
  const Catalog& catalog;
  ServerOptions options;
  Metrics metrics;
  Router router;
  // Connections open, by protocol and by client address and protocol.
  std::mutex clients_mutex;
  std::array<std::size_t, static_cast<std::size_t>(Protocol::kCount)> open{};
  std::map<net::ip::address, std::array<std::size_t, static_cast<std::size_t>(Protocol::kCount)>>
      per_address;
  std::atomic<bool> dict_crowded{false};

  // Answers of kLargeAnswerBytes or more held now, their bytes, and whether
  // one was let go since memory was last handed back.
  std::atomic<int64_t> large_answers{0};
  std::atomic<int64_t> large_answer_bytes{0};
  std::atomic<bool> trim_wanted{false};
  // Sessions left in a loop's queue when it is destroyed still release what
  // they counted: everything above outlives the loops.

  // The listeners, the signals and the stop live on the first loop.
  std::vector<std::unique_ptr<Loop>> loops;
  std::optional<tcp::acceptor> http_acceptor;
  std::optional<tcp::acceptor> dict_acceptor;
  std::optional<net::signal_set> signals;
  std::size_t next_loop = 0;  // first loop's thread
  std::atomic<bool> stopping{false};
  std::string host_name;
  std::atomic<uint64_t> msg_ids{0};
  // The costly work of every loop; made after the loops, so gone before them.
  std::optional<WorkPool> pool;

  Loop& control() { return *loops[0]; }

  std::size_t Limit(Protocol p) const {
    return p == Protocol::kHttp ? options.max_connections : options.max_dict_connections;
  }

  // Counts a new connection unless its protocol's limit or its address's
  // share is reached.
  bool Admit(Protocol p, const net::ip::address& from) {
    const auto k = static_cast<std::size_t>(p);
    std::lock_guard<std::mutex> lock(clients_mutex);
    if (open[k] >= Limit(p)) return false;
    auto& mine = per_address[from];
    if (mine[k] >= options.max_per_address) {
      if (mine[0] + mine[1] == 0) per_address.erase(from);
      return false;
    }
    ++mine[k];
    ++open[k];
    if (p == Protocol::kDict) dict_crowded = open[k] * 8 >= Limit(p) * kCrowdedEighths;
    metrics.ConnectionOpened();
    return true;
  }
  // A connection Admit counted has gone.
  void Release(Protocol p, const net::ip::address& from) {
    const auto k = static_cast<std::size_t>(p);
    std::lock_guard<std::mutex> lock(clients_mutex);
    --open[k];
    auto it = per_address.find(from);
    if (it != per_address.end() && --it->second[k] == 0 && it->second[0] + it->second[1] == 0)
      per_address.erase(it);
    if (p == Protocol::kDict) dict_crowded = open[k] * 8 >= Limit(p) * kCrowdedEighths;
    metrics.ConnectionClosed();
  }

  // The loop with the fewest connections, taking turns among equals.
  Loop& PickLoop() {
    std::size_t best = next_loop % loops.size();
    for (std::size_t k = 1; k < loops.size(); ++k) {
      std::size_t i = (next_loop + k) % loops.size();
      if (loops[i]->load.load(std::memory_order_relaxed) <
          loops[best]->load.load(std::memory_order_relaxed))
        best = i;
    }
    next_loop = best + 1;
    loops[best]->load.fetch_add(1, std::memory_order_relaxed);
    return *loops[best];
  }

  template <class MakeSession>
  void Accept(tcp::acceptor& acceptor, Protocol protocol, const char* refusal, MakeSession make);
  // After a failed accept (out of descriptors, say): try again a little later
  // rather than at once and for ever.
  template <class Retry>
  void AcceptLater(Retry retry);
  void Refuse(Socket socket, const char* answer);
  void StopNow();
};

namespace {

// A connection of either protocol: its socket, its deadline, its place in
// its loop, and the costly work it waits for, if any.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Loop& loop, Socket socket, Protocol protocol, net::ip::address from)
      : loop_(loop), st_(loop.state), socket_(std::move(socket)), protocol_(protocol), from_(from) {
    loop_.Add(this);
  }
  virtual ~Session() {
    LetGoOfAnswer();
    st_.Release(protocol_, from_);
    loop_.Remove(this);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Close when waiting for a request, else after the answer in progress.
  void Shutdown() {
    stopping_ = true;
    if (reading_) {
      beast::error_code ignored;
      socket_.cancel(ignored);
    }
  }
  Clock::time_point deadline() const { return deadline_; }
  // Looks at the connection's progress, before its deadline is checked.
  virtual void Tick() {}
  Protocol protocol() const { return protocol_; }
  // Waiting for the next request or command, and since when.
  bool idle() const { return reading_ && idle_; }
  Clock::time_point idle_since() const { return idle_since_; }
  // The deadline has passed. Work in flight is told to stop and gets a moment
  // to answer; anything else fails and the session goes.
  void Expire() {
    if (work_ && !work_->stopped()) {
      StopWork(StopReason::kBudget);
      Within(kStopSlack);
      return;
    }
    Close();
  }
  // Tells the work in flight, if any, to stop.
  void StopWork(StopReason why) {
    if (!work_ || work_->stopped()) return;
    work_->Stop(why);
    st_.metrics.CountStoppedWork(static_cast<std::size_t>(why));
  }
  void Close() {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

 protected:
  template <class T>
  std::shared_ptr<T> Self() {
    return std::static_pointer_cast<T>(shared_from_this());
  }
  bool Stopping() const { return stopping_ || loop_.stopping; }
  void Within(std::chrono::milliseconds timeout) { deadline_ = Clock::now() + timeout; }
  void WaitingSince(Clock::time_point t) {
    idle_ = true;
    idle_since_ = t;
  }

  // Runs `job` on a worker with a fresh stop flag and the request's budget,
  // then `done` back on this loop. While it runs, a client that closes its
  // end stops it. False when no worker will take it (the caller answers busy).
  template <class Job, class Done>
  bool RunCostly(Job job, Done done) {
    work_ = std::make_shared<Work>();
    Within(st_.options.request_timeout);
    auto self = shared_from_this();
    bool queued = st_.pool->Submit(
        [self, work = work_, job = std::move(job), done = std::move(done)]() mutable {
          auto result = work->stopped() ? decltype(job(work->flag())){} : job(work->flag());
          // Every reference to the session goes back to its loop with the
          // answer: the last one must not be let go on this thread.
          net::io_context& io = self->loop_.io;
          net::post(io, [self = std::move(self), job = std::move(job), done = std::move(done),
                         result = std::move(result)]() mutable {
            self->EndWatch();
            done(std::move(result));
          });
        });
    if (!queued) {
      work_.reset();
      return false;
    }
    Watch();
    return true;
  }
  // Why the finished work was stopped (kNone: it ran to its end); the work
  // is forgotten.
  StopReason TakeWork() {
    StopReason why = work_ ? work_->reason() : StopReason::kNone;
    work_.reset();
    return why;
  }

  // An answer of `bytes` is to be held until LetGoOfAnswer. False when the
  // large answers held already leave no room for it (the caller answers
  // busy instead): clients that never read cannot make the server hold
  // more than kMaxHeldAnswerBytes.
  bool HoldAnswer(std::size_t bytes) {
    LetGoOfAnswer();
    if (bytes < kLargeAnswerBytes) return true;
    const auto n = static_cast<int64_t>(bytes);
    if (st_.large_answer_bytes.fetch_add(n, std::memory_order_relaxed) + n >
        static_cast<int64_t>(kMaxHeldAnswerBytes)) {
      st_.large_answer_bytes.fetch_sub(n, std::memory_order_relaxed);
      return false;
    }
    held_ = n;
    st_.large_answers.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  void LetGoOfAnswer() {
    if (held_ == 0) return;
    st_.large_answer_bytes.fetch_sub(held_, std::memory_order_relaxed);
    held_ = 0;
    st_.large_answers.fetch_sub(1, std::memory_order_relaxed);
    st_.trim_wanted.store(true, std::memory_order_relaxed);
  }

  Loop& loop_;
  Server::State& st_;
  Socket socket_;
  Clock::time_point deadline_ = Clock::time_point::max();
  bool reading_ = false;
  bool idle_ = false;  // reading_, and nothing of the next request seen yet

 private:
  // Waits for the socket to turn readable: the end of the stream or an error
  // there means the client has gone; bytes there are its next request.
  void Watch() {
    watching_ = true;
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      self->watching_ = false;
      if (ec || !self->work_) return;
      char c;
      ssize_t n = ::recv(self->socket_.native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return self->Watch();
      if (n <= 0) self->StopWork(StopReason::kClientGone);
    });
  }
  void EndWatch() {
    if (!watching_) return;
    beast::error_code ignored;
    socket_.cancel(ignored);  // nothing else is pending while work runs
  }

  const Protocol protocol_;
  const net::ip::address from_;
  std::shared_ptr<Work> work_;
  Clock::time_point idle_since_;
  bool stopping_ = false;
  bool watching_ = false;
  int64_t held_ = 0;  // bytes of the large answer held, if any
};

// ---------------------------------------------------------------------------
// HTTP

// What the router needs of a request, taken from the parser as it goes:
// method, target and version into the connection's own strings, the header
// fields and the body dropped. Beast does the parsing; one per request.
class RequestParser final : public http::basic_parser<true> {
 public:
  struct Line {
    http::verb method = http::verb::unknown;
    std::string method_text;
    std::string target;
    unsigned version = 11;
    std::string accept_encoding;
    std::string if_none_match;
    std::string origin;
  };
  explicit RequestParser(Line* line) : line_(line) {}
  // The request line has been read whole (the parser then drops it from the
  // buffer and goes on with the header fields).
  bool line_seen() const { return line_seen_; }

 private:
  // The framing of a request body as RFC 9112 (6.1, 6.3) allows a server to
  // take it: Transfer-Encoding only in HTTP/1.1, only "chunked", and never
  // beside Content-Length. Anything else could frame the next request
  // differently than an intermediary did, so it is refused.
  bool FramingIsSound() const {
    if (!transfer_encoding_) return true;
    if (line_->version < 11 || content_length_) return false;
    std::string_view codings = codings_;
    auto trim = [](std::string_view v) {
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
      return v;
    };
    return beast::iequals(trim(codings), "chunked");
  }

  void on_request_impl(http::verb method, std::string_view method_text, std::string_view target,
                       int version, beast::error_code&) override {
    line_->method = method;
    line_->method_text.assign(method_text);
    line_->accept_encoding.clear();
    line_->if_none_match.clear();
    line_->origin.clear();
    line_->target.assign(target);
    line_->version = static_cast<unsigned>(version);
    line_seen_ = true;
  }
  void on_response_impl(int, std::string_view, int, beast::error_code&) override {}
  void on_field_impl(http::field field, std::string_view, std::string_view value,
                     beast::error_code&) override {
    // The fields the answer depends on (the header limit bounds them), and
    // those that frame the body.
    if (field == http::field::accept_encoding) line_->accept_encoding.assign(value);
    if (field == http::field::if_none_match) line_->if_none_match.assign(value);
    if (field == http::field::origin) line_->origin.assign(value);
    if (field == http::field::transfer_encoding) {
      if (transfer_encoding_) codings_.push_back(',');
      codings_.append(value);
      transfer_encoding_ = true;
    } else if (field == http::field::content_length) {
      content_length_ = true;
    }
  }
  void on_header_impl(beast::error_code& ec) override {
    if (!FramingIsSound()) ec = http::error::bad_transfer_encoding;
  }
  void on_body_init_impl(const boost::optional<std::uint64_t>&, beast::error_code&) override {}
  std::size_t on_body_impl(std::string_view body, beast::error_code&) override {
    return body.size();
  }
  void on_chunk_header_impl(std::uint64_t, std::string_view, beast::error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, std::string_view body,
                                 beast::error_code&) override {
    return body.size();
  }
  void on_finish_impl(beast::error_code&) override {}

  Line* line_;
  std::string codings_;  // every Transfer-Encoding field, joined by commas
  bool transfer_encoding_ = false;
  bool content_length_ = false;
  bool line_seen_ = false;
};

// "HTTP/1.1 200 OK\r\n" and the header fields of an answer, into `out`.
void WriteHead(unsigned version, const Reply& reply, bool keep_alive, std::size_t length,
               std::string* out) {
  char number[24];
  auto text = [&](unsigned long long n) {
    auto [end, ec] = std::to_chars(number, number + sizeof number, n);
    (void)ec;
    return std::string_view(number, static_cast<std::size_t>(end - number));
  };
  out->clear();
  out->append("HTTP/")
      .append(text(version / 10))
      .append(".")
      .append(text(version % 10))
      .append(" ");
  out->append(text(reply.status)).append(" ");
  out->append(http::obsolete_reason(static_cast<http::status>(reply.status))).append("\r\n");
  out->append("Server: lexora/1.5\r\nContent-Type: ").append(reply.content_type).append("\r\n");
  out->append("X-Content-Type-Options: nosniff\r\n");
  for (const auto& [name, value] : reply.headers)
    out->append(name).append(": ").append(value).append("\r\n");
  // HTTP/1.1 keeps the connection unless told; 1.0 closes unless told.
  if (version >= 11 && !keep_alive) out->append("Connection: close\r\n");
  if (version < 11 && keep_alive) out->append("Connection: keep-alive\r\n");
  // 204 and 304 have no body, and no length of one.
  if (reply.status != 204 && reply.status != 304)
    out->append("Content-Length: ").append(text(length)).append("\r\n");
  out->append("\r\n");
}

class HttpSession final : public Session {
 public:
  HttpSession(Loop& loop, Socket socket, net::ip::address from)
      : Session(loop, std::move(socket), Protocol::kHttp, from) {}

  void Start() { Read(); }

 private:
  void Read() {
    if (Stopping()) return Close();
    parser_.emplace(&line_);
    parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    parser_->body_limit(kMaxBodyBytes);
    reading_ = true;
    if (buffer_.size() != 0) {
      Within(st_.options.header_timeout);  // pipelined: the next request is here
    } else {
      // Idle until the next request begins (Tick sees it); its header then
      // has a deadline of its own, however slowly it trickles in.
      WaitingSince(Clock::now());
      Within(st_.options.idle_timeout);
    }
    http::async_read_header(
        socket_, buffer_, *parser_,
        [self = Self<HttpSession>()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  static bool ParseError(beast::error_code ec) {
    return ec.category() == http::make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
  }

  // Bytes of a request have come (in the buffer, or the request line already
  // parsed out of it): the idle deadline becomes the header's.
  void Tick() override {
    if (reading_ && idle_ && (buffer_.size() != 0 || parser_->line_seen())) {
      idle_ = false;
      Within(st_.options.header_timeout);
    }
  }

  void OnHeader(beast::error_code ec) {
    reading_ = false;
    idle_ = false;
    start_ = Clock::now();
    if (ec == http::error::header_limit) {
      // Past the limit: 414 when the request line alone did not fit, else 431.
      bool line_too_long = !parser_->line_seen();
      return Fail(line_too_long ? 414 : 431,
                  line_too_long ? "request line too long" : "request header fields too large");
    }
    if (ec == http::error::body_limit) return Fail(413, "request body too large");
    if (ec) {
      // A closed, reset, idle or too slow connection is closed without a word;
      // a malformed request is told so.
      if (ParseError(ec)) return Fail(400, "malformed request");
      return Close();
    }
    if (line_.method != http::verb::get && line_.method != http::verb::head) {
      keep_alive_ = false;
      linger_ = true;
      return Send(st_.router.Handle(RouterRequest(line_)));
    }
    if (!parser_->is_done()) {
      // A body sent with GET: read and dropped.
      Within(st_.options.header_timeout);
      http::async_read(
          socket_, buffer_, *parser_,
          [self = Self<HttpSession>()](beast::error_code e, std::size_t) { self->OnBody(e); });
      return;
    }
    Process();
  }

  void OnBody(beast::error_code ec) {
    if (ec == http::error::body_limit) return Fail(413, "request body too large");
    if (ParseError(ec)) return Fail(400, "malformed request body");
    if (ec) return Close();
    Process();
  }

  void Process() {
    keep_alive_ = parser_->keep_alive() && !Stopping();
    head_ = line_.method == http::verb::head;
    version_ = line_.version;
    if (!st_.router.Costly(line_.target)) return Send(st_.router.Handle(RouterRequest(line_)));
    auto self = Self<HttpSession>();
    // The worker reads a copy of the request: this one is the next one's.
    bool queued = RunCostly(
        [self, line = line_](const std::atomic<bool>* stop) {
          return self->st_.router.Handle(RouterRequest(line), stop);
        },
        [self](Reply reply) { self->OnWorkDone(std::move(reply)); });
    if (!queued) Send(Unavailable("the server is busy; try again shortly", Endpoint::kOther));
  }

  static Request RouterRequest(const RequestParser::Line& line) {
    return Request{
        line.method_text, line.target, {line.accept_encoding, line.if_none_match, line.origin}};
  }

  void OnWorkDone(Reply reply) {
    switch (TakeWork()) {
      case StopReason::kNone:
        return Send(std::move(reply));
      case StopReason::kClientGone:
        return Close();
      case StopReason::kBudget:
        return Send(Unavailable("the request ran past its time limit", reply.endpoint));
      case StopReason::kShutdown:
        keep_alive_ = false;
        return Send(Unavailable("the server is shutting down", reply.endpoint));
    }
  }

  // 503 with a JSON error and the time to wait before asking again.
  static Reply Unavailable(std::string_view message, Endpoint endpoint) {
    Reply r = ErrorReply(503, message, endpoint);
    r.headers.emplace_back("Retry-After", std::to_string(kRetryAfterSeconds));
    return r;
  }

  // An answer after which the connection closes; what the client still sends
  // is read and dropped for a moment, so that it gets to see the answer.
  void Fail(unsigned status, const char* message) {
    keep_alive_ = false;
    linger_ = true;
    Send(ErrorReply(status, message));
  }

  void Send(Reply reply) {
    if (!HoldAnswer(head_ ? 0 : reply.body.size())) {
      reply = Unavailable("the server is busy; try again shortly", reply.endpoint);
    }
    // Counted before the answer leaves: a client that has read it and asks
    // /metrics next must find it there.
    st_.metrics.Count(loop_.index, reply.endpoint, reply.status, Clock::now() - start_,
                      reply.database);
    WriteHead(version_, reply, keep_alive_, reply.body.size(), &head_text_);
    if (head_) {
      body_.clear();
    } else {
      body_ = std::move(reply.body);
    }
    Within(kWriteTimeout);
    // Header and body in one gathering write.
    const std::array<net::const_buffer, 2> out = {net::buffer(head_text_), net::buffer(body_)};
    net::async_write(socket_, out, [self = Self<HttpSession>()](beast::error_code ec, std::size_t) {
      self->OnWrite(ec);
    });
  }

  void OnWrite(beast::error_code ec) {
    head_ = false;
    version_ = 11;
    body_ = std::string();  // an idle connection holds no answer
    LetGoOfAnswer();
    if (ec) return Close();
    if (linger_) {
      // One deadline for all of the rest, however slowly it comes.
      beast::error_code ignored;
      socket_.shutdown(tcp::socket::shutdown_send, ignored);
      Within(kLingerTimeout);
      return Drain();
    }
    if (!keep_alive_) return Close();
    Read();
  }

  void Drain() {
    buffer_.clear();
    socket_.async_read_some(buffer_.prepare(16384),
                            [self = Self<HttpSession>()](beast::error_code ec, std::size_t) {
                              if (ec) return self->Close();
                              self->Drain();
                            });
  }

  beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  RequestParser::Line line_;
  std::string head_text_;  // the answer's status line and header fields
  std::string body_;
  Clock::time_point start_;
  unsigned version_ = 11;
  bool keep_alive_ = true;
  bool head_ = false;
  bool linger_ = false;
};

// ---------------------------------------------------------------------------
// DICT

class DictSession final : public Session {
 public:
  DictSession(Loop& loop, Socket socket, net::ip::address from, std::string msg_id)
      : Session(loop, std::move(socket), Protocol::kDict, from),
        protocol_(st_.catalog, st_.host_name, std::move(msg_id), st_.options.max_matches) {}

  void Start() {
    out_ = protocol_.Banner();
    Write();
  }

 private:
  void Read() {
    if (Stopping()) return Close();
    reading_ = true;
    WaitingSince(Clock::now());
    Within(st_.options.dict_idle_timeout);
    net::async_read_until(
        socket_, net::dynamic_buffer(in_, kDictMaxLine), "\n",
        [self = Self<DictSession>()](beast::error_code ec, std::size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(beast::error_code ec, std::size_t n) {
    reading_ = false;
    idle_ = false;
    if (ec == net::error::not_found) {
      quit_ = true;
      out_ = "500 Syntax error, line too long\r\n";
      return Write();
    }
    if (ec) return Close();
    std::string_view line(in_.data(), n - 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    st_.metrics.CountDictCommand(loop_.index);
    if (!Costly(line)) {
      out_ = protocol_.Handle(line, &quit_);
      in_.erase(0, n);
      return Write();
    }
    // The protocol object is the worker's until the answer is back here.
    auto self = Self<DictSession>();
    bool queued = RunCostly(
        [self, command = std::string(line)](const std::atomic<bool>* stop) {
          bool quit = false;
          std::string out = self->protocol_.Handle(command, &quit, stop);
          return std::make_pair(std::move(out), quit);
        },
        [self](std::pair<std::string, bool> answer) { self->OnWorkDone(std::move(answer)); });
    in_.erase(0, n);
    if (!queued) {
      out_ = "420 Server temporarily unavailable\r\n";
      Write();
    }
  }

  // A MATCH that walks every lemma (a pattern, a distance, a substring) or
  // may list most of them (a short prefix).
  static bool Costly(std::string_view line) {
    std::vector<std::string> words;
    if (!DictTokens(line, &words) || words.size() != 4 || !beast::iequals(words[0], "MATCH"))
      return false;
    const StrategyInfo* strategy = StrategyByName(words[2]);
    return strategy != nullptr && strategy->name != "exact";
  }

  void OnWorkDone(std::pair<std::string, bool> answer) {
    switch (TakeWork()) {
      case StopReason::kNone:
        out_ = std::move(answer.first);
        quit_ = answer.second;
        return Write();
      case StopReason::kClientGone:
        return Close();
      case StopReason::kBudget:
        out_ = "420 Server temporarily unavailable (the command ran past its time limit)\r\n";
        return Write();
      case StopReason::kShutdown:
        out_ = "421 Server shutting down at operator request\r\n";
        quit_ = true;
        return Write();
    }
  }

  void Write() {
    Within(kWriteTimeout);
    // A fresh string, so that the refused answer's memory goes with it.
    if (!HoldAnswer(out_.size())) out_ = std::string("420 Server temporarily unavailable\r\n");
    net::async_write(socket_, net::buffer(out_),
                     [self = Self<DictSession>()](beast::error_code ec, std::size_t) {
                       if (self->out_.capacity() >= kLargeAnswerBytes) self->out_ = std::string();
                       self->LetGoOfAnswer();
                       if (ec || self->quit_) return self->Close();
                       self->Read();
                     });
  }

  DictProtocol protocol_;
  std::string in_;
  std::string out_;
  bool quit_ = false;
};

std::chrono::milliseconds SweepPeriod(const ServerOptions& o) {
  auto shortest =
      std::min({o.idle_timeout, o.header_timeout, o.dict_idle_timeout, o.dict_crowded_idle_timeout,
                o.request_timeout, o.shutdown_grace, kLingerTimeout, kWriteTimeout});
  return std::clamp(shortest / 8, kMinSweep, kMaxSweep);
}

}  // namespace

// ---------------------------------------------------------------------------
// Loops, listeners and lifetime

void Loop::StartSweep() {
  sweep_period = SweepPeriod(state.options);
  Sweep();
}

void Loop::Sweep() {
  sweep.expires_after(sweep_period);
  sweep.async_wait([this](beast::error_code ec) {
    // A stop that found the sweep's wait already over could not cancel it:
    // a stopping loop without connections ends here all the same.
    if (ec || (stopping && sessions.empty())) return;
    const Clock::time_point now = Clock::now();
    if (stopping && now >= grace_end) {
      // Whatever is still running after the grace period is told to stop and
      // cut off; the workers notice within a moment and Run returns.
      std::vector<std::shared_ptr<Session>> live;
      for (Session* s : sessions) {
        if (auto p = s->weak_from_this().lock()) live.push_back(std::move(p));
      }
      for (auto& s : live) {
        s->StopWork(StopReason::kShutdown);
        s->Close();
      }
      io.stop();
      return;
    }
    std::vector<std::shared_ptr<Session>> late;
    for (Session* s : sessions) {
      s->Tick();
      if (s->deadline() > now) continue;
      if (auto p = s->weak_from_this().lock()) late.push_back(std::move(p));
    }
    for (auto& s : late) s->Expire();
    if (state.dict_crowded.load(std::memory_order_relaxed)) CloseCrowdedIdle(now);
    // Memory given back after a burst of large answers, by a worker: the
    // allocator keeps freed memory otherwise, and trimming takes a while.
    if (index == 0 && state.trim_wanted.load(std::memory_order_relaxed) &&
        state.large_answers.load(std::memory_order_relaxed) == 0 &&
        now - last_trim >= kTrimInterval) {
      last_trim = now;
      state.trim_wanted.store(false, std::memory_order_relaxed);
      state.pool->Submit([] { malloc_trim(0); });
    }
    Sweep();
  });
}

void Loop::CloseCrowdedIdle(Clock::time_point now) {
  std::vector<std::shared_ptr<Session>> idle;
  for (Session* s : sessions) {
    if (s->protocol() != Protocol::kDict || !s->idle()) continue;
    if (now - s->idle_since() < state.options.dict_crowded_idle_timeout) continue;
    if (auto p = s->weak_from_this().lock()) idle.push_back(std::move(p));
  }
  std::sort(idle.begin(), idle.end(),
            [](const auto& a, const auto& b) { return a->idle_since() < b->idle_since(); });
  // Each loop frees its share of the room wanted, down to below crowded.
  std::size_t limit = state.options.max_dict_connections;
  std::size_t open;
  {
    std::lock_guard<std::mutex> lock(state.clients_mutex);
    open = state.open[static_cast<std::size_t>(Protocol::kDict)];
  }
  std::size_t target = limit * kCrowdedEighths / 8;
  std::size_t excess = open >= target ? open - target + 1 : 0;
  std::size_t share = (excess + state.loops.size() - 1) / state.loops.size();
  for (std::size_t i = 0; i < idle.size() && i < share; ++i) idle[i]->Close();
}

void Loop::Drain() {
  stopping = true;
  grace_end = Clock::now() + state.options.shutdown_grace;
  std::vector<std::shared_ptr<Session>> live;
  for (Session* s : sessions) {
    if (auto p = s->weak_from_this().lock()) live.push_back(std::move(p));
  }
  for (auto& s : live) s->Shutdown();
  if (sessions.empty()) sweep.cancel();
}

void Server::State::Refuse(Socket socket, const char* answer) {
  metrics.ConnectionRefused();
  auto s = std::make_shared<Socket>(std::move(socket));
  net::async_write(*s, net::buffer(answer, std::char_traits<char>::length(answer)),
                   [s](beast::error_code, std::size_t) {
                     beast::error_code ignored;
                     s->shutdown(tcp::socket::shutdown_both, ignored);
                     s->close(ignored);
                   });
}

// Accepts on the first loop and hands each connection to the least busy
// loop, where its session is made and lives.
template <class MakeSession>
void Server::State::Accept(tcp::acceptor& acceptor, Protocol protocol, const char* refusal,
                           MakeSession make) {
  Loop& loop = PickLoop();
  acceptor.async_accept(loop.io, [this, &acceptor, &loop, protocol, refusal, make](
                                     beast::error_code ec, Socket socket) {
    if (ec == net::error::operation_aborted || stopping.load()) {
      loop.load.fetch_sub(1, std::memory_order_relaxed);
      return;
    }
    if (ec) {
      loop.load.fetch_sub(1, std::memory_order_relaxed);
      return AcceptLater([this, &acceptor, protocol, refusal, make] {
        Accept(acceptor, protocol, refusal, make);
      });
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    net::ip::address from = socket.remote_endpoint(ignored).address();
    if (from.is_v6() && from.to_v6().is_v4_mapped())
      from = net::ip::make_address_v4(net::ip::v4_mapped, from.to_v6());
    if (Admit(protocol, from)) {
      net::post(loop.io, [&loop, protocol, from, make, socket = std::move(socket)]() mutable {
        if (loop.stopping) {
          // Stopped between the accept and now: the connection was never served.
          loop.state.Release(protocol, from);
          loop.load.fetch_sub(1, std::memory_order_relaxed);
          return;
        }
        make(loop, std::move(socket), from);
      });
    } else {
      loop.load.fetch_sub(1, std::memory_order_relaxed);
      Refuse(std::move(socket), refusal);
    }
    Accept(acceptor, protocol, refusal, make);
  });
}

template <class Retry>
void Server::State::AcceptLater(Retry retry) {
  auto timer = std::make_shared<net::steady_timer>(control().io, kAcceptRetry);
  timer->async_wait([this, timer, retry](beast::error_code ec) {
    if (!ec && !stopping.load()) retry();
  });
}

void Server::State::StopNow() {
  // On the first loop.
  if (stopping.exchange(true)) return;
  beast::error_code ignored;
  if (http_acceptor) http_acceptor->close(ignored);
  if (dict_acceptor) dict_acceptor->close(ignored);
  signals->cancel(ignored);
  for (auto& loop : loops) net::post(loop->io, [l = loop.get()] { l->Drain(); });
}

Server::Server(const Database& db, ServerOptions options)
    : state_(std::make_unique<State>(db, std::move(options))) {}

Server::Server(const Catalog& catalog, ServerOptions options)
    : state_(std::make_unique<State>(nullptr, &catalog, std::move(options))) {}

Server::~Server() = default;

namespace {
bool Bind(net::io_context& io, const std::string& text, std::optional<tcp::acceptor>* out,
          std::string* error) {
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
  if (!Bind(st.control().io, st.options.http, &st.http_acceptor, error)) return false;
  if (!st.options.dict.empty()) {
    if (!Bind(st.control().io, st.options.dict, &st.dict_acceptor, error)) return false;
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
  // Large answers in memory of their own, given back as each goes. The
  // allocator would otherwise raise this threshold after the first burst and
  // keep later ones in its arenas, whose tops a trim does not give back.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeAnswerBytes));
  if (st.http_acceptor) {
    static const std::string refusal = [] {
      const std::string body = "{\"error\":\"too many connections\"}";
      return "HTTP/1.1 503 Service Unavailable\r\nServer: lexora/1.5\r\nContent-Type: "
             "application/json\r\n"
             "Content-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }();
    st.Accept(*st.http_acceptor, Protocol::kHttp, refusal.c_str(),
              [](Loop& loop, Socket socket, net::ip::address from) {
                std::make_shared<HttpSession>(loop, std::move(socket), from)->Start();
              });
  }
  if (st.dict_acceptor) {
    st.Accept(
        *st.dict_acceptor, Protocol::kDict, "420 Server temporarily unavailable\r\n",
        [](Loop& loop, Socket socket, net::ip::address from) {
          Server::State& s = loop.state;
          std::string msg_id = "<" + std::to_string(s.msg_ids.fetch_add(1) + 1) + "." +
                               std::to_string(getpid()) + "@" + s.host_name + ">";
          std::make_shared<DictSession>(loop, std::move(socket), from, std::move(msg_id))->Start();
        });
  }
  if (handle_signals) {
    st.signals->add(SIGINT);
    st.signals->add(SIGTERM);
    st.signals->async_wait([this](beast::error_code ec, int) {
      if (!ec) Stop();
    });
  }
  for (auto& loop : st.loops) loop->StartSweep();
  std::vector<std::thread> pool;
  for (std::size_t i = 1; i < st.loops.size(); ++i)
    pool.emplace_back([l = st.loops[i].get()] { l->io.run(); });
  st.control().io.run();
  for (std::thread& t : pool) t.join();
  // Work the grace period cut off has been told to stop; wait for it here,
  // so that nothing reads the database once Run has returned.
  st.pool->Shutdown();
}

void Server::Stop() {
  State* st = state_.get();
  net::post(st->control().io, [st] { st->StopNow(); });
}

}  // namespace lexora::server
