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

#include "tools/text_conversion.h"
#include "tools/tool_files.h"
#include "tools/trace_container_writer.h"
#include "traces/trace_container.h"
#include "traces/trace_database.h"

namespace {

using velmora::kTraceBlockCount;
using velmora::tools::Bytes;
using velmora::tools::ReadFile;
using velmora::tools::WriteFile;

int Pack(bool raw, const char* inputPath, const char* outputPath) {
  Bytes source;
  if (!ReadFile(inputPath, source)) {
    std::fprintf(stderr, "trace_pack: cannot read %s\n", inputPath);
    return 1;
  }
  Bytes text;
  if (raw) {
    text = source;
  } else {
    velmora::tools::ConversionError error;
    if (!velmora::tools::SourceToRecordText(source, text, error)) {
      std::fprintf(stderr, "%s:%zu: %s\n", inputPath, error.line, error.problem.c_str());
      return 1;
    }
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
