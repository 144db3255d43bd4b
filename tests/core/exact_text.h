// A UTF-16 text in a heap block of exactly its own length, with no terminator after it, so
// that a reader going past the count is caught by the address sanitizer; and a printable
// form of a text for failure messages.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::testing {

class ExactText {
 public:
  explicit ExactText(std::u16string_view text)
      : units_(new char16_t[text.size()]), size_(text.size()) {
    std::copy(text.begin(), text.end(), units_.get());
  }
  std::u16string_view View() const { return {units_.get(), size_}; }
  operator std::u16string_view() const { return View(); }  // NOLINT: implicit on purpose

 private:
  std::unique_ptr<char16_t[]> units_;
  std::size_t size_;
};

// A text for failure messages: ASCII as it is, every other unit as "?".
inline std::string Narrow(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) narrow += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return narrow;
}

}  // namespace velmora::testing
