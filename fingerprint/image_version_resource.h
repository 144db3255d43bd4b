// The version resource of a PE image that is already in memory: the module file read whole
// by the report phase gives its version strings without being opened again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fingerprint/version_strings.h"

namespace velmora {

// True when the headers of a PE32 or PE32+ image with a data directory are there: such a
// file's version resource is read from its bytes (FindVersionResource).
bool HasPeHeaders(const std::uint8_t* image, std::size_t size);

// True for such an image whose data directory has the certificate table's entry and it is
// empty: the file carries no embedded signature, since that lives in that table.
bool HasNoCertificateTable(const std::uint8_t* image, std::size_t size);

// The resource languages in the order the version calls try them when a file has its version
// resource in several languages: neutral (0x0000); the thread's language;
// the user's interface language and its primary language (sublanguage neutral); the user's
// default language and its primary language; the same for the system's; English (United
// States). Each once, languages not known left out.
struct VersionLanguageOrder {
  std::uint16_t languages[9] = {};
  std::size_t count = 0;
};
VersionLanguageOrder OrderVersionLanguages(const VersionLanguages& languages);

// The bytes of the image's version resource (resource type 16, name 1): of several languages
// the first in OrderVersionLanguages, else the first in the resource directory. Nothing when
// the image has none or its headers do not hold together.
std::optional<std::span<const std::uint8_t>> FindVersionResource(
    const std::uint8_t* image, std::size_t size, const VersionLanguages& languages = {});

// A value of a version resource by its sub-block path ("\VarFileInfo\Translation",
// "\StringFileInfo\040904b0\CompanyName"), each part matched without regard to the case of
// A-Z. `declaredLength` is the value length the block declares (bytes for binary values,
// characters for text); `bytes` runs from the value to the end of its block.
struct VersionValue {
  std::span<const std::uint8_t> bytes;
  std::uint16_t declaredLength = 0;
};
std::optional<VersionValue> FindVersionValue(std::span<const std::uint8_t> resource,
                                             std::u16string_view subBlock);

class ImageVersionResource final : public VersionResource {
 public:
  // Without languages, the resource for a user and machine whose languages are not known:
  // neutral, else English (United States), else the first.
  ImageVersionResource(const std::uint8_t* image, std::size_t size,
                       const VersionLanguages& languages = {})
      : resource_(FindVersionResource(image, size, languages)) {}

  // The declared length in bytes, cut at the end of the value's block.
  std::optional<std::span<const std::uint8_t>> Translations() override;
  // The text up to its terminator, or up to the end of its block when it has none; nothing
  // when the value is missing. A value declared with length 0 still gives the text stored
  // there, as the version calls do.
  std::optional<std::u16string> StringValue(std::u16string_view subBlock) override;

 private:
  std::optional<std::span<const std::uint8_t>> resource_;
};

}  // namespace velmora
