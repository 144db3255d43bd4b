// The five version strings of a module file, taken from its version resource in the
// translation the resource offers for English (United States), or else its first one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

struct VersionStrings {
  std::u16string company;  // CompanyName
  std::u16string desc;     // FileDescription
  std::u16string product;  // ProductName
  std::u16string copy;     // LegalCopyright
  std::u16string version;  // FileVersion
};

// The languages of the user and the machine that decide, as they do for the version calls,
// which of a file's version resources in several languages is read. 0 where a language is
// not known.
struct VersionLanguages {
  std::uint16_t thread = 0;         // the language of the thread's locale
  std::uint16_t userInterface = 0;  // the user's interface language
  std::uint16_t user = 0;           // the user's default language
  std::uint16_t system = 0;         // the system's default language
};

struct VersionTranslation {
  std::uint16_t language;
  std::uint16_t codePage;
};

// The version resource of one file, as the version calls see it.
class VersionResource {
 public:
  virtual ~VersionResource() = default;
  // The \VarFileInfo\Translation value: (language, code page) pairs of 16 bits each, little
  // endian. Nothing when the file has no usable version resource.
  virtual std::optional<std::span<const std::uint8_t>> Translations() = 0;
  // The string value under the sub-block, up to its terminator; nothing when it is missing.
  virtual std::optional<std::u16string> StringValue(std::u16string_view subBlock) = 0;
};

// The translation the strings are read in, chosen by the value's length in bytes: one pair
// (4 to 7 bytes) is taken as it is; of two or more, the first with language 0x0409, else the
// first; shorter values give none.
std::optional<VersionTranslation> ChooseTranslation(const std::uint8_t* value,
                                                    std::size_t sizeBytes);

// \StringFileInfo\<language><code page>\<name>, each number as four lower-case hex digits.
std::u16string VersionSubBlock(VersionTranslation translation, std::u16string_view name);

// All five empty when the resource has no usable translation.
VersionStrings ReadVersionStrings(VersionResource& resource);

}  // namespace velmora
