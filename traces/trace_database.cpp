// Loading the trace database: container check, inflation of the record block and the split
// into records; conversion of a record to UTF-16 when it is read.
#include "traces/trace_database.h"

#include <bit>
#include <cstring>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "traces/trace_container.h"

namespace velmora {

namespace {

// deflate cannot expand data by more than 1032 to 1; a block entry that claims more is
// damaged, and checking it first keeps such an entry from asking for gigabytes.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kZlibStreamOverhead = 64;

constexpr std::uint32_t kNone = 0xFFFFFFFF;

// A one in the top bit of every byte for each byte of `word` below 14 (CR, LF, NUL and the
// other low controls), exactly: the low seven bits plus 0x72 reach the top bit when they are
// 14 or more and never carry into the next byte, and a byte whose own top bit is set is not
// below 14.
std::uint64_t LowControlBytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
  return ~(((word & ~kTopBits) + (0x80 - 14) * kOnes) | word) & kTopBits;
}

// Splits the record text. Every byte other than CR and LF belongs to the current line; a CR
// or LF ends a line that holds at least one byte. The record count is the number of CR LF
// pairs in the whole text, so the lines are collected first and cut to that count at the end.
void SplitRecords(const char* text, std::uint32_t size, std::vector<TraceRecordSpan>& records) {
  std::uint32_t lineStart = 0;
  std::uint32_t firstNul = kNone;
  std::uint32_t lineEnds = 0;
  // The records are C strings to every reader: an embedded NUL ends one.
  auto finishLine = [&](std::uint32_t end) {
    if (end > lineStart)
      records.push_back({lineStart, (firstNul != kNone ? firstNul : end) - lineStart});
    firstNul = kNone;
  };
  auto take = [&](std::uint32_t i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\n' && i > 0 && text[i - 1] == '\r') ++lineEnds;
      finishLine(i);
      lineStart = i + 1;
    } else if (c == '\0' && firstNul == kNone) {
      firstNul = i;
    }
  };

  std::uint32_t i = 0;
  // Nearly every byte is printable: many at a time, and only the control bytes one by one.
#if defined(__SSE2__)
  const __m128i highestControl = _mm_set1_epi8(13);
  // A byte is a low control exactly when the unsigned minimum with 13 leaves it unchanged.
  auto controlMask = [&](std::uint32_t at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, highestControl), chunk))));
  };
  for (; size - i >= 64; i += 64) {
    std::uint64_t controls = controlMask(i) | controlMask(i + 16) << 16 |
                             controlMask(i + 32) << 32 | controlMask(i + 48) << 48;
    for (; controls != 0; controls &= controls - 1)
      take(i + static_cast<std::uint32_t>(std::countr_zero(controls)));
  }
#endif
  for (; size - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    // Bytes are in memory order on a little-endian machine, the only kind we build for.
    for (std::uint64_t controls = LowControlBytes(word); controls != 0; controls &= controls - 1)
      take(i + static_cast<std::uint32_t>(std::countr_zero(controls)) / 8);
  }
  for (; i < size; ++i) {
    if (static_cast<unsigned char>(text[i]) < 14) take(i);
  }

  if (records.size() > lineEnds) records.resize(lineEnds);
  // A line that the text ends in without a line end still fills a place.
  if (records.size() < lineEnds) finishLine(size);
  while (records.size() < lineEnds) records.push_back({size, 0});
}

bool LoadRecords(const std::uint8_t* bytes, std::size_t size, TraceDatabase& db,
                 TraceTextDecoder& decoder) {
  const TraceBlockEntry block = ReadTraceBlockEntry(bytes, kTraceRecordBlock);
  if (block.offset > size || block.compressedSize > size - block.offset) return false;
  if (block.inflatedSize == 0 ||
      block.inflatedSize > block.compressedSize * kMaxInflateRatio + kZlibStreamOverhead)
    return false;
  db.text.reset(new (std::nothrow) char[block.inflatedSize]);
  if (!db.text ||
      !decoder.Inflate(bytes + block.offset, block.compressedSize,
                       reinterpret_cast<std::uint8_t*>(db.text.get()), block.inflatedSize))
    return false;
  // About 80 bytes a record in real databases; a guess that saves most regrowth.
  db.records.reserve(block.inflatedSize / 64);
  SplitRecords(db.text.get(), block.inflatedSize, db.records);
  db.decoder = &decoder;
  return true;
}

}  // namespace

std::u16string_view TraceDatabase::Record(std::uint32_t index, TraceRecordBuffer& buffer) const {
  const TraceRecordSpan span = records[index];
  std::size_t units = 0;
  if (span.length <= kMaxTextLength) {
    // Every code page gives at most one unit per byte, so the buffer always has room.
    units =
        span.length == 0 ? 0 : decoder->Widen(text.get() + span.begin, span.length, buffer.data());
  } else {
    // More bytes than a record holds characters: only a multi-byte code page can still fit.
    std::u16string wide(span.length, u'\0');
    units = decoder->Widen(text.get() + span.begin, span.length, wide.data());
    if (units > kMaxTextLength) units = 0;
    std::u16string_view::traits_type::copy(buffer.data(), wide.data(), units);
  }
  if (units > kMaxTextLength) units = 0;
  buffer[units] = u'\0';
  return {buffer.data(), units};
}

void TraceDatabase::Release() {
  text.reset();
  std::vector<TraceRecordSpan>().swap(records);
  decoder = nullptr;
  std::vector<std::u16string>().swap(tokens.names);
  std::vector<std::u16string>().swap(tokens.values);
}

std::uint32_t LoadTraceDatabase(const std::uint8_t* bytes, std::size_t size, TraceDatabase& db,
                                TraceTextDecoder& decoder, LocationTokenSource& tokenSource) {
  db.Release();
  if (size != 0 && VerifyTraceContainer(bytes, size) && !LoadRecords(bytes, size, db, decoder)) {
    // A damaged record block gives no records rather than a part of them.
    db.Release();
  }
  BuildLocationTokenTable(tokenSource, db.tokens);
  return db.RecordCount();
}

}  // namespace velmora
