// The trace database in memory: the records of the TRACE_SIGNATURES container, in database
// order, and the location token table. Owned by the scan thread for the trace phase only.
//
// The record text is kept as it was inflated, with a span per record, and a record is
// converted to UTF-16 when it is read, into the caller's 260-character buffer: the same
// records as 260-character line buffers would hold, in a sixth of the memory. Splitting the
// ANSI text gives the same lines as splitting its UTF-16 form in every ANSI code page: CR, LF
// and NUL are single bytes there and never the second byte of a double-byte character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/trace_text_decoder.h"
#include "traces/location_tokens.h"

namespace velmora {

struct TraceRecordSpan {
  std::uint32_t begin;   // byte offset in the record text
  std::uint32_t length;  // bytes, up to the first NUL
};

// Room for one record: at most 259 characters and a terminator.
using TraceRecordBuffer = std::array<char16_t, kMaxTextLength + 1>;

struct TraceDatabase {
  std::unique_ptr<char[]> text;  // the inflated record text, ANSI
  std::vector<TraceRecordSpan> records;
  // The decoder that loaded the records converts them; it must outlive their reading.
  TraceTextDecoder* decoder = nullptr;
  LocationTokenTable tokens;

  std::uint32_t RecordCount() const { return static_cast<std::uint32_t>(records.size()); }
  // Record `index` as UTF-16 in `buffer`, terminated. A record longer than 259 characters,
  // or one that does not convert, reads as empty: it keeps its place and its count but is
  // never checked, because cutting it would make it name another location.
  std::u16string_view Record(std::uint32_t index, TraceRecordBuffer& buffer) const;
  // Frees the record lines and the token table.
  void Release();
};

// Loads the records of a container that passes VerifyTraceContainer, then builds the token
// table (also when there are no records). Returns the record count: the number of CR LF pairs
// in the record text. 0 when the container fails its check or its record block does not
// inflate to exactly the size the block table gives.
//
// A record ends at an embedded NUL: the records are C strings to every reader.
std::uint32_t LoadTraceDatabase(const std::uint8_t* bytes, std::size_t size, TraceDatabase& db,
                                TraceTextDecoder& decoder, LocationTokenSource& tokenSource);

}  // namespace velmora
