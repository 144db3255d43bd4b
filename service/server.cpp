// Each connection reads one request at a time. The headers have a short deadline of their
// own (which also bounds how long a kept-alive connection may wait for its next request),
// the whole request the read time-out, and a body must keep a minimum rate once it has been
// on its way for a few seconds: a client that drips bytes is cut off however it paces them.
// Bodies over the limit are refused from their Content-Length before they are read; the
// bodies' memory budget is taken as their bytes arrive, not as they are announced (a small
// body's few kilobytes at once), and one client address may hold only its share of it, as
// of the connections. At the connection limit, room is made from the connections that wait
// for headers (idle kept-alive ones first); a client that is still refused gets 503.
//
// Every answer goes out in one write (header and body in one buffer sequence): the scanner
// reads the version answer with a single receive.
#include "service/server.h"

#include <sys/resource.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "service/activity.h"
#include "service/upload.h"

namespace velmora::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kError:
      return "error";
    case LogLevel::kWarn:
      return "warn";
    case LogLevel::kInfo:
      return "info";
    case LogLevel::kDebug:
      return "debug";
  }
  return "info";
}

std::int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The thread's index into the session table; -1 outside the pool.
thread_local int t_threadIndex = -1;

constexpr std::string_view kFixedAnswer = "[1]\r\nfound=Benchmark.FixedAnswer\r\n";
constexpr std::string_view kNoStamp = "000000-000000";
// A thread keeps the files of its last upload up to this many (each with at most four texts
// of kMaxStoredText bytes: some 1 MB in all at worst); a larger upload's go after it.
constexpr std::size_t kKeptFiles = 1024;
// Descriptors the service needs besides its connections: the database sessions (a SQLite
// one holds three), the listener, the event loop's own, the log.
constexpr std::size_t kOwnDescriptors = 64;
constexpr std::size_t kDescriptorsPerThread = 4;
// Repeated failures of one kind are logged once per window, then summarised.
constexpr auto kLogWindow = std::chrono::seconds(10);
// After a refusal the connection is drained for this long so that the client reads the
// answer instead of a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
// Bodies up to this size are taken from the bodies' budget as announced: 1,024 connections
// announcing them hold 64 MiB at most.
constexpr std::uint64_t kSmallBody = 64 * 1024;

}  // namespace

void LogLine(LogLevel level, LogLevel threshold, const std::string& fields) {
  if (level > threshold) return;
  char time[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
  const std::string line =
      std::string("time=") + time + " level=" + LevelName(level) + " " + fields + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string LogQuote(std::string_view text) {
  constexpr std::size_t kMaxQuoted = 400;
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size() && i < kMaxQuoted; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      // A line break from a database's message (or a client) never starts a log line.
      if (quoted.back() != ' ') quoted += ' ';
    } else {
      quoted += static_cast<char>(c);
    }
  }
  if (text.size() > kMaxQuoted) quoted += "...";
  quoted += '"';
  return quoted;
}

namespace {

// One line per failure kind and window; what repeats within it is counted and summarised
// when the window is over ("N more in the last 10 s"), at the next failure or the next sweep.
class LogThrottle {
 public:
  explicit LogThrottle(LogLevel threshold) : threshold_(threshold) {}

  void Report(const std::string& kind, const std::string& fields) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    Window& window = windows_[kind];
    if (window.logged && now - window.start < kLogWindow) {
      ++window.more;
      return;
    }
    Summarise(kind, window);
    window.logged = true;
    window.start = now;
    LogLine(LogLevel::kError, threshold_, "event=" + kind + " " + fields);
  }

  void Sweep() {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    for (auto& [kind, window] : windows_) {
      if (window.logged && now - window.start >= kLogWindow) {
        Summarise(kind, window);
        window.logged = false;
      }
    }
  }

 private:
  struct Window {
    bool logged = false;
    Clock::time_point start;
    std::uint64_t more = 0;
  };
  void Summarise(const std::string& kind, Window& window) {
    if (window.more == 0) return;
    LogLine(LogLevel::kError, threshold_,
            "event=" + kind + " repeated=\"" + std::to_string(window.more) +
                " more in the last 10 s\"");
    window.more = 0;
  }
  LogLevel threshold_;
  std::mutex mutex_;
  std::map<std::string, Window> windows_;
};

// A client address as 16 bytes (IPv4 mapped), the key of the per-client limits.
using ClientKey = std::array<unsigned char, 16>;

ClientKey KeyOf(const asio::ip::address& address) {
  if (address.is_v4())
    return asio::ip::make_address_v6(asio::ip::v4_mapped, address.to_v4()).to_bytes();
  return address.to_v6().to_bytes();
}

struct ClientKeyHash {
  std::size_t operator()(const ClientKey& key) const {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  }
};

