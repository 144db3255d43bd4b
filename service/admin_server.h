// The administration listener: the console's page and its JSON API, on an address of its
// own (loopback unless told otherwise), apart from the scanners'.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "service/config.h"
#include "service/hash_filter.h"
#include "service/store.h"

namespace velmora::service {

class Server;

class AdminServer {
 public:
  // `lookups` is the scanner-facing server of this process, for its hash filter.
  AdminServer(const ServiceConfig& config, Store& store, Server& lookups);
  ~AdminServer();  // stops
  // Binds, listens and starts its threads.
  bool Start(std::string& error);
  void Stop();
  std::uint16_t Port() const;

  struct State;  // admin_server.cpp

 private:
  std::unique_ptr<State> state_;
};

// An embedded file of the page (console_assets.cpp, made at build time).
struct ConsoleAsset {
  const char* path;
  const char* contentType;
  const unsigned char* data;
  std::size_t size;
};
const ConsoleAsset* FindConsoleAsset(std::string_view path);

}  // namespace velmora::service
