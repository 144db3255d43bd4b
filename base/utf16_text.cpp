#include "base/utf16_text.h"

#include <cstdint>
#include <new>

namespace velmora {

Utf16Text::Utf16Text(const void* bytes, std::size_t size) {
  const std::size_t count = size / 2;
  if (bytes == nullptr || count == 0) return;
  units_.reset(new (std::nothrow) char16_t[count]);
  if (!units_) return;
  // Little-endian by definition of the format, whatever the build machine's order is.
  const auto* in = static_cast<const std::uint8_t*>(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    units_[i] = static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8));
  }
  count_ = count;
}

}  // namespace velmora
