// Loading the trace database with the system ANSI code page and zlib on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/trace_text_decoder_win32.h"
#include "tools/trace_container_writer.h"
#include "traces/location_tokens_win32.h"
#include "traces/trace_database.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A path of the build machine, as Wine's Z: drive shows it.
std::string WinePath(std::string unixPath) {
  // An absolute path is needed: /a/b becomes Z:\a\b, while a/b would become Z:a\b, relative to the
  // current directory of Z:.
  for (char& c : unixPath) c = c == '/' ? '\\' : c;
  return "Z:" + unixPath;
}

std::vector<std::u16string> LoadWith(TraceTextDecoder& decoder, const Bytes& container) {
  TraceDatabase db;
  RegistryLocationTokenSource tokens;
  LoadTraceDatabase(container.data(), container.size(), db, decoder, tokens);
  std::vector<std::u16string> records;
  TraceRecordBuffer buffer;
  // Each record is copied into a string of its own, so the result outlives both db and the buffer
  // reused on every pass.
  for (std::uint32_t i = 0; i < db.RecordCount(); ++i) records.emplace_back(db.Record(i, buffer));
  return records;
}

TEST(AnsiTraceDatabase, ConvertsWithTheSystemCodePage) {
  ASSERT_EQ(GetACP(), 1252u) << "the test prefix runs with an English locale";
  // Bytes 0x80 and 0x9C map to U+20AC and U+0153 in code page 1252, so merely widening each byte
  // would fail here; 0xE9 stays U+00E9 either way.
  const std::string text = "6|Caf\xE9 \x80|temp+\\\x9C.exe\r\n7|A|HKEY_USERS|\\x|\r\n";
  const Bytes container = BuildTraceContainer(Bytes(text.begin(), text.end()));
  AnsiTraceTextDecoder ansi;
  Windows1252TraceTextDecoder portable;
  const std::vector<std::u16string> records = LoadWith(ansi, container);
  // Stops the test before records[0] is read from an empty vector.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], u"6|Caf\u00E9 \u20AC|temp+\\\u0153.exe");
  EXPECT_EQ(records, LoadWith(portable, container));
}

TEST(AnsiTraceDatabase, SyntheticDatabaseLoadsLikeTheNativeBuild) {
  std::ifstream in(WinePath(VELMORA_TEST_SYNTHETIC_CONTAINER), std::ios::binary);
  const Bytes container(std::istreambuf_iterator<char>(in), {});
  // A file that cannot be opened reads as no bytes and ends the test here.
  ASSERT_FALSE(container.empty());
  AnsiTraceTextDecoder ansi;
  Windows1252TraceTextDecoder portable;
  const std::vector<std::u16string> records = LoadWith(ansi, container);
  // Without the fixed count, two loads cut short alike would still compare equal.
  EXPECT_EQ(records.size(), 60000u);
  EXPECT_EQ(records, LoadWith(portable, container));
}

}  // namespace
}  // namespace velmora
