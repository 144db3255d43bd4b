// trace_pack: packs a record text into a TRACE_SIGNATURES container, or inspects one.
//
//   trace_pack pack [--raw] <record text> <container>
//   trace_pack inspect <container>
//
// pack reads a database source: UTF-8, one record a line, "#" comment lines and blank lines
// dropped; the records are written in Windows-1252 with CR LF after every one. --raw packs
// the file's bytes unchanged (tests use it for texts a source cannot express). Every block
// is a zlib stream at maximum compression; the container is laid out as trace_container.h
// describes, with the seven blocks of the shipped format.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scan/trace_container.h"
#include "scan/trace_database.h"
#include "tools/tool_files.h"
#include "tools/trace_container_writer.h"

namespace {

using velmora::kTraceBlockCount;
using velmora::tools::Bytes;
using velmora::tools::ReadFile;
using velmora::tools::WriteFile;

// The Windows-1252 byte of a code point, or -1 when the code page has none.
int ToWindows1252(char32_t c) {
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == c) return 0x80 + i;
  }
  return -1;
}

// Decodes one UTF-8 line; false on malformed UTF-8.
bool DecodeLine(const std::string& line, std::u32string& out) {
  const Bytes bytes(line.begin(), line.end());
  out.clear();
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    if (!velmora::tools::DecodeUtf8(bytes, i, c)) return false;
    out.push_back(c);
  }
  return true;
}

bool SourceToRecordText(const Bytes& source, const char* path, Bytes& text) {
  std::string all(source.begin(), source.end());
  if (all.compare(0, 3, "\xEF\xBB\xBF") == 0) all.erase(0, 3);
  std::size_t lineNumber = 0;
  std::u32string decoded;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (!DecodeLine(line, decoded)) {
      std::fprintf(stderr, "%s:%zu: not UTF-8\n", path, lineNumber);
      return false;
    }
    if (decoded.size() > velmora::kMaxTextLength) {
      std::fprintf(stderr, "%s:%zu: record longer than %zu characters\n", path, lineNumber,
                   velmora::kMaxTextLength);
      return false;
    }
    for (char32_t c : decoded) {
      const int byte = ToWindows1252(c);
      if (byte < 0 || byte == 0 || byte == '\r') {
        std::fprintf(stderr, "%s:%zu: character U+%04X has no place in a record\n", path,
                     lineNumber, static_cast<unsigned>(c));
        return false;
      }
      text.push_back(static_cast<std::uint8_t>(byte));
    }
    text.push_back('\r');
    text.push_back('\n');
  }
  return true;
}

int Pack(bool raw, const char* inputPath, const char* outputPath) {
  Bytes source;
  if (!ReadFile(inputPath, source)) {
    std::fprintf(stderr, "trace_pack: cannot read %s\n", inputPath);
    return 1;
  }
  Bytes text;
  if (raw) {
    text = source;
  } else if (!SourceToRecordText(source, inputPath, text)) {
    return 1;
  }
  const Bytes container = velmora::BuildTraceContainer(text);
  if (container.empty()) {
    std::fprintf(stderr, "trace_pack: compression failed\n");
    return 1;
  }
  if (!WriteFile(outputPath, container)) {
    std::fprintf(stderr, "trace_pack: cannot write %s\n", outputPath);
    return 1;
  }
  return 0;
}

class NoTokens final : public velmora::LocationTokenSource {
 public:
  std::uint32_t CountStringValues(velmora::TokenKey) override { return 0; }
  void ReadValues(velmora::TokenKey,
                  const std::function<bool(const velmora::TokenRegistryValue&)>&) override {}
  std::optional<std::u16string> TempPath() override { return std::nullopt; }
  std::optional<std::u16string> UserProfile() override { return std::nullopt; }
};

int Inspect(const char* path) {
  Bytes bytes;
  if (!ReadFile(path, bytes)) {
    std::fprintf(stderr, "trace_pack: cannot read %s\n", path);
    return 1;
  }
  std::printf("size: %zu\n", bytes.size());
  if (bytes.size() >= velmora::kTraceHeaderSize) {
    std::printf("magic: %.4s\n", reinterpret_cast<const char*>(bytes.data()));
    std::printf("header size: %u\n",
                velmora::ReadLittleEndian32(bytes.data() + velmora::kTraceHeaderSizeOffset));
    std::printf("digest:");
    for (std::size_t i = 0; i < 16; ++i)
      std::printf(" %02x", bytes[velmora::kTraceDigestOffset + i]);
    std::printf("\nrecord count field: %u\n",
                velmora::ReadLittleEndian32(bytes.data() + velmora::kTraceRecordCountOffset));
    for (std::size_t block = 0; block < kTraceBlockCount; ++block) {
      const velmora::TraceBlockEntry entry = velmora::ReadTraceBlockEntry(bytes.data(), block);
      std::printf("block %zu: offset %u, compressed %u, inflated %u\n", block, entry.offset,
                  entry.compressedSize, entry.inflatedSize);
    }
  }
  const bool valid = velmora::VerifyTraceContainer(bytes.data(), bytes.size());
  std::printf("verdict: %s\n", valid ? "valid" : "invalid");
  velmora::TraceDatabase db;
  velmora::Windows1252TraceTextDecoder decoder;
  NoTokens tokens;
  std::printf("records: %u\n",
              velmora::LoadTraceDatabase(bytes.data(), bytes.size(), db, decoder, tokens));
  return valid ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "inspect") == 0) return Inspect(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "pack") == 0) return Pack(false, argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "pack") == 0 && std::strcmp(argv[2], "--raw") == 0)
    return Pack(true, argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: trace_pack pack [--raw] <record text> <container>\n"
               "       trace_pack inspect <container>\n");
  return 64;
}