bool IsLoopback(const asio::ip::address& address) {
  if (address.is_v4()) return address.to_v4().is_loopback();
  const asio::ip::address_v6 v6 = address.to_v6();
  return v6.is_loopback() ||
         (v6.is_v4_mapped() && asio::ip::make_address_v4(asio::ip::v4_mapped, v6).is_loopback());
}

// Who may read /metrics and /healthz.
struct StatusAccess {
  bool any = false;
  bool loopback = false;
  std::vector<ClientKey> addresses;

  bool Parse(std::string_view text, std::string& error) {
    std::size_t at = 0;
    while (at <= text.size()) {
      const std::size_t comma = std::min(text.find(',', at), text.size());
      std::string item(text.substr(at, comma - at));
      while (!item.empty() && item.front() == ' ') item.erase(item.begin());
      while (!item.empty() && item.back() == ' ') item.pop_back();
      at = comma + 1;
      if (item.empty()) continue;
      if (item == "any") {
        any = true;
      } else if (item == "loopback") {
        loopback = true;
      } else if (item != "none") {
        beast::error_code ec;
        const auto address = asio::ip::make_address(item, ec);
        if (ec) {
          error = "bad status_clients entry " + item;
          return false;
        }
        addresses.push_back(KeyOf(address));
      }
    }
    return true;
  }
  bool Allows(const asio::ip::address& address) const {
    if (any || (loopback && IsLoopback(address))) return true;
    const ClientKey key = KeyOf(address);
    for (const ClientKey& allowed : addresses) {
      if (allowed == key) return true;
    }
    return false;
  }
};

class Connection;

}  // namespace

struct Server::State {
  State(const ServiceConfig& c, Store& s)
      : config(c),
        store(s),
        counter(c.maxUnknownPendingBytes),
        log(c.logLevel),
        maxConnections(c.maxConnections),
        io(c.threads),
        acceptor(io),
        acceptRetry(io),
        sweep(io),
        signals(io, SIGINT, SIGTERM) {}

  struct Client {
    std::size_t connections = 0;
    std::size_t bodyBytes = 0;
  };

  // Declared before the I/O context: connections still queued in it when it is destroyed
  // count themselves out of these.
  const ServiceConfig& config;
  Store& store;
  Metrics metrics;
  UnknownCounter counter;
  LogThrottle log;
  StatusAccess statusAccess;
  std::size_t maxConnections;  // the configured limit, lowered to fit the open-files limit
  std::uint64_t openFilesLimit = 0;
  std::atomic<std::size_t> connections{0};
  std::atomic<std::size_t> bodyBytes{0};  // bodies' bytes that have arrived, of all requests
  std::mutex clientsMutex;
  std::unordered_map<ClientKey, Client, ClientKeyHash> clients;
  // Connections waiting for headers, the longest waiting first: kept-alive ones waiting for
  // their next request (closed first when the connection limit is near), and new ones whose
  // headers have not all arrived (at the limit, the longest waiting of them makes room: a
  // scanner sends its headers at once, a client that drips them waits longest).
  struct Waiting {
    std::weak_ptr<Connection> connection;
    std::uint64_t wait = 0;  // the connection's wait it was listed for
  };
  std::mutex waitingMutex;
  std::list<Waiting> idle, arriving;
  std::vector<std::unique_ptr<StoreSession>> sessions;  // one per pool thread
  ActivityCounter activity;  // the counts per hour, for the console; before its flusher
  std::unique_ptr<UnknownFlusher> flusher;
  std::unique_ptr<ListsFilter> filter;
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::steady_timer acceptRetry;
  asio::steady_timer sweep;
  asio::signal_set signals;
  std::vector<std::thread> threads;

  StoreSession* Session(std::string& error) {
    if (t_threadIndex < 0) return nullptr;
    std::unique_ptr<StoreSession>& session = sessions[static_cast<std::size_t>(t_threadIndex)];
    if (!session) session = store.Open(error);  // reconnect after a lost connection
    return session.get();
  }
  void DropSession() {
    if (t_threadIndex >= 0) sessions[static_cast<std::size_t>(t_threadIndex)].reset();
  }

  // Takes `bytes` more of the bodies' budget for the client: false when either the whole
  // budget or the client's share would be exceeded.
  bool ReserveBody(const ClientKey& key, std::size_t bytes) {
    std::lock_guard lock(clientsMutex);
    Client& client = clients[key];
    if (bodyBytes.load() + bytes > config.maxInflightBodyBytes ||
        client.bodyBytes + bytes > config.maxClientInflightBodyBytes) {
      return false;
    }
    bodyBytes += bytes;
    client.bodyBytes += bytes;
    return true;
  }
  void ReleaseBody(const ClientKey& key, std::size_t bytes) {
    if (bytes == 0) return;
    std::lock_guard lock(clientsMutex);
    bodyBytes -= bytes;
    auto found = clients.find(key);
    if (found != clients.end()) found->second.bodyBytes -= bytes;
  }
  // Counts a connection in for its client; false when the client has its limit.
  bool AddClientConnection(const ClientKey& key) {
    std::lock_guard lock(clientsMutex);
    Client& client = clients[key];
    if (client.connections >= config.maxConnectionsPerClient) return false;
    ++client.connections;
    return true;
  }
  void RemoveClientConnection(const ClientKey& key) {
    std::lock_guard lock(clientsMutex);
    auto found = clients.find(key);
    if (found == clients.end()) return;
    if (found->second.connections > 0) --found->second.connections;
    if (found->second.connections == 0 && found->second.bodyBytes == 0) clients.erase(found);
  }
};

