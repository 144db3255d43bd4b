// Field access within a trace record.
#include "traces/trace_record.h"

#include <climits>

namespace velmora {

std::size_t FindFieldDelimiter(std::u16string_view record, std::size_t index) {
  const std::size_t window =
      record.size() < kRecordDelimiterWindow ? record.size() : kRecordDelimiterWindow;
  for (std::size_t i = 0; i < window; ++i) {
    if (record[i] == u'|' && index-- == 0) return i;
  }
  return std::u16string_view::npos;
}

int ParseRecordInteger(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::optional<int> TraceRecordType(std::u16string_view record) {
  const std::size_t first = FindFieldDelimiter(record, 0);
  if (first == std::u16string_view::npos) return std::nullopt;
  return ParseRecordInteger(record.substr(0, first));
}

std::optional<std::u16string_view> TraceRecordName(std::u16string_view record) {
  const std::size_t first = FindFieldDelimiter(record, 0);
  const std::size_t second = FindFieldDelimiter(record, 1);
  if (second == std::u16string_view::npos) return std::nullopt;
  return record.substr(first + 1, second - first - 1);
}

std::optional<std::u16string_view> TraceRecordPathField(std::u16string_view record) {
  const std::size_t second = FindFieldDelimiter(record, 1);
  if (second == std::u16string_view::npos) return std::nullopt;
  return record.substr(second + 1);
}

}  // namespace velmora
