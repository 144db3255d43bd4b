/*
 * Settings are read from text into a ServiceConfig, one key and value at a time. LoadConfigFile
 * splits a file into lines and passes each pair to ApplySetting, which picks the field by key and
 * checks the value's range through ParseNumber or ParseListen. The first bad line ends the load
 * with a message, and the settings applied before it stay in the config.
 */
#include "service/config.h"

#include <charconv>
#include <fstream>

namespace velmora::service {

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // The carriage return is trimmed only at the end, where getline leaves it in files with CR LF
  // line ends.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Accepts text only if all of it is one decimal number from low to high. Empty text, "12x", a
// leading plus sign and a value too large for the type all fail, and number then keeps its old
// value.
template <typename Number>
bool ParseNumber(std::string_view text, Number& number, Number low, Number high) {
  Number value{};
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return false;
  }
  number = value;
  return true;
}

}  // namespace

// Takes "PORT", ":PORT" or "HOST:PORT"; the first two give the loopback host. Port 0 is accepted,
// and the host is not checked here. The outputs are written only on success.
bool ParseListen(std::string_view text, std::string& address, std::uint16_t& port) {
  std::string_view host = "127.0.0.1";
  std::string_view portText = text;
  // The last colon separates the port, so "::1:8080" gives host "::1" and port 8080.
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    if (colon > 0) host = text.substr(0, colon);
    portText = text.substr(colon + 1);
  }
  std::uint16_t value = 0;
  if (!ParseNumber<std::uint16_t>(portText, value, 0, 65535)) return false;
  address = host;
  port = value;
  return true;
}

// Sets one field, and on failure names the key in error. Some fields are stored before their value
// is judged, so the config should not be used after a false return.
bool ApplySetting(std::string_view key, std::string_view value, ServiceConfig& config,
                  std::string& error) {
  bool ok = true;
  if (key == "listen") {
    ok = ParseListen(value, config.listenAddress, config.port);
  } else if (key == "database") {
    config.database = value;
    ok = !value.empty();
  } else if (key == "threads") {
    ok = ParseNumber(value, config.threads, 1, 256);
  } else if (key == "max_body_bytes") {
    // The type is spelled out because the int literal 1024 and the std::size_t bound would
    // otherwise deduce different types for Number.
    ok = ParseNumber<std::size_t>(value, config.maxBodyBytes, 1024, std::size_t{1} << 32);
  } else if (key == "max_document_bytes") {
    ok = ParseNumber<std::size_t>(value, config.maxDocumentBytes, 1024, std::size_t{1} << 32);
  } else if (key == "max_sections") {
    ok = ParseNumber<std::size_t>(value, config.maxSections, 1, 100000000);
  } else if (key == "read_timeout_ms") {
    ok = ParseNumber(value, config.readTimeoutMs, 100, 3600000);
  } else if (key == "header_timeout_ms") {
    ok = ParseNumber(value, config.headerTimeoutMs, 100, 3600000);
  } else if (key == "max_connections") {
    ok = ParseNumber<std::size_t>(value, config.maxConnections, 1, 1000000);
  } else if (key == "max_connections_per_client") {
    ok = ParseNumber<std::size_t>(value, config.maxConnectionsPerClient, 1, 1000000);
  } else if (key == "max_inflight_body_bytes") {
    ok = ParseNumber<std::size_t>(value, config.maxInflightBodyBytes, 1024, std::size_t{1} << 40);
  } else if (key == "max_client_inflight_body_bytes") {
    ok = ParseNumber<std::size_t>(value, config.maxClientInflightBodyBytes, 1024,
                                  std::size_t{1} << 40);
  } else if (key == "min_body_bytes_per_second") {
    // Unlike the size limits above, this one may be 0.
    ok = ParseNumber<std::size_t>(value, config.minBodyBytesPerSecond, 0, std::size_t{1} << 32);
  } else if (key == "body_grace_ms") {
    ok = ParseNumber(value, config.bodyGraceMs, 0, 3600000);
  } else if (key == "flush_interval_ms") {
    ok = ParseNumber(value, config.flushIntervalMs, 10, 3600000);
  } else if (key == "max_unknown_pending_bytes") {
    ok = ParseNumber<std::size_t>(value, config.maxUnknownPendingBytes, 64 * 1024,
                                  std::size_t{1} << 40);
  } else if (key == "max_unknown_files") {
    ok = ParseNumber<std::size_t>(value, config.maxUnknownFiles, 1, std::size_t{1} << 40);
  } else if (key == "status_clients") {
    config.statusClients = value;
    ok = !value.empty();
  } else if (key == "database_group") {
    config.databaseGroup = value;
  } else if (key == "log_level") {
    if (value == "error") {
      config.logLevel = LogLevel::kError;
    } else if (value == "warn") {
      config.logLevel = LogLevel::kWarn;
    } else if (value == "info") {
      config.logLevel = LogLevel::kInfo;
    } else if (value == "debug") {
      config.logLevel = LogLevel::kDebug;
    } else {
      ok = false;
    }
  } else if (key == "admin_listen") {
    // The console answers whoever reaches it with a token: loopback unless told otherwise,
    // which ParseListen's default host gives.
    ok = ParseListen(value, config.adminAddress, config.adminPort);
    // Naming the setting is what turns the console on; there is no separate switch for it here.
    config.adminEnabled = ok;
  } else if (key == "fixed_answer") {
    ok = value == "true" || value == "false";
    config.fixedAnswer = value == "true";
  } else {
    error = "unknown setting " + std::string(key);
    return false;
  }
  if (!ok) error = "bad value for " + std::string(key) + ": " + std::string(value);
  return ok;
}

bool LoadConfigFile(const std::string& path, ServiceConfig& config, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  // Blank and comment lines count too, so the number in a message matches what an editor shows. A
  // key given twice takes its last value.
  for (int number = 1; std::getline(in, line); ++number) {
    std::string_view text = line;
    // A comment starts at the first # anywhere in the line, so a value can't contain that
    // character.
    text = Trim(text.substr(0, text.find('#')));
    if (text.empty()) continue;
    // Only the first equals sign splits the line: "database = a=b" gives the value "a=b".
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      error = path + ":" + std::to_string(number) + ": expected key = value";
      return false;
    }
    if (!ApplySetting(Trim(text.substr(0, equals)), Trim(text.substr(equals + 1)), config, error)) {
      // Puts the place in front of ApplySetting's message, as in "path:3: bad value for threads:
      // 0".
      error = path + ":" + std::to_string(number) + ": " + error;
      return false;
    }
  }
  return true;
}

}  // namespace velmora::service
