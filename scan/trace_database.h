// The trace database in memory: the records of the TRACE_SIGNATURES container, in database
// order, and the location token table. Owned by the scan thread for the trace phase only.
//
// The record characters are kept back to back in one UTF-16 buffer with a span per record,
// instead of a 260-character buffer per record: the same records at a third of the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "scan/location_tokens.h"
#include "scan/trace_text_decoder.h"

namespace velmora {

struct TraceRecordSpan {
  std::uint32_t begin;
  std::uint32_t length;
};

struct TraceDatabase {
  std::unique_ptr<char16_t[]> text;
  std::vector<TraceRecordSpan> records;
  LocationTokenTable tokens;

  std::uint32_t RecordCount() const { return static_cast<std::uint32_t>(records.size()); }
  std::u16string_view Record(std::uint32_t index) const {
    return {text.get() + records[index].begin, records[index].length};
  }
  // Frees the record lines and the token table.
  void Release();
};

// Loads the records of a container that passes VerifyTraceContainer, then builds the token
// table (also when there are no records). Returns the record count: the number of CR LF pairs
// in the record text. 0 when the container fails its check or its record block does not
// inflate to exactly the size the block table gives.
//
// A record is cut at an embedded NUL (the records are C strings to every reader); a record
// longer than 259 characters is loaded as an empty record, so it keeps its place and count
// but is never checked: cutting it would make it name another location.
std::uint32_t LoadTraceDatabase(const std::uint8_t* bytes, std::size_t size, TraceDatabase& db,
                                TraceTextDecoder& decoder, LocationTokenSource& tokenSource);

}  // namespace velmora
