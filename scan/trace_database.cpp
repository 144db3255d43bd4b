// Loading the trace database: container check, inflation of the record block, conversion to
// UTF-16 and the split into records.
#include "scan/trace_database.h"

#include <new>

#include "scan/trace_container.h"

namespace velmora {

namespace {

// deflate cannot expand data by more than 1032 to 1; a block entry that claims more is
// damaged, and checking it first keeps such an entry from asking for gigabytes.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kZlibStreamOverhead = 64;

void SplitRecords(char16_t* text, std::uint32_t units, TraceDatabase& db) {
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i + 1 < units; ++i) {
    if (text[i] == u'\r' && text[i + 1] == u'\n') ++count;
  }
  if (count == 0) return;
  db.records.reserve(count);

  // Lines are compacted in place: the write position never passes the read position.
  std::uint32_t write = 0;
  std::uint32_t lineStart = 0;
  std::uint32_t lineUnits = 0;
  std::uint32_t visibleUnits = 0;  // up to the first NUL
  bool sawNul = false;
  auto finishLine = [&] {
    const std::uint32_t length = visibleUnits > kMaxTextLength ? 0 : visibleUnits;
    db.records.push_back({lineStart, length});
    lineStart = write;
    lineUnits = visibleUnits = 0;
    sawNul = false;
  };
  for (std::uint32_t read = 0; read < units && db.records.size() < count; ++read) {
    const char16_t c = text[read];
    if (c == u'\r' || c == u'\n') {
      if (lineUnits > 0) finishLine();
      continue;
    }
    text[write++] = c;
    ++lineUnits;
    if (c == u'\0') sawNul = true;
    if (!sawNul) ++visibleUnits;
  }
  // A line that the text ends in without a line end still fills its place.
  if (lineUnits > 0 && db.records.size() < count) finishLine();
  while (db.records.size() < count) db.records.push_back({write, 0});
}

void LoadRecords(const std::uint8_t* bytes, std::size_t size, TraceDatabase& db,
                 TraceTextDecoder& decoder) {
  const TraceBlockEntry block = ReadTraceBlockEntry(bytes, kTraceRecordBlock);
  if (block.offset > size || block.compressedSize > size - block.offset) return;
  if (block.inflatedSize == 0 ||
      block.inflatedSize > block.compressedSize * kMaxInflateRatio + kZlibStreamOverhead)
    return;

  std::unique_ptr<std::uint8_t[]> ansi(new (std::nothrow) std::uint8_t[block.inflatedSize]);
  if (!ansi) return;
  if (!decoder.Inflate(bytes + block.offset, block.compressedSize, ansi.get(),
                       block.inflatedSize))
    return;

  std::unique_ptr<char16_t[]> wide(new (std::nothrow) char16_t[block.inflatedSize]);
  if (!wide) return;
  const std::size_t units =
      decoder.Widen(reinterpret_cast<const char*>(ansi.get()), block.inflatedSize, wide.get());
  ansi.reset();
  if (units == 0 || units > block.inflatedSize) return;

  SplitRecords(wide.get(), static_cast<std::uint32_t>(units), db);
  db.text = std::move(wide);
}

}  // namespace

void TraceDatabase::Release() {
  text.reset();
  std::vector<TraceRecordSpan>().swap(records);
  std::vector<std::u16string>().swap(tokens.names);
  std::vector<std::u16string>().swap(tokens.values);
}

std::uint32_t LoadTraceDatabase(const std::uint8_t* bytes, std::size_t size, TraceDatabase& db,
                                TraceTextDecoder& decoder, LocationTokenSource& tokenSource) {
  db.Release();
  if (size != 0 && VerifyTraceContainer(bytes, size)) LoadRecords(bytes, size, db, decoder);
  BuildLocationTokenTable(tokenSource, db.tokens);
  return db.RecordCount();
}

}  // namespace velmora