namespace {

using Response = http::response<http::string_body>;

Response TextResponse(http::status status, std::string body, bool keepAlive) {
  Response response{status, 11};
  response.set(http::field::content_type, "text/plain");
  response.body() = std::move(body);
  response.keep_alive(keepAlive);
  response.prepare_payload();
  return response;
}

// The answer to a connection that is not taken in: written at once on the new socket (whose
// send buffer is empty), then the socket is closed.
void Refuse(tcp::socket& socket, std::string_view reason) {
  const std::string answer =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nConnection: close\r\n"
      "Retry-After: 1\r\nContent-Length: " +
      std::to_string(reason.size() + 2) + "\r\n\r\n" + std::string(reason) + "\r\n";
  beast::error_code ignored;
  socket.non_blocking(true, ignored);
  // What the client has sent already is read first: closing over unread bytes would reset
  // the connection and take the answer with it.
  char scratch[16384];
  socket.read_some(asio::buffer(scratch), ignored);
  socket.write_some(asio::buffer(answer), ignored);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.read_some(asio::buffer(scratch), ignored);
  socket.close(ignored);
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket&& socket, Server::State& state, ClientKey key, std::string client)
      : stream_(std::move(socket)),
        timer_(stream_.get_executor()),
        state_(state),
        key_(key),
        client_(std::move(client)) {
    beast::error_code ec;
    address_ = stream_.socket().remote_endpoint(ec).address();
    state_.metrics.ConnectionOpened();
  }
  ~Connection() {
    LeaveWaiting();
    ReleaseBody();
    state_.RemoveClientConnection(key_);
    --state_.connections;
    state_.metrics.ConnectionClosed();
  }

