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
  int readTimeoutMs = 30000;   // for a whole request, headers and body
  int headerTimeoutMs = 5000;  // for the headers, and for a kept-alive connection's next request
  std::size_t maxConnections = 1024;         // lowered at start to fit the open-files limit
  std::size_t maxConnectionsPerClient = 64;  // by client address
  // Room for the bodies of all requests being read at once, counted as their bytes arrive;
  // beyond it a request gets 503. One client address may hold at most its share.
  std::size_t maxInflightBodyBytes = std::size_t{512} << 20;
  std::size_t maxClientInflightBodyBytes = std::size_t{64} << 20;
  // A body must arrive at least this fast once it has been on its way for the grace time.
  std::size_t minBodyBytesPerSecond = 16384;
  int bodyGraceMs = 5000;
  int flushIntervalMs = 1000;  // unknown-file counts are written this often
  // Memory for the unknown-file counts between flushes; new files beyond it are shed.
  std::size_t maxUnknownPendingBytes = std::size_t{16} << 20;
  // Rows kept in the unknown-files table; the least recently seen go first.
  std::size_t maxUnknownFiles = 1000000;
  // Who may read /metrics and /healthz on the scanners' listener: loopback clients, any
  // client, none, or a comma-separated list of addresses.
  std::string statusClients = "loopback";
  // The group that may read a database file that import creates (0640); none: 0600.
  std::string databaseGroup;
  LogLevel logLevel = LogLevel::kInfo;
  // The console's listener, off unless an address is given; a port alone is on loopback.
  bool adminEnabled = false;
  std::string adminAddress = "127.0.0.1";
  std::uint16_t adminPort = 8081;
  // Benchmarks only: answer every upload with a fixed body without reading the document.
  bool fixedAnswer = false;
};

// One setting by its config-file key (listen, database, threads, max_body_bytes,
// max_document_bytes, max_sections, read_timeout_ms, header_timeout_ms, max_connections,
// max_connections_per_client, max_inflight_body_bytes, max_client_inflight_body_bytes,
// min_body_bytes_per_second, body_grace_ms, flush_interval_ms, max_unknown_pending_bytes,
// max_unknown_files, status_clients, database_group, log_level, fixed_answer, admin_listen).
// False with `error` set for an unknown key or a bad value.
bool ApplySetting(std::string_view key, std::string_view value, ServiceConfig& config,
                  std::string& error);

// Lines "key = value"; "#" starts a comment; blank lines are skipped.
bool LoadConfigFile(const std::string& path, ServiceConfig& config, std::string& error);

// "ADDR:PORT", or ":PORT" and "PORT" (loopback: only an explicit address leaves it).
bool ParseListen(std::string_view text, std::string& address, std::uint16_t& port);

}  // namespace velmora::service
