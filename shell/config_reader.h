// The INI-style reader shared by the skin configuration and the string tables: a text of
// UTF-16 units bounded by its count (never by a terminator), "[section]" headers and
// "key=value" lines ended by CR LF.
//
// The grammar is deliberately loose, and both readers rely on it:
// - a section search finds "[name]" anywhere (names and keys compare with A-Z folded, no
//   trimming), and the key search starts at the line end after that header, or at the start
//   of the text when there is no such header;
// - the key search does not stop at the next header: the first matching line at or after the
//   section start wins, even in a later section;
// - a line without "=" is ignored, whatever it holds.
//
// Keys and section names are compared in place, so no text can overflow the 260-unit key
// buffer the format was made for: a header name or a key part of 260 units or more is
// rejected (it never matches) rather than cut, because a cut name could match another one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf16_text.h"

namespace velmora {

// A value, key or section name of the format holds at most 259 units and a terminator.
inline constexpr std::size_t kConfigTextUnits = 260;
using ConfigString = std::array<char16_t, kConfigTextUnits>;

// The view of a stored ConfigString up to its terminator.
std::u16string_view ConfigStringView(const ConfigString& text);

// Where the key search for `section` starts: the index of the first LF after the header's
// "]", or 0 when the header is not found, a "[" has no "]" before the end of the text, or no
// LF follows the matching header.
std::size_t FindSection(std::u16string_view text, std::u16string_view section);

// The index of the first unit of the value of the first line at or after `start` whose key
// equals `key` (A-Z folded, nothing trimmed), or nothing.
std::optional<std::size_t> FindKeyValue(std::u16string_view text, std::size_t start,
                                        std::u16string_view key);

// The key search of one section done once for all its keys: for every key the value of its
// first line at or after `start`, exactly as FindKeyValue(text, start, key) finds it. For a
// reader that asks for hundreds of keys, where each search would be a pass over the text.
// The index refers to `text`, which must outlive it.
class ConfigKeyIndex {
 public:
  ConfigKeyIndex(std::u16string_view text, std::size_t start);

  std::optional<std::size_t> Find(std::u16string_view key) const;

 private:
  struct Entry {
    std::u16string_view key;
    std::size_t value;
  };
  std::vector<Entry> entries_;  // by key, A-Z folded; only the first line of each key
};

// Hands the units of the value starting at `valueStart` to `sink`, up to the first CR, LF or
// zero unit or the end of the text, with the escapes applied: a backslash takes the next
// unit instead of itself ("n"/"N" give LF, "r"/"R" give CR, any other unit is taken as it
// is, a CR included); a backslash that is the very last unit of the text stays a backslash.
// `sink` returns false to stop early.
template <typename Sink>
void DecodeConfigValue(std::u16string_view text, std::size_t valueStart, Sink&& sink) {
  for (std::size_t i = valueStart; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n' || c == u'\0') return;
    if (c == u'\\' && text.size() - i > 1) {
      c = text[++i];
      if (c == u'n' || c == u'N') c = u'\n';
      if (c == u'r' || c == u'R') c = u'\r';
    }
    if (!sink(c)) return;
  }
}

// Reads a string value of `section` into `destination`: at most 259 units (a longer value is
// cut) and a terminator. Returns the number of units stored; 0 with the destination left as
// it was when the key is absent (an empty text included). A found empty value stores "".
std::size_t ReadConfigString(ConfigString& destination, std::u16string_view key,
                             std::u16string_view text, std::u16string_view section);
// The same, telling an absent key (nothing) from a found empty value (0).
std::optional<std::size_t> FindConfigString(ConfigString& destination, std::u16string_view key,
                                            std::u16string_view text, std::u16string_view section);

// FindConfigString for a value already found (by FindKeyValue or a ConfigKeyIndex); nothing
// found stores nothing.
std::optional<std::size_t> ReadConfigStringAt(ConfigString& destination, std::u16string_view text,
                                              std::optional<std::size_t> value);

// Reads an integer value of the "[GUI]" section: up to 15 units up to the line end, converted
// as the C library's strtol does in base 10 (leading white space, an optional sign, digits up
// to the first other unit; no digits give 0), limited to the 32-bit range. Returns the number
// of value units read; 0 with the destination left as it was when the key is absent or the
// value has 16 units or more.
std::size_t ReadConfigInt(std::int32_t& destination, std::u16string_view key,
                          std::u16string_view text);

// ReadConfigInt for a value already found; nothing found reads nothing.
std::size_t ReadConfigIntAt(std::int32_t& destination, std::u16string_view text,
                            std::optional<std::size_t> value);

// The C library's decimal conversion of a short text (strtol in the "C" locale, base 10),
// limited to the 32-bit range.
std::int32_t ConvertDecimal(std::u16string_view units);

// A-Z lowered, every other unit unchanged.
inline char16_t FoldAsciiCase(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

}  // namespace velmora
