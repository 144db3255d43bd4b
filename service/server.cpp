// Each connection reads one request at a time under one deadline for the whole request, so
// a client that drips bytes is cut off when the read time-out runs out, however it paces
// them. Bodies over the limit are refused from their Content-Length before they are read.
// Every answer goes out in one write (header and body in one buffer sequence): the scanner
// reads the version answer with a single receive.
#include "service/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "service/activity.h"
#include "service/upload.h"

namespace velmora::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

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
// of kMaxStoredText bytes: some 2.5 MB in all at worst); a larger upload's go after it.
constexpr std::size_t kKeptFiles = 1024;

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

struct Server::State {
  State(const ServiceConfig& c, Store& s)
      : config(c), store(s), io(c.threads), acceptor(io), signals(io, SIGINT, SIGTERM) {}

  // Declared before the I/O context: connections still queued in it when it is destroyed
  // count themselves out of these.
  const ServiceConfig& config;
  Store& store;
  Metrics metrics;
  UnknownCounter counter;
  std::atomic<std::size_t> connections{0};
  std::atomic<std::size_t> bodyBytes{0};  // reserved by requests being read or handled
  std::vector<std::unique_ptr<StoreSession>> sessions;  // one per pool thread
  std::unique_ptr<UnknownFlusher> flusher;
  ActivityCounter activity;  // the counts per hour, for the console
  std::unique_ptr<ActivityFlusher> activityFlusher;
  std::unique_ptr<ListsFilter> filter;
  asio::io_context io;
  tcp::acceptor acceptor;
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

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket&& socket, Server::State& state)
      : stream_(std::move(socket)), readTimer_(stream_.get_executor()), state_(state) {
    state_.metrics.ConnectionOpened();
  }
  ~Connection() {
    ReleaseBody();
    --state_.connections;
    state_.metrics.ConnectionClosed();
  }

  void Start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
  }

 private:
  // The read deadline is a timer of our own that cancels the read and leaves the socket
  // open, so that the client still gets its one-line reason.
  void Read() {
    parser_.emplace();
    parser_->body_limit(state_.config.maxBodyBytes);
    parser_->header_limit(16 * 1024);
    timedOut_ = false;
    stream_.expires_never();
    readTimer_.expires_after(std::chrono::milliseconds(state_.config.readTimeoutMs));
    readTimer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
      auto self = weak.lock();
      if (ec || !self) return;
      self->timedOut_ = true;
      beast::error_code ignored;
      self->stream_.socket().cancel(ignored);
    });
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  // The body's room comes out of one budget for all connections before it is read, so that
  // many large uploads at once cannot take more memory than the budget.
  void OnHeader(beast::error_code ec) {
    if (ec) {
      readTimer_.cancel();
      return OnRead(ec);
    }
    // Without a length a body is chunked (up to the body limit) or absent.
    const std::size_t size =
        parser_->content_length().value_or(parser_->chunked() ? state_.config.maxBodyBytes : 0);
    std::size_t used = state_.bodyBytes.load();
    do {
      if (used + size > state_.config.maxInflightBodyBytes) {
        readTimer_.cancel();
        state_.metrics.CountRejected("busy");
        return Finish("other",
                      TextResponse(http::status::service_unavailable,
                                   "busy: too many uploads in progress, try again\r\n", false),
                      std::chrono::steady_clock::now(), "reason=busy");
      }
    } while (!state_.bodyBytes.compare_exchange_weak(used, used + size));
    reserved_ = size;
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec2, std::size_t) {
                       self->readTimer_.cancel();
                       self->OnRead(ec2);
                     });
  }

  void ReleaseBody() {
    state_.bodyBytes -= reserved_;
    reserved_ = 0;
  }

  void OnRead(beast::error_code ec) {
    const auto started = std::chrono::steady_clock::now();
    if (timedOut_ && ec == asio::error::operation_aborted) ec = beast::error::timeout;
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
             "reason=\"" + reason + "\"");
      return;
    }
    Handle(parser_->release(), started);
  }

  void Handle(http::request<http::string_body>&& request,
              std::chrono::steady_clock::time_point started) {
    const bool keepAlive = request.keep_alive();
    const std::string_view target(request.target().data(), request.target().size());
    const bool get = request.method() == http::verb::get;
    const bool post = request.method() == http::verb::post;
    try {
      if (target == "/vornet/version/" && get) return Version(keepAlive, started);
      if (target == "/vornet/lookup/" && post) return Lookup(request, keepAlive, started);
      if (target == "/metrics" && get) {
        MetricsGauges gauges;
        gauges.unknownPending = state_.counter.Pending();
        gauges.unknownFlushed = state_.counter.Flushed();
        gauges.unknownDropped = state_.counter.Dropped();
        gauges.flushFailures = state_.flusher ? state_.flusher->Failures() : 0;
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
        std::string text = state_.metrics.Render(gauges);
        Response response = TextResponse(http::status::ok, std::move(text), keepAlive);
        response.set(http::field::content_type, "text/plain; version=0.0.4");
        return Finish("metrics", std::move(response), started, "");
      }
      if (target == "/healthz" && get) {
        std::string error, stamp;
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
      const bool known = target == "/vornet/version/" || target == "/vornet/lookup/" ||
                         target == "/metrics" || target == "/healthz";
      Finish("other",
             TextResponse(known ? http::status::method_not_allowed : http::status::not_found,
                          known ? "method not allowed\r\n" : "not found\r\n", keepAlive),
             started, "");
    } catch (const std::exception& e) {
      // Nothing thrown by a library may end the service; the request fails alone.
      Finish("other",
             TextResponse(http::status::internal_server_error, "internal error\r\n", false),
             started, std::string("error=\"") + e.what() + "\"");
    }
  }

  // The stamp answer is some 80 bytes: well within the scanner's one 1,024-byte receive.
  void Version(bool keepAlive, std::chrono::steady_clock::time_point started) {
    std::string error, stamp;
    StoreSession* session = state_.Session(error);
    if (!session || !session->GetStamp(stamp, error)) {
      state_.DropSession();
      LogLine(LogLevel::kError, state_.config.logLevel, "event=database error=\"" + error + "\"");
      return Finish(
          "version",
          TextResponse(http::status::service_unavailable, "database unavailable\r\n", keepAlive),
          started, "");
    }
    if (stamp.empty()) stamp = kNoStamp;  // no build published: never an update prompt
    Finish("version", TextResponse(http::status::ok, stamp, keepAlive), started, "stamp=" + stamp);
  }

  void Lookup(http::request<http::string_body>& request, bool keepAlive,
              std::chrono::steady_clock::time_point started) {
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
                    started, "reason=\"" + refused.reason + "\"");
    }
    request.body().clear();
    request.body().shrink_to_fit();
    std::string error;
    LookupOutcome outcome;
    StoreSession* session = state_.Session(error);
    if (!session || !LookUpFiles(*session, state_.filter.get(), upload, UnixNow(), state_.counter,
                                 outcome, error)) {
      state_.DropSession();
      LogLine(LogLevel::kError, state_.config.logLevel, "event=database error=\"" + error + "\"");
      return Finish(
          "lookup",
          TextResponse(http::status::service_unavailable, "database unavailable\r\n", keepAlive),
          started, "");
    }
    state_.metrics.CountLookup(upload.sections, outcome.findings, outcome.unknown,
                               upload.ambiguousSections);
    state_.activity.CountLookup(UnixNow(), outcome.answer, outcome.unknown);
    Finish("lookup", TextResponse(http::status::ok, std::move(outcome.answer), keepAlive), started,
           "sections=" + std::to_string(upload.sections) +
               " files=" + std::to_string(upload.files.size()) + " findings=" +
               std::to_string(outcome.findings) + " unknown=" + std::to_string(outcome.unknown) +
               " ambiguous=" + std::to_string(upload.ambiguousSections) +
               " document_bytes=" + std::to_string(upload.documentBytes));
  }

  void Finish(std::string_view route, Response&& response,
              std::chrono::steady_clock::time_point started, const std::string& fields) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ReleaseBody();  // the request is handled: its body is no longer needed
    const int status = static_cast<int>(response.result_int());
    state_.metrics.CountRequest(route, status, seconds);
    if (state_.config.logLevel >= LogLevel::kInfo) {
      char duration[32];
      std::snprintf(duration, sizeof duration, "%.3f", seconds * 1000);
      LogLine(LogLevel::kInfo, state_.config.logLevel,
              "route=" + std::string(route) + " status=" + std::to_string(status) +
                  (fields.empty() ? "" : " " + fields) + " duration_ms=" + duration);
    }
    response_ = std::move(response);
    // A client that does not take its answer is cut off like one that does not send.
    stream_.expires_after(std::chrono::milliseconds(state_.config.readTimeoutMs));
    http::async_write(
        stream_, *response_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
  }

  void OnWrite(beast::error_code ec) {
    const bool keepAlive = response_->keep_alive();
    response_.reset();
    if (ec || !keepAlive) return Close();
    Read();
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  asio::steady_timer readTimer_;
  bool timedOut_ = false;
  std::size_t reserved_ = 0;  // bytes of the body budget this request holds
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<Response> response_;
  Server::State& state_;
};