  void Start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
  }

  // Closes the connection if it is still in the wait for headers it was listed for; from
  // another thread.
  void CloseIfWaiting(std::uint64_t wait, std::string_view counter) {
    asio::post(stream_.get_executor(), [self = shared_from_this(), wait, counter] {
      const bool waiting = self->phase_ == Phase::kHeaders || self->phase_ == Phase::kLinger;
      if (!waiting || self->wait_ != wait) return;
      self->state_.metrics.CountRejected(counter);
      beast::error_code ignored;
      self->closing_ = true;
      self->stream_.socket().cancel(ignored);
    });
  }

 private:
  enum class Phase { kHeaders, kBody, kHandling, kLinger };

  // The deadlines are a timer of our own that cancels the read and leaves the socket open,
  // so that the client still gets its one-line reason.
  void Read() {
    parser_.emplace();
    parser_->body_limit(state_.config.maxBodyBytes);
    parser_->header_limit(16 * 1024);
    phase_ = Phase::kHeaders;
    expired_ = Expiry::kNone;
    requestStart_ = Clock::now();
    stream_.expires_never();
    EnterWaiting();
    timer_.expires_after(std::chrono::milliseconds(
        std::min(state_.config.headerTimeoutMs, state_.config.readTimeoutMs)));
    // A generation per wait: a wait that ended just as its phase did must not act on the next.
    timer_.async_wait(
        [weak = weak_from_this(), generation = ++timerGeneration_](beast::error_code ec) {
          auto self = weak.lock();
          if (ec || !self || generation != self->timerGeneration_) return;
          self->Expire(Expiry::kHeaders);
        });
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  enum class Expiry { kNone, kHeaders, kRequest, kTooSlow };

  void Expire(Expiry why) {
    expired_ = why;
    beast::error_code ignored;
    stream_.socket().cancel(ignored);
  }

  void OnHeader(beast::error_code ec) {
    timer_.cancel();
    ++timerGeneration_;
    LeaveWaiting();
    if (ec) return OnRead(ec);
    const auto& request = parser_->get();
    head_ = request.method() == http::verb::head;
    // A body is framed by chunked as the last coding, or by its length; any other transfer
    // coding leaves the body's end unknown, and what follows would be read as a request.
    if (request.count(http::field::transfer_encoding) > 0 && !parser_->chunked()) {
      state_.metrics.CountRejected("bad_transfer_encoding");
      return Finish("other",
                    TextResponse(http::status::bad_request,
                                 "Transfer-Encoding must end in chunked\r\n", false),
                    Clock::now(), "reason=\"Transfer-Encoding must end in chunked\"");
    }
    if (parser_->is_done()) return OnRead({});
    phase_ = Phase::kBody;
    bodyStart_ = Clock::now();
    Tick();
    // A small body (most uploads) is taken from the budget as announced and read in one go;
    // a larger one piece by piece, as its bytes arrive.
    const auto length = parser_->content_length();
    if (length && *length <= kSmallBody) {
      if (!state_.ReserveBody(key_, static_cast<std::size_t>(*length))) return Busy();
      reserved_ = static_cast<std::size_t>(*length);
      return http::async_read(stream_, buffer_, *parser_,
                              [self = shared_from_this()](beast::error_code read, std::size_t) {
                                self->timer_.cancel();
                                ++self->timerGeneration_;
                                self->OnRead(read);
                              });
    }
    ReadBody();
  }

  void Busy() {
    timer_.cancel();
    ++timerGeneration_;
    phase_ = Phase::kHandling;
    state_.metrics.CountRejected("busy");
    Finish("other",
           TextResponse(http::status::service_unavailable,
                        "busy: too many uploads in progress, try again\r\n", false),
           Clock::now(), "reason=busy");
  }

  // Once a second while a body arrives: the whole request's deadline, and the minimum rate
  // once the grace time is over.
  void Tick() {
    timer_.expires_after(std::chrono::seconds(1));
    timer_.async_wait(
        [weak = weak_from_this(), generation = ++timerGeneration_](beast::error_code ec) {
          auto self = weak.lock();
          if (ec || !self || generation != self->timerGeneration_ || self->phase_ != Phase::kBody) {
            return;
          }
          const auto now = Clock::now();
          const ServiceConfig& config = self->state_.config;
          if (now - self->requestStart_ >= std::chrono::milliseconds(config.readTimeoutMs)) {
            return self->Expire(Expiry::kRequest);
          }
          const double seconds = std::chrono::duration<double>(now - self->bodyStart_).count();
          if (seconds * 1000 >= config.bodyGraceMs &&
              static_cast<double>(self->reserved_) <
                  static_cast<double>(config.minBodyBytesPerSecond) * seconds) {
            return self->Expire(Expiry::kTooSlow);
          }
          self->Tick();
        });
  }

  void ReadBody() {
    http::async_read_some(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnBodyPart(ec); });
  }

  // The body's bytes come out of the budget as they arrive, so that announcing a large body
  // reserves nothing, and many large uploads at once cannot take more memory than the budget.
  void OnBodyPart(beast::error_code ec) {
    if (!ec) {
      const std::size_t arrived = parser_->get().body().size();
      if (arrived > reserved_) {
        if (!state_.ReserveBody(key_, arrived - reserved_)) return Busy();
        reserved_ = arrived;
      }
      if (!parser_->is_done()) return ReadBody();
    }
    timer_.cancel();
    ++timerGeneration_;
    OnRead(ec);
  }

  void ReleaseBody() {
    state_.ReleaseBody(key_, reserved_);
    reserved_ = 0;
  }

  void EnterWaiting() {
    ++wait_;
    std::lock_guard lock(state_.waitingMutex);
    waitingList_ = served_ > 0 ? &state_.idle : &state_.arriving;
    waitingAt_ = waitingList_->insert(waitingList_->end(), {weak_from_this(), wait_});
  }
  void LeaveWaiting() {
    std::lock_guard lock(state_.waitingMutex);
    if (waitingList_) waitingList_->erase(waitingAt_);
    waitingList_ = nullptr;
  }

 public:
  // Called with the waiting lists' lock held, by the one that takes the connection off one.
  void TakenOffWaiting() { waitingList_ = nullptr; }

 private:
  void OnRead(beast::error_code ec) {
    phase_ = Phase::kHandling;
    const auto started = Clock::now();
    if (closing_) return Close();
    if (expired_ != Expiry::kNone && ec == asio::error::operation_aborted) {
      ec = beast::error::timeout;
    }
    if (ec == http::error::end_of_stream || ec == asio::error::connection_reset ||
        ec == asio::error::eof) {
      return Close();
    }
    if (ec) {
      // Nothing of a request has arrived: a kept-alive connection that went quiet.
      if (ec == beast::error::timeout && !parser_->got_some()) return Close();
      std::string reason;
      std::string_view counter;
      http::status status = http::status::bad_request;
      if (ec == http::error::body_limit) {
        status = http::status::payload_too_large;
        reason = "body over the limit of " + std::to_string(state_.config.maxBodyBytes) + " bytes";
        counter = "body_limit";
      } else if (ec == http::error::header_limit) {
        status = http::status::payload_too_large;
        reason = "headers over the limit";
        counter = "header_limit";
      } else if (ec == beast::error::timeout && expired_ == Expiry::kHeaders) {
        reason =
            "header time-out: the headers did not arrive within " +
            std::to_string(std::min(state_.config.headerTimeoutMs, state_.config.readTimeoutMs)) +
            " ms";
        counter = "header_timeout";
      } else if (ec == beast::error::timeout && expired_ == Expiry::kTooSlow) {
        reason = "upload too slow: under " + std::to_string(state_.config.minBodyBytesPerSecond) +
                 " bytes a second";
        counter = "too_slow";
      } else if (ec == beast::error::timeout) {
        reason = "read time-out: the request did not arrive within " +
                 std::to_string(state_.config.readTimeoutMs) + " ms";
        counter = "read_timeout";
      } else if (ec == http::error::partial_message) {
        return Close();  // the client went away mid-request: nobody to answer
      } else {
        reason = "malformed HTTP request: " + ec.message();
        counter = "bad_http";
      }
      state_.metrics.CountRejected(counter);
      Finish("other", TextResponse(status, reason + "\r\n", false), started,
             "reason=" + LogQuote(reason));
      return;
    }
    Handle(parser_->release(), started);
  }

  void Handle(http::request<http::string_body>&& request, Clock::time_point started) {
    const bool keepAlive = request.keep_alive();
    const std::string_view target(request.target().data(), request.target().size());
    const bool get = request.method() == http::verb::get;
    const bool post = request.method() == http::verb::post;
    try {
      if (target == "/vornet/version/" && get) return Version(keepAlive, started);
      if (target == "/vornet/lookup/" && post) return Lookup(request, keepAlive, started);
      const bool status = target == "/metrics" || target == "/healthz";
      if (status && get && !state_.statusAccess.Allows(address_)) {
        state_.metrics.CountRejected("status_forbidden");
        return Finish("other",
                      TextResponse(http::status::forbidden,
                                   "forbidden: not served to this address\r\n", keepAlive),
                      started, "");
      }
      if (target == "/metrics" && get) {
        MetricsGauges gauges;
        gauges.unknownPending = state_.counter.Pending();
        gauges.unknownPendingBytes = state_.counter.PendingBytes();
        gauges.unknownFlushed = state_.counter.Flushed();
        gauges.unknownDropped = state_.counter.Dropped();
        if (state_.flusher) {
          gauges.flushFailures = state_.flusher->Failures();
          gauges.unknownEvicted = state_.flusher->Evicted();
          gauges.unknownRows = state_.flusher->Rows();
          gauges.longestFlushSeconds = state_.flusher->LongestFlushSeconds();
        }
        if (state_.filter) {
          if (const auto current = state_.filter->Current()) {
            gauges.filterListsVersion = current->ListsVersion();
            gauges.filterHashes = current->KeyCount();
            gauges.filterBytes = current->Bytes();
          }
          gauges.filterRebuilds = state_.filter->Rebuilds();
          gauges.filterFailures = state_.filter->Failures();
          gauges.filterStaleLookups = state_.filter->StaleLookups();
        }
        gauges.bodyBytes = state_.bodyBytes.load();
        gauges.maxConnections = state_.maxConnections;
        std::string text = state_.metrics.Render(gauges);
        Response response = TextResponse(http::status::ok, std::move(text), keepAlive);
        response.set(http::field::content_type, "text/plain; version=0.0.4");
        return Finish("metrics", std::move(response), started, "");
      }
      if (target == "/healthz" && get) {
        std::string error, stamp;
        if (!state_.store.CheckFile(error)) {
          state_.log.Report("database_file", "error=" + LogQuote(error));
          return Finish("healthz",
                        TextResponse(http::status::service_unavailable,
                                     "database file removed or replaced\r\n", keepAlive),
                        started, "");
        }
        StoreSession* session = state_.Session(error);
        if (session && session->GetStamp(stamp, error)) {
          return Finish("healthz", TextResponse(http::status::ok, "ok\r\n", keepAlive), started,
                        "");
        }
        state_.DropSession();
        return Finish(
            "healthz",
            TextResponse(http::status::service_unavailable, "database unavailable\r\n", keepAlive),
            started, "");
      }
      const bool known = target == "/vornet/version/" || target == "/vornet/lookup/" || status;
      Response response =
          TextResponse(known ? http::status::method_not_allowed : http::status::not_found,
                       known ? "method not allowed\r\n" : "not found\r\n", keepAlive);
      if (known) response.set(http::field::allow, target == "/vornet/lookup/" ? "POST" : "GET");
      Finish("other", std::move(response), started, "");
    } catch (const std::exception& e) {
      // Nothing thrown by a library may end the service; the request fails alone.
      Finish("other",
             TextResponse(http::status::internal_server_error, "internal error\r\n", false),
             started, "error=" + LogQuote(e.what()));
    }
  }

  void DatabaseFailed(const std::string& error) {
    state_.DropSession();
    state_.log.Report("database", "error=" + LogQuote(error));
  }

  // The stamp answer is some 80 bytes: well within the scanner's one 1,024-byte receive.
  void Version(bool keepAlive, Clock::time_point started) {
    std::string error, stamp;
    StoreSession* session = state_.Session(error);
    if (!session || !session->GetStamp(stamp, error)) {
      DatabaseFailed(error);
      return Finish(
          "version",
          TextResponse(http::status::service_unavailable, "database unavailable\r\n", keepAlive),
          started, "");
    }
    if (stamp.empty()) stamp = kNoStamp;  // no build published: never an update prompt
    Finish("version", TextResponse(http::status::ok, stamp, keepAlive), started,
           "stamp=" + LogQuote(stamp));
  }

  void Lookup(http::request<http::string_body>& request, bool keepAlive,
              Clock::time_point started) {
    if (state_.config.fixedAnswer) {
      return Finish("lookup", TextResponse(http::status::ok, std::string(kFixedAnswer), keepAlive),
                    started, "fixed=1");
    }
    const auto contentType = request[http::field::content_type];
    // Kept per thread, so that its files' texts reuse their buffers from upload to upload;
    // one that held many files gives its room back after the request.
    thread_local ParsedUpload upload;
    struct Trim {
      ~Trim() {
        if (upload.files.capacity() > kKeptFiles) upload = ParsedUpload();
      }
    } trim;
    UploadError refused;
    UploadLimits limits;
    limits.maxDocumentBytes = state_.config.maxDocumentBytes;
    limits.maxSections = state_.config.maxSections;
    if (!ParseUpload(std::string_view(contentType.data(), contentType.size()), request.body(),
                     limits, upload, refused)) {
      state_.metrics.CountRejected(refused.counter);
      return Finish("lookup",
                    TextResponse(static_cast<http::status>(refused.status), refused.reason + "\r\n",
                                 keepAlive),
                    started, "reason=" + LogQuote(refused.reason));
    }
    request.body().clear();
    request.body().shrink_to_fit();
    std::string error;
    LookupOutcome outcome;
    const std::int64_t now = UnixNow();
    StoreSession* session = state_.Session(error);
    if (!session ||
        !LookUpFiles(*session, state_.filter.get(), upload, now, state_.counter, outcome, error)) {
      DatabaseFailed(error);
      return Finish(
          "lookup",
          TextResponse(http::status::service_unavailable, "database unavailable\r\n", keepAlive),
          started, "");
    }
    state_.metrics.CountLookup(upload.sections, outcome.findings, outcome.unknown,
                               upload.ambiguousSections);
    state_.activity.CountLookup(now, outcome.found, outcome.unknown);
    Finish("lookup", TextResponse(http::status::ok, std::move(outcome.answer), keepAlive), started,
           "sections=" + std::to_string(upload.sections) +
               " files=" + std::to_string(upload.files.size()) + " findings=" +
               std::to_string(outcome.findings) + " unknown=" + std::to_string(outcome.unknown) +
               " ambiguous=" + std::to_string(upload.ambiguousSections) +
               " document_bytes=" + std::to_string(upload.documentBytes));
  }

  void Finish(std::string_view route, Response&& response, Clock::time_point started,
              const std::string& fields) {
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    phase_ = Phase::kHandling;
    ReleaseBody();  // the request is handled: its body is no longer needed
    const int status = static_cast<int>(response.result_int());
    state_.metrics.CountRequest(route, status, seconds);
    if (state_.config.logLevel >= LogLevel::kInfo) {
      char duration[32];
      std::snprintf(duration, sizeof duration, "%.3f", seconds * 1000);
      LogLine(LogLevel::kInfo, state_.config.logLevel,
              "route=" + std::string(route) + " status=" + std::to_string(status) + " client=" +
                  client_ + (fields.empty() ? "" : " " + fields) + " duration_ms=" + duration);
    }
    // A HEAD answer has the headers of the GET answer and no body.
    if (head_) {
      const std::size_t length = response.body().size();
      response.body().clear();
      response.content_length(length);
    }
    ++served_;
    response_ = std::move(response);
    // A client that does not take its answer is cut off like one that does not send.
    stream_.expires_after(std::chrono::milliseconds(state_.config.readTimeoutMs));
    http::async_write(
        stream_, *response_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
  }

  void OnWrite(beast::error_code ec) {
    const bool keepAlive = response_->keep_alive();
    const bool refused = response_->result_int() >= 400;
    response_.reset();
    if (ec) return Close();
    if (!keepAlive) return refused ? Linger() : Close();
    Read();
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  // After a refusal: the rest of what the client sends is read and dropped for a moment, so
  // that the answer is not lost to a reset for unread bytes.
  // A lingering connection is the first to make room at the connection limit.
  void Linger() {
    Close();
    phase_ = Phase::kLinger;
    ++wait_;
    {
      std::lock_guard lock(state_.waitingMutex);
      waitingList_ = &state_.arriving;
      waitingAt_ = state_.arriving.insert(state_.arriving.begin(), {weak_from_this(), wait_});
    }
    stream_.expires_after(kLingerTime);
    lingerBuffer_.resize(16384);
    Drain();
  }
  void Drain() {
    stream_.async_read_some(asio::buffer(lingerBuffer_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (!ec) self->Drain();
                            });
  }

  beast::tcp_stream stream_;
  asio::steady_timer timer_;
  Server::State& state_;
  ClientKey key_;
  std::string client_;  // the address, for the log
  asio::ip::address address_;
  Phase phase_ = Phase::kHeaders;
  Expiry expired_ = Expiry::kNone;
  bool closing_ = false;
  bool head_ = false;
  std::uint64_t served_ = 0;
  std::uint64_t timerGeneration_ = 0;
  Clock::time_point requestStart_, bodyStart_;
  std::size_t reserved_ = 0;  // bytes of the body budget this request holds
  std::uint64_t wait_ = 0;    // one per wait for headers
  std::list<Server::State::Waiting>* waitingList_ = nullptr;  // the list it is on, if any
  std::list<Server::State::Waiting>::iterator waitingAt_;
  beast::flat_buffer buffer_;
  std::vector<char> lingerBuffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<Response> response_;
};

// Closes the connection that has waited longest on the list to make room; true when one was.
bool CloseLongestWaiting(Server::State& state, std::list<Server::State::Waiting>& list,
                         std::string_view counter) {
  std::shared_ptr<Connection> chosen;  // released after the lock: its end takes the lock too
  std::uint64_t wait = 0;
  {
    std::lock_guard lock(state.waitingMutex);
    while (!chosen && !list.empty()) {
      chosen = list.front().connection.lock();
      wait = list.front().wait;
      list.pop_front();
      if (chosen) chosen->TakenOffWaiting();
    }
  }
  if (!chosen) return false;
  chosen->CloseIfWaiting(wait, counter);
  return true;
}

void Accept(Server::State& state);

void AcceptLater(Server::State& state) {
  state.acceptRetry.expires_after(std::chrono::milliseconds(100));
  state.acceptRetry.async_wait([&state](beast::error_code ec) {
    if (!ec) Accept(state);
  });
}

void OnAccept(Server::State& state, beast::error_code ec, tcp::socket socket) {
  if (ec == asio::error::operation_aborted) return;
  if (ec) {
    // Out of descriptors (or kernel memory): accepting again at once would spin on the
    // pending connection. Wait for connections to close.
    if (ec == asio::error::no_descriptors || ec.value() == ENFILE ||
        ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
      state.metrics.ConnectionRefused();
      return AcceptLater(state);
    }
    return Accept(state);
  }
  beast::error_code ignored;
  const auto remote = socket.remote_endpoint(ignored);
  if (ignored) return Accept(state);
  const asio::ip::address address = remote.address();
  const ClientKey key = KeyOf(address);
  if (!state.AddClientConnection(key)) {
    state.metrics.ConnectionRefused();
    state.metrics.CountRejected("client_connection_limit");
    Refuse(socket, "busy: too many connections from your address, try again");
    return Accept(state);
  }
  // Room is made from kept-alive idle connections before the limit is reached, and at the
  // limit from the connection that has waited longest for its headers.
  const std::size_t count = state.connections.load();
  bool room = count < state.maxConnections;
  if (count + state.maxConnections / 16 + 1 >= state.maxConnections) {
    room = CloseLongestWaiting(state, state.idle, "idle_closed") || room;
  }
  if (!room) room = CloseLongestWaiting(state, state.arriving, "slow_headers_closed");
  if (!room) {
    state.RemoveClientConnection(key);
    state.metrics.ConnectionRefused();
    state.metrics.CountRejected("connection_limit");
    Refuse(socket, "busy: the service has all the connections it can take, try again");
    return Accept(state);
  }
  ++state.connections;
  socket.set_option(tcp::no_delay(true), ignored);
  std::make_shared<Connection>(std::move(socket), state, key, address.to_string())->Start();
  Accept(state);
}

void Accept(Server::State& state) {
  state.acceptor.async_accept(asio::make_strand(state.io),
                              [&state](beast::error_code ec, tcp::socket socket) {
                                OnAccept(state, ec, std::move(socket));
                              });
}

void Sweep(Server::State& state) {
  state.sweep.expires_after(std::chrono::seconds(1));
  state.sweep.async_wait([&state](beast::error_code ec) {
    if (ec) return;
    state.log.Sweep();
    Sweep(state);
  });
}

// The soft limit of open files goes up to the hard one; the connections are kept below it
// with room for the service's own descriptors.
void FitDescriptors(Server::State& state) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  state.openFilesLimit = limit.rlim_cur == RLIM_INFINITY ? 0 : limit.rlim_cur;
  if (limit.rlim_cur == RLIM_INFINITY) return;
  const std::size_t own =
      kOwnDescriptors + kDescriptorsPerThread * static_cast<std::size_t>(state.config.threads);
  const std::size_t fits = limit.rlim_cur > own * 2 ? limit.rlim_cur - own : limit.rlim_cur / 2;
  if (state.maxConnections > fits) {
    LogLine(
        LogLevel::kWarn, state.config.logLevel,
        "event=max_connections_lowered configured=" + std::to_string(state.config.maxConnections) +
            " max_connections=" + std::to_string(fits) +
            " open_files_limit=" + std::to_string(limit.rlim_cur));
    state.maxConnections = fits;
  }
}

}  // namespace

