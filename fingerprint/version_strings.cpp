// Choosing the translation and reading the five strings in it.
#include "fingerprint/version_strings.h"

namespace velmora {

namespace {

constexpr std::uint16_t kEnglishUnitedStates = 0x0409;
constexpr std::size_t kPairSize = 4;

VersionTranslation PairAt(const std::uint8_t* value, std::size_t index) {
  const std::uint8_t* pair = value + index * kPairSize;
  return {static_cast<std::uint16_t>(pair[0] | pair[1] << 8),
          static_cast<std::uint16_t>(pair[2] | pair[3] << 8)};
}

void AppendHex4(std::u16string& text, std::uint16_t value) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xf];
}

}  // namespace

std::optional<VersionTranslation> ChooseTranslation(const std::uint8_t* value,
                                                    std::size_t sizeBytes) {
  if (value == nullptr || sizeBytes < kPairSize) return std::nullopt;
  const std::size_t pairs = sizeBytes / kPairSize;
  for (std::size_t i = 0; pairs > 1 && i < pairs; ++i) {
    const VersionTranslation pair = PairAt(value, i);
    if (pair.language == kEnglishUnitedStates) return pair;
  }
  return PairAt(value, 0);
}

std::u16string VersionSubBlock(VersionTranslation translation, std::u16string_view name) {
  std::u16string subBlock = u"\\StringFileInfo\\";
  AppendHex4(subBlock, translation.language);
  AppendHex4(subBlock, translation.codePage);
  subBlock += u'\\';
  subBlock += name;
  return subBlock;
}

VersionStrings ReadVersionStrings(VersionResource& resource) {
  VersionStrings strings;
  const auto translations = resource.Translations();
  if (!translations) return strings;
  const auto translation = ChooseTranslation(translations->data(), translations->size());
  if (!translation) return strings;
  const auto read = [&](std::u16string_view name, std::u16string& out) {
    if (auto value = resource.StringValue(VersionSubBlock(*translation, name))) {
      out = std::move(*value);
    }
  };
  read(u"CompanyName", strings.company);
  read(u"FileDescription", strings.desc);
  read(u"ProductName", strings.product);
  read(u"LegalCopyright", strings.copy);
  read(u"FileVersion", strings.version);
  return strings;
}

}  // namespace velmora
