// What every fuzz target shares: a property check that names the failed property before it
// aborts (so a finding says what broke, not only where), and byte-to-text helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define VELMORA_FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : velmora::fuzz::Fail(#condition, __FILE__, __LINE__))

namespace velmora::fuzz {

[[noreturn]] inline void Fail(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, property);
  std::abort();
}

// The bytes as UTF-16 little-endian units; an odd last byte is dropped.
inline std::u16string Units(const std::uint8_t* data, std::size_t size) {
  std::u16string text(size / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  return text;
}

inline std::u16string Units(std::string_view bytes) {
  return Units(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace velmora::fuzz
