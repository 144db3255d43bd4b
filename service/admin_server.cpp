// One small request at a time per connection, under one deadline for the whole request, a
// few kilobytes of headers and body at most, and a cap on open connections: the console's
// clients are few, and a stray or hostile one must not take the service's memory.
#include "service/admin_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "service/console_api.h"
#include "service/server.h"

namespace velmora::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Also the number of session slots: Start gives each thread the index of one slot.
constexpr int kThreads = 2;
// With the two limits below, the parsers accept at most 64 times 24 KiB, or 1.5 MiB, of request
// data at once.
constexpr std::size_t kMaxConnections = 64;
constexpr std::size_t kMaxBodyBytes = 8 * 1024;
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr int kReadTimeoutMs = 15000;

// Scripts and styles only from the service itself, nothing inline, no frames, no plugins,
// no form posts elsewhere: text from an upload that slipped into markup could run nothing.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self';"
    " connect-src 'self'; font-src 'self'; base-uri 'none'; form-action 'none';"
    " frame-ancestors 'none'";

// The index of this thread's slot in State::sessions, set as the thread starts. It stays -1 on a
// thread that Start did not make, and such a thread gets no session.
thread_local int t_adminThread = -1;

std::int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// What the connections and threads share. Members are destroyed in reverse order, so connections
// must stay declared before io: destroying io drops the handlers still pending, and with them
// AdminConnection objects whose destructor counts connections down.
struct AdminServer::State {
  State(const ServiceConfig& c, Store& s, Server& l)
      : config(c), store(s), lookups(l), io(kThreads), acceptor(io) {}
  const ServiceConfig& config;
  Store& store;
  Server& lookups;
  std::atomic<std::size_t> connections{0};
  std::vector<std::unique_ptr<StoreSession>> sessions;  // one per thread
  asio::io_context io;
  tcp::acceptor acceptor;
  std::vector<std::thread> threads;

  // Needs no lock, because a thread touches only its own slot and the vector has its full size
  // before the first thread starts. A failed open leaves the slot null, so the next call tries
  // again.
  StoreSession* Session(std::string& error) {
    if (t_adminThread < 0) return nullptr;
    std::unique_ptr<StoreSession>& session = sessions[static_cast<std::size_t>(t_adminThread)];
    if (!session) session = store.Open(error);
    return session.get();
  }
  void DropSession() {
    if (t_adminThread >= 0) sessions[static_cast<std::size_t>(t_adminThread)].reset();
  }
};

namespace {

using Response = http::response<http::string_body>;

void SecurityHeaders(Response& response) {
  response.set("Content-Security-Policy", kContentSecurityPolicy);
  response.set("X-Content-Type-Options", "nosniff");
  response.set("X-Frame-Options", "DENY");
  response.set("Referrer-Policy", "no-referrer");
  response.set("Cross-Origin-Opener-Policy", "same-origin");
  response.set("Cross-Origin-Resource-Policy", "same-origin");
}

// Builds an HTTP/1.1 response (the 11) with the headers common to every answer. prepare_payload
// derives Content-Length from the body, so it has to run after the body is set.
Response MakeResponse(http::status status, std::string contentType, std::string body,
                      bool keepAlive) {
  Response response{status, 11};
  response.set(http::field::content_type, contentType);
  response.set(http::field::cache_control, "no-store");
  SecurityHeaders(response);
  response.body() = std::move(body);
  response.keep_alive(keepAlive);
  response.prepare_payload();
  return response;
}

// One client connection, alternating between one read and one write. The pending handler holds the
// shared pointer that keeps the object alive; when a handler returns without starting another
// operation, the object goes, its socket closes and its place under kMaxConnections is free again.
class AdminConnection : public std::enable_shared_from_this<AdminConnection> {
 public:
  AdminConnection(tcp::socket&& socket, AdminServer::State& state)
      : stream_(std::move(socket)), state_(state) {}
  ~AdminConnection() { --state_.connections; }

  // Moves the first read onto the connection's strand. It can't be done in the constructor, since
  // shared_from_this needs a shared_ptr that already owns the object.
  void Start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
  }

