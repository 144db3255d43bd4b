// The grammar of one trace record: "|"-separated fields, the record type first.
//   6|name|path                     file trace (path: token+\rest, or literal)
//   7|name|root|subkey|value name   registry trace (empty value name: the key itself)
// Every delimiter must lie within the first 260 characters; one further out is missing.
// These helpers look at the record in place and never allocate.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velmora {

inline constexpr std::size_t kRecordDelimiterWindow = 260;
inline constexpr int kFileTraceType = 6;
inline constexpr int kRegistryTraceType = 7;

// Position of delimiter number `index` (0 for the first "|"), or npos.
std::size_t FindFieldDelimiter(std::u16string_view record, std::size_t index);

// Decimal with the semantics of _wtoi: leading white space, a sign, digits up to the first
// other character; no digits gives 0; out of range saturates.
int ParseRecordInteger(std::u16string_view text);

// The record type, or nothing when the record has no "|".
std::optional<int> TraceRecordType(std::u16string_view record);

// The text between the first and the second "|", or nothing when either is missing.
std::optional<std::u16string_view> TraceRecordName(std::u16string_view record);

// Everything after the second "|" (the path of a file trace), or nothing.
std::optional<std::u16string_view> TraceRecordPathField(std::u16string_view record);

}  // namespace velmora