Server::Server(const ServiceConfig& config, Store& store)
    : state_(std::make_unique<State>(config, store)) {}

Server::~Server() {
  Stop();
  for (std::thread& thread : state_->threads) {
    if (thread.joinable()) thread.join();
  }
}

bool Server::Start(std::string& error) {
  State& s = *state_;
  if (!s.statusAccess.Parse(s.config.statusClients, error)) return false;
  FitDescriptors(s);
  for (int i = 0; i < s.config.threads; ++i) {
    s.sessions.push_back(s.store.Open(error));
    if (!s.sessions.back()) return false;
  }
  // The filter of the listed hashes, before the first request; later builds run in the
  // background when a lookup finds the lists changed.
  const LogLevel logLevel = s.config.logLevel;
  LogThrottle& log = s.log;
  s.filter = std::make_unique<ListsFilter>(s.store, [logLevel, &log](const HashFilterBuild& build) {
    if (!build.ok) {
      log.Report("hash_filter_failed", "error=" + LogQuote(build.error));
      return;
    }
    char milliseconds[32];
    std::snprintf(milliseconds, sizeof milliseconds, "%.1f", build.seconds * 1000);
    LogLine(LogLevel::kInfo, logLevel,
            "event=hash_filter lists_version=" + std::to_string(build.listsVersion) +
                " hashes=" + std::to_string(build.hashes) +
                " bytes=" + std::to_string(build.bytes) + " build_ms=" + milliseconds);
  });
  if (!s.filter->Build(error)) return false;
  beast::error_code ec;
  const auto address = asio::ip::make_address(s.config.listenAddress, ec);
  if (ec) {
    error = "bad listen address " + s.config.listenAddress;
    return false;
  }
  const tcp::endpoint endpoint(address, s.config.port);
  s.acceptor.open(endpoint.protocol(), ec);
  if (!ec) s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + s.config.listenAddress + ":" + std::to_string(s.config.port) +
            ": " + ec.message();
    return false;
  }
  s.flusher = std::make_unique<UnknownFlusher>(
      s.store, s.counter, s.config.flushIntervalMs, s.config.maxUnknownFiles,
      [&log](const std::string& failure) {
        log.Report("unknown_flush_failed", "error=" + LogQuote(failure));
      },
      &s.activity);
  s.signals.async_wait([this](beast::error_code, int) { Stop(); });
  Sweep(s);
  Accept(s);
  return true;
}