 private:
  void Read() {
    // A parser serves a single message, so each request gets a new one. buffer_ is kept instead,
    // as it may already hold the first bytes of the next request.
    parser_.emplace();
    parser_->body_limit(kMaxBodyBytes);
    parser_->header_limit(kMaxHeaderBytes);
    // Set once per request and not renewed as bytes arrive, so a client that trickles its data is
    // still cut off after 15 seconds.
    stream_.expires_after(std::chrono::milliseconds(kReadTimeoutMs));
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    // The connection can't be kept here: the rest of the oversized request is still unread and
    // would be taken for the next one.
    if (ec == http::error::body_limit || ec == http::error::header_limit) {
      return Send(MakeResponse(http::status::payload_too_large, "text/plain",
                               "request too large\r\n", false),
                  "other", "");
    }
    if (ec) return Close();  // a time-out, a closed or broken connection: nobody to tell
    const auto started = std::chrono::steady_clock::now();
    http::request<http::string_body> request = parser_->release();
    const bool keepAlive = request.keep_alive();
    const std::string target(request.target());
    // A view into target, which must outlive it. "/api/x?y=1" gives "/api/x"; without a question
    // mark find returns npos and the whole target is the path.
    const std::string_view path = std::string_view(target).substr(0, target.find('?'));
    try {
      if (path.starts_with("/api/")) return Api(request, target, keepAlive, started);
      const bool read = request.method() == http::verb::get || request.method() == http::verb::head;
      // The page and its files hold no data: every figure comes through the API.
      const ConsoleAsset* asset = FindConsoleAsset(path == "/" ? "/index.html" : path);
      // The asset is looked up before the method is judged, so a POST to an unknown path gets 404
      // and a POST to a known file gets 405.
      if (!asset) {
        return Send(MakeResponse(http::status::not_found, "text/plain", "not found\r\n", keepAlive),
                    "console", "");
      }
      if (!read) {
        return Send(MakeResponse(http::status::method_not_allowed, "text/plain",
                                 "method not allowed\r\n", keepAlive),
                    "console", "");
      }
      Response response =
          MakeResponse(http::status::ok, asset->contentType,
                       request.method() == http::verb::head
                           ? std::string()
                           : std::string(reinterpret_cast<const char*>(asset->data), asset->size),
                       keepAlive);
      // Replaces the no-store that MakeResponse set: a browser may keep the page's files but has
      // to revalidate them before use.
      response.set(http::field::cache_control, "no-cache");
      // A HEAD answer has an empty body, for which prepare_payload wrote a length of 0; the header
      // must give the size a GET would return.
      if (request.method() == http::verb::head) response.content_length(asset->size);
      return Send(std::move(response), "console", "");
    } catch (const std::exception& e) {
      // Also catches what Api throws. The exception's text goes to the log only, and the client
      // gets a fixed message.
      return Send(MakeResponse(http::status::internal_server_error, "text/plain",
                               "internal error\r\n", false),
                  "other", "error=" + LogQuote(e.what()));
    }
  }

  // Runs one API call to its end on the current thread. The store work blocks that thread, so no
  // more than kThreads calls are handled at a time and other connections wait meanwhile.
  void Api(const http::request<http::string_body>& request, const std::string& target,
           bool keepAlive, std::chrono::steady_clock::time_point started) {
    ConsoleRequest call;
    call.method = std::string(request.method_string());
    call.target = target;
    call.authorization = std::string(request[http::field::authorization]);
    call.contentType = std::string(request[http::field::content_type]);
    call.body = request.body();
    std::string error;
    StoreSession* session = state_.Session(error);
    ConsoleResponse answer;
    if (!session) {
      answer.status = 503;
      answer.body = "{\"error\":\"database unavailable\"}";
      answer.logFields = "error=" + LogQuote(error);
    } else {
      ConsoleContext context;
      context.filter = state_.lookups.Filter();
      context.now = UnixNow();
      answer = HandleConsoleApi(*session, call, context);
      // Dropping the session makes Session open a new one the next time this thread serves a call;
      // otherwise a broken database connection would stay in the slot.
      if (answer.status == 503) state_.DropSession();  // reconnect at the next call
    }
    Response response =
        MakeResponse(static_cast<http::status>(answer.status), "application/json; charset=utf-8",
                     std::move(answer.body), keepAlive);
    if (answer.status == 401) response.set(http::field::www_authenticate, "Bearer");
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f", ms);
    // The path is logged without its query string, and the token by its name, not by the
    // Authorization value.
    std::string fields =
        "method=" + call.method +
        " path=" + std::string(std::string_view(target).substr(0, target.find('?'))) +
        (answer.tokenName.empty() ? "" : " token=" + answer.tokenName) +
        (answer.logFields.empty() ? "" : " " + answer.logFields) + " duration_ms=" + duration;
    Send(std::move(response), "api", fields);
  }