void Accept(Server::State& state) {
  state.acceptor.async_accept(asio::make_strand(state.io),
                              [&state](beast::error_code ec, tcp::socket socket) {
                                if (ec == asio::error::operation_aborted) return;
                                if (!ec) {
                                  if (state.connections.load() >= state.config.maxConnections) {
                                    state.metrics.ConnectionRefused();
                                    beast::error_code ignored;
                                    socket.close(ignored);
                                  } else {
                                    ++state.connections;
                                    socket.set_option(tcp::no_delay(true), ec);
                                    std::make_shared<Connection>(std::move(socket), state)->Start();
                                  }
                                }
                                Accept(state);
                              });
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
  for (int i = 0; i < s.config.threads; ++i) {
    s.sessions.push_back(s.store.Open(error));
    if (!s.sessions.back()) return false;
  }
  // The filter of the listed hashes, before the first request; later builds run in the
  // background when a lookup finds the lists changed.
  const LogLevel logLevel = s.config.logLevel;
  s.filter = std::make_unique<ListsFilter>(s.store, [logLevel](const HashFilterBuild& build) {
    if (!build.ok) {
      LogLine(LogLevel::kError, logLevel, "event=hash_filter_failed error=\"" + build.error + "\"");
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
  s.flusher = std::make_unique<UnknownFlusher>(s.store, s.counter, s.config.flushIntervalMs);
  s.activityFlusher =
      std::make_unique<ActivityFlusher>(s.store, s.activity, s.config.flushIntervalMs);
  s.signals.async_wait([this](beast::error_code, int) { Stop(); });
  Accept(s);
  return true;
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
      LogLine(LogLevel::kError, s.config.logLevel,
              std::string("event=handler_exception error=\"") + e.what() + "\"");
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
  if (s.activityFlusher) s.activityFlusher->Stop();
  if (s.filter) s.filter->Stop();
}

void Server::Stop() {
  asio::post(state_->io, [this] {
    beast::error_code ignored;
    state_->acceptor.close(ignored);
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
