// Bytes of UTF-16 little-endian text (a text resource) held as units, bounded by their count.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace velmora {

// The count is the byte size divided by two (an odd last byte is dropped); there is no
// terminating zero, so readers go by the count alone.
class Utf16Text {
 public:
  Utf16Text() = default;
  // Copies the bytes; an allocation failure gives an empty text.
  Utf16Text(const void* bytes, std::size_t size);

  std::u16string_view View() const { return {units_.get(), count_}; }
  std::size_t Count() const { return count_; }

 private:
  std::unique_ptr<char16_t[]> units_;
  std::size_t count_ = 0;
};

}  // namespace velmora