  // Logs the outcome before the write, so a line appears even if the client never receives the
  // answer. The response is moved into response_ because async_write only refers to it, and it has
  // to live until the handler runs.
  void Send(Response&& response, std::string_view route, const std::string& fields) {
    LogLine(LogLevel::kInfo, state_.config.logLevel,
            "listener=admin route=" + std::string(route) + " status=" +
                std::to_string(response.result_int()) + (fields.empty() ? "" : " " + fields));
    response_ = std::move(response);
    stream_.expires_after(std::chrono::milliseconds(kReadTimeoutMs));
    http::async_write(stream_, *response_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        // Read before the reset on the next line, which destroys the response it
                        // comes from.
                        const bool keep = self->response_->keep_alive();
                        self->response_.reset();
                        if (ec || !keep) return self->Close();
                        self->Read();
                      });
  }

  // Only ends the sending side; the socket itself closes with the object. The error is ignored
  // because the peer may be gone or the time-out may have closed the socket already.
  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<Response> response_;
  AdminServer::State& state_;
};

// Keeps one accept pending by calling itself again from the handler. Each socket gets its own
// strand, so the handlers of one connection never overlap even with two threads. An aborted
// operation, as when Stop closes the acceptor, ends the chain; after another error it goes on
// accepting.
void Accept(AdminServer::State& state) {
  state.acceptor.async_accept(
      asio::make_strand(state.io), [&state](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
          // Checking and then counting can't overshoot the cap, because only this handler counts
          // up and only one accept is pending. With 64 connections open, the next socket is closed
          // without an answer.
          if (state.connections.load() >= kMaxConnections) {
            beast::error_code ignored;
            socket.close(ignored);
          } else {
            ++state.connections;
            std::make_shared<AdminConnection>(std::move(socket), state)->Start();
          }
        }
        Accept(state);
      });
}

}  // namespace

AdminServer::AdminServer(const ServiceConfig& config, Store& store, Server& lookups)
    : state_(std::make_unique<State>(config, store, lookups)) {}

AdminServer::~AdminServer() { Stop(); }

bool AdminServer::Start(std::string& error) {
  State& s = *state_;
  for (int i = 0; i < kThreads; ++i) s.sessions.emplace_back();  // opened at first use
  beast::error_code ec;
  const auto address = asio::ip::make_address(s.config.adminAddress, ec);
  if (ec) {
    error = "bad admin listen address " + s.config.adminAddress;
    return false;
  }
  const tcp::endpoint endpoint(address, s.config.adminPort);
  s.acceptor.open(endpoint.protocol(), ec);
  // Lets a restarted service bind while connections of the previous run are still in TIME_WAIT.
  // Each step runs only if the ones before it succeeded, so ec holds the first failure.
  if (!ec) s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + s.config.adminAddress + ":" + std::to_string(s.config.adminPort) +
            " (admin): " + ec.message();
    return false;
  }
  // Must come before the threads start: io.run returns at once when there is no pending work, and
  // the threads would end.
  Accept(s);
  for (int i = 0; i < kThreads; ++i) {
    s.threads.emplace_back([&s, i] {
      t_adminThread = i;
      // An exception from a handler leaves run, which may then be called again without a restart.
      // A normal return means that io was stopped, and the thread ends.
      for (;;) {
        try {
          s.io.run();
          return;
        } catch (const std::exception& e) {
          LogLine(LogLevel::kError, s.config.logLevel,
                  "listener=admin event=handler_exception error=" + LogQuote(e.what()));
        }
      }
    });
  }
  return true;
}

// Stops without waiting for open requests; their handlers are dropped when State is destroyed. It
// must not be called from one of the server's own threads, which would then join itself. A second
// call, such as the destructor's after an explicit Stop, finds no threads to join.
void AdminServer::Stop() {
  State& s = *state_;
  asio::post(s.io, [&s] {
    beast::error_code ignored;
    s.acceptor.close(ignored);
    s.io.stop();
  });
  for (std::thread& thread : s.threads) {
    if (thread.joinable()) thread.join();
  }
  s.threads.clear();
}

// Asks the socket instead of the configuration, so with a configured port of 0 it gives the one
// the system chose. Returns 0 when the acceptor is not open.
std::uint16_t AdminServer::Port() const {
  beast::error_code ec;
  const auto endpoint = state_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

}  // namespace velmora::service
