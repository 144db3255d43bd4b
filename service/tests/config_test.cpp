/*
 * Checks how settings reach a ServiceConfig, from a whole file through LoadConfigFile and one at a
 * time through ApplySetting. The first test writes a temporary file, loads it, then feeds in
 * values that must be refused and listen texts that must parse. The second covers admin_listen,
 * which both turns the console on and sets its address and port.
 */
#include "service/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace velmora::service {
namespace {

TEST(ServiceConfig, FileThenSettings) {
  const std::string path = std::filesystem::temp_directory_path() /
                           ("lookupd_config_" + std::to_string(getpid()) + ".conf");
  // The text mixes the forms the parser must take: a comment line, a CRLF ending, a blank line, a
  // comment after a value and '=' without spaces. The unnamed stream closes at the end of the
  // statement, so the file is complete before it is loaded.
  std::ofstream(path) << "# example\nlisten = 127.0.0.9:9000\r\n\ndatabase = /var/lib/x.db # c\n"
                         "threads=2\nlog_level = warn\nmax_sections = 7\n";
  ServiceConfig config;
  std::string error;
  ASSERT_TRUE(LoadConfigFile(path, config, error)) << error;
  EXPECT_EQ(config.listenAddress, "127.0.0.9");
  EXPECT_EQ(config.port, 9000);
  EXPECT_EQ(config.database, "/var/lib/x.db");
  EXPECT_EQ(config.threads, 2);
  EXPECT_EQ(config.logLevel, LogLevel::kWarn);
  EXPECT_EQ(config.maxSections, 7u);

  std::ofstream(path) << "listen = 127.0.0.1:8080\nthreds = 2\n";
  EXPECT_FALSE(LoadConfigFile(path, config, error));
  EXPECT_NE(error.find(":2: unknown setting threds"), std::string::npos) << error;
  std::filesystem::remove(path);

  // Values that are malformed, empty or out of range; port 70000, for one, does not fit in 16
  // bits.
  const std::pair<const char*, const char*> bad[] = {
      {"listen", "127.0.0.1:70000"},
      {"listen", "x:"},
      {"threads", "0"},
      {"threads", "4x"},
      {"max_body_bytes", "-1"},
      {"log_level", "loud"},
      {"fixed_answer", "yes"},
      {"read_timeout_ms", "10"},
      {"header_timeout_ms", "10"},
      {"max_connections_per_client", "0"},
      {"max_unknown_pending_bytes", "1000"},
      {"status_clients", ""},
      {"admin_listen", ""},
      {"admin_listen", "127.0.0.1:x"},
  };
  for (const auto& [key, value] : bad) {
    EXPECT_FALSE(ApplySetting(key, value, config, error)) << key << "=" << value;
  }
  std::string address;
  std::uint16_t port = 0;
  // Only an explicit address leaves loopback.
  for (const char* text : {":8081", "8081"}) {
    ASSERT_TRUE(ParseListen(text, address, port)) << text;
    EXPECT_EQ(address, "127.0.0.1") << text;
    EXPECT_EQ(port, 8081) << text;
  }
  ASSERT_TRUE(ParseListen("0.0.0.0:8082", address, port));
  EXPECT_EQ(address, "0.0.0.0");
}

// The console is off until asked for, and on loopback unless an address is given.
TEST(ServiceConfig, AdminListenDefaultsToLoopback) {
  EXPECT_FALSE(ServiceConfig().adminEnabled);
  struct Case {
    const char* value;
    const char* address;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"8081", "127.0.0.1", 8081},
      {":9000", "127.0.0.1", 9000},
      {"0.0.0.0:8443", "0.0.0.0", 8443},
      {"127.0.0.5:0", "127.0.0.5", 0},
  };
  for (const Case& c : cases) {
    // A new config for each case, so that adminEnabled can only come from this one setting.
    ServiceConfig config;
    std::string error;
    ASSERT_TRUE(ApplySetting("admin_listen", c.value, config, error)) << c.value << error;
    EXPECT_TRUE(config.adminEnabled);
    EXPECT_EQ(config.adminAddress, c.address) << c.value;
    EXPECT_EQ(config.adminPort, c.port) << c.value;
  }
}

}  // namespace
}  // namespace velmora::service
