// FormatText with any format text and buffer size: never writes past the buffer, always
// terminates, and reports what it wrote.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/format_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t capacity = data[0];
  std::u16string format((size - 1) / 2, u'\0');
  std::memcpy(format.data(), data + 1, format.size() * 2);
  std::vector<char16_t> buffer(capacity);
  const std::size_t written = velmora::FormatText(
      buffer.data(), capacity, format, {12345, u"text", -7, static_cast<unsigned>(capacity)});
  if (capacity == 0 ? written != 0 : (written >= capacity || buffer[written] != u'\0'))
    __builtin_trap();
  return 0;
}
