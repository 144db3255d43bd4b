// The version strings of a module file as the scan reads them (PE headers, resource tree,
// version blocks, the translation choice and the five strings), on any bytes: a module file on
// the user's machine may be anything. The bytes go in as an image; as the version resource of
// a well-formed image, which must be found whole; and as a version resource of their own, so
// that the block walk is reached however the headers in front would fare.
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
void ReadAsScan(const std::uint8_t* image, std::size_t size) {
  if (!HasPeHeaders(image, size)) return;
  ImageVersionResource resource(image, size);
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
  ReadAsScan(data, size);

  const std::vector<std::uint8_t> resource(data, data + size);
  const std::vector<std::uint8_t> image = version_fixture::ImageWith({{0x0409, resource}});
  const auto found = FindVersionResource(image.data(), image.size());
  // An empty resource has no bytes for the data entry to point at.
  if (size > 0) {
    VELMORA_FUZZ_CHECK(found.has_value() && found->size() == size &&
                       std::equal(found->begin(), found->end(), resource.begin()));
  }
  ReadAsScan(image.data(), image.size());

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
