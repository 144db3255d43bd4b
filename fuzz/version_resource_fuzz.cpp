// The version strings of a module file as the scan reads them (PE headers, resource tree,
// version blocks, the translation choice and the five strings), on any bytes: a module file on
// the user's machine may be anything. The bytes go in as an image; as the version resource of
// a well-formed image, which must be found whole (and, beside an English one, chosen for a
// German thread); and as a version resource of their own, so that the block walk is reached
// however the headers in front would fare. The last bytes give the user's languages.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/version_fixture.h"
#include "fingerprint/image_version_resource.h"
#include "fingerprint/version_strings.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace velmora;

bool Within(std::span<const std::uint8_t> inner, const std::uint8_t* data, std::size_t size) {
  return inner.data() >= data && inner.size() <= size &&
         static_cast<std::size_t>(inner.data() - data) <= size - inner.size();
}

void CheckText(const std::u16string& text, std::size_t size) {
  VELMORA_FUZZ_CHECK(text.find(u'\0') == std::u16string::npos);
  VELMORA_FUZZ_CHECK(text.size() <= size / 2);
}

// What the file report does with a module file read whole.
void ReadAsScan(const std::uint8_t* image, std::size_t size, const VersionLanguages& languages) {
  if (!HasPeHeaders(image, size)) return;
  ImageVersionResource resource(image, size, languages);
  if (const auto translations = resource.Translations()) {
    VELMORA_FUZZ_CHECK(Within(*translations, image, size));
    // The chosen translation is one the value offers.
    if (const auto chosen = ChooseTranslation(translations->data(), translations->size())) {
      bool offered = false;
      for (std::size_t i = 0; i + 4 <= translations->size(); i += 4) {
        const auto* pair = translations->data() + i;
        offered |= chosen->language == (pair[0] | pair[1] << 8) &&
                   chosen->codePage == (pair[2] | pair[3] << 8);
      }
      VELMORA_FUZZ_CHECK(offered);
    }
  }
  const VersionStrings strings = ReadVersionStrings(resource);
  for (const std::u16string* text :
       {&strings.company, &strings.desc, &strings.product, &strings.copy, &strings.version})
    CheckText(*text, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The user's and the machine's languages from the last bytes, which an image rarely needs.
  VersionLanguages languages;
  if (size >= 8) {
    const std::uint8_t* last = data + size - 8;
    languages = {static_cast<std::uint16_t>(last[0] | last[1] << 8),
                 static_cast<std::uint16_t>(last[2] | last[3] << 8),
                 static_cast<std::uint16_t>(last[4] | last[5] << 8),
                 static_cast<std::uint16_t>(last[6] | last[7] << 8)};
  }
  // Neutral first, English (United States) among them, each language once.
  const VersionLanguageOrder order = OrderVersionLanguages(languages);
  VELMORA_FUZZ_CHECK(order.count >= 2 && order.count <= std::size(order.languages));
  VELMORA_FUZZ_CHECK(order.languages[0] == 0);
  VELMORA_FUZZ_CHECK(std::count(order.languages, order.languages + order.count, 0x0409) == 1);
  for (std::size_t i = 0; i < order.count; ++i) {
    for (std::size_t k = i + 1; k < order.count; ++k)
      VELMORA_FUZZ_CHECK(order.languages[i] != order.languages[k]);
  }
  ReadAsScan(data, size, languages);

  const std::vector<std::uint8_t> resource(data, data + size);
  const std::vector<std::uint8_t> image = version_fixture::ImageWith({{0x0409, resource}});
  const auto found = FindVersionResource(image.data(), image.size(), languages);
  // An empty resource has no bytes for the data entry to point at.
  if (size > 0) {
    VELMORA_FUZZ_CHECK(found.has_value() && found->size() == size &&
                       std::equal(found->begin(), found->end(), resource.begin()));
  }
  ReadAsScan(image.data(), image.size(), languages);

  // Of a German and an English resource, a German thread reads the German one, wherever the
  // directory lists it.
  if (size > 0) {
    static const std::vector<std::uint8_t> english =
        version_fixture::VersionInfo({{0x0409, 0x04b0}}, {});
    const std::vector<std::uint8_t> both =
        version_fixture::ImageWith({{0x0409, english}, {0x0407, resource}});
    const auto german = FindVersionResource(both.data(), both.size(), {0x0407, 0, 0, 0x0409});
    VELMORA_FUZZ_CHECK(german.has_value() && german->size() == size &&
                       std::equal(german->begin(), german->end(), resource.begin()));
  }

  const std::span<const std::uint8_t> bytes(data, size);
  for (std::u16string_view path :
       {u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904b0\\CompanyName",
        u"\\StringFileInfo\\040704E4\\FileVersion", u"\\"}) {
    if (const auto value = FindVersionValue(bytes, path)) {
      VELMORA_FUZZ_CHECK(Within(value->bytes, data, size));
    }
  }
  return 0;
}
