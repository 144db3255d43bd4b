// The HTTP side: the scanner's two requests, /metrics and /healthz, on Boost.Beast with a
// pool of threads that each keep their own database session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "service/config.h"
#include "service/lookup.h"
#include "service/metrics.h"
#include "service/store.h"

namespace velmora::service {

class Server {
 public:
  Server(const ServiceConfig& config, Store& store);
  ~Server();
  // Binds and listens, opens one session per thread (which applies the migrations), starts
  // the unknown-file flusher. False with `error` set when any of it fails.
  bool Start(std::string& error);
  // Serves until Stop() or SIGINT/SIGTERM; then flushes the unknown-file counts.
  void Run();
  void Stop();
  std::uint16_t Port() const;
  // "max_connections=N open_files_limit=N" as in force after Start().
  std::string LimitsText() const;
  // The filter of listed hashes this instance looks up with; nothing before Start().
  const ListsFilter* Filter() const;

  struct State;  // defined in server.cpp

 private:
  std::unique_ptr<State> state_;
};

// A log line "time=… level=… key=value…" on standard error, written in one call.
void LogLine(LogLevel level, LogLevel threshold, const std::string& fields);
// A text from outside (a client, a database's message) as a quoted log value: on one line,
// quotes and backslashes escaped, cut to a few hundred bytes.
std::string LogQuote(std::string_view text);

}  // namespace velmora::service
