// The core's UTF-16 text at the Windows boundary, where wchar_t is 16 bits wide.
#pragma once

#include <cwchar>
#include <string>
#include <string_view>

namespace velmora {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

// These casts relabel the same storage and copy nothing, so the result is valid only while the
// caller's buffer is, and it is zero-terminated only if that text already was.
inline const wchar_t* AsWide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}
inline wchar_t* AsWide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
inline const char16_t* AsUtf16(const wchar_t* text) {
  return reinterpret_cast<const char16_t*>(text);
}
inline char16_t* AsUtf16(wchar_t* text) { return reinterpret_cast<char16_t*>(text); }
// Copies by length: embedded zeros survive and the view needs no terminator.
inline std::u16string ToUtf16(std::wstring_view text) {
  return std::u16string(AsUtf16(text.data()), text.size());
}
inline std::wstring ToWide(std::u16string_view text) {
  return std::wstring(AsWide(text.data()), text.size());
}

}  // namespace velmora