std::string Server::LimitsText() const {
  return "max_connections=" + std::to_string(state_->maxConnections) +
         " open_files_limit=" + std::to_string(state_->openFilesLimit);
}

namespace {

// A handler that throws (an allocation that fails while a body arrives) ends only its own
// connection, whose handlers are dropped with it; the thread goes back to serving.
void RunPool(Server::State& s) {
  for (;;) {
    try {
      s.io.run();
      return;
    } catch (const std::exception& e) {
      s.log.Report("handler_exception", "error=" + LogQuote(e.what()));
    }
  }
}

}  // namespace

void Server::Run() {
  State& s = *state_;
  for (int i = 1; i < s.config.threads; ++i) {
    s.threads.emplace_back([&s, i] {
      t_threadIndex = i;
      RunPool(s);
    });
  }
  t_threadIndex = 0;
  RunPool(s);
  for (std::thread& thread : s.threads) thread.join();
  s.threads.clear();
  t_threadIndex = -1;
  if (s.flusher) s.flusher->Stop();
  if (s.filter) s.filter->Stop();
}

void Server::Stop() {
  asio::post(state_->io, [this] {
    beast::error_code ignored;
    state_->acceptor.close(ignored);
    state_->acceptRetry.cancel();
    state_->sweep.cancel();
    state_->signals.cancel(ignored);
    state_->io.stop();
  });
}

const ListsFilter* Server::Filter() const { return state_->filter.get(); }

std::uint16_t Server::Port() const {
  beast::error_code ec;
  const auto endpoint = state_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

}  // namespace velmora::service
