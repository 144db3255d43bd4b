// The service's settings: defaults, then the config file, then the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::service {

enum class LogLevel { kError, kWarn, kInfo, kDebug };

struct ServiceConfig {
  std::string listenAddress = "127.0.0.1";
  std::uint16_t port = 8080;
  std::string database = "velmora-lookupd.db";  // a SQLite path or a PostgreSQL conninfo
  int threads = 4;
  std::size_t maxBodyBytes = std::size_t{32} << 20;
  std::size_t maxDocumentBytes = std::size_t{256} << 20;
  std::size_t maxSections = 20000;
  int readTimeoutMs = 30000;  // for a whole request, headers and body
  std::size_t maxConnections = 1024;
  // Room for the bodies of all requests being read at once; beyond it a request gets 503.
  std::size_t maxInflightBodyBytes = std::size_t{512} << 20;
  int flushIntervalMs = 1000;  // unknown-file counts are written this often
  LogLevel logLevel = LogLevel::kInfo;
  // The console's listener, off unless an address is given; a port alone is on loopback.
  bool adminEnabled = false;
  std::string adminAddress = "127.0.0.1";
  std::uint16_t adminPort = 8081;
  // Benchmarks only: answer every upload with a fixed body without reading the document.
  bool fixedAnswer = false;
};

// One setting by its config-file key (listen, database, threads, max_body_bytes,
// max_document_bytes, max_sections, read_timeout_ms, max_connections,
// max_inflight_body_bytes, flush_interval_ms,
// log_level, fixed_answer, admin_listen). False with `error` set for an unknown key or a bad value.
bool ApplySetting(std::string_view key, std::string_view value, ServiceConfig& config,
                  std::string& error);

// Lines "key = value"; "#" starts a comment; blank lines are skipped.
bool LoadConfigFile(const std::string& path, ServiceConfig& config, std::string& error);

// "ADDR:PORT" or ":PORT" (all IPv4 addresses) or "PORT".
bool ParseListen(std::string_view text, std::string& address, std::uint16_t& port);

}  // namespace velmora::service
