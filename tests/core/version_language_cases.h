// Files with version resources in several languages, and the one the version calls read for
// given languages of thread, user and system: measured under Wine by setting the prefix's
// locale and the thread's (ImageVersionResource.ChoosesTheResourceTheVersionCallsChoose
// compares against the calls themselves for every file here).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/version_fixture.h"
#include "fingerprint/version_strings.h"

namespace velmora::version_fixture {

// The user, the machine and the thread in one language (a prefix made with that locale).
constexpr VersionLanguages AllIn(std::uint16_t language) {
  return {language, language, language, language};
}

struct VersionLanguageCase {
  const char* name;
  std::vector<std::uint16_t> resources;  // the languages of the file's version resources
  VersionLanguages languages;
  std::uint16_t chosen;  // the language of the resource read
};

inline const std::vector<VersionLanguageCase>& VersionLanguageCases() {
  static const std::vector<VersionLanguageCase> cases = {
      {"German user: German", {0x0407, 0x0409}, AllIn(0x0407), 0x0407},
      {"US user: US English", {0x0407, 0x0409}, AllIn(0x0409), 0x0409},
      {"Austrian user: no German (Germany), US English", {0x0407, 0x0409}, AllIn(0x0c07), 0x0409},
      {"Austrian user: Austrian", {0x0409, 0x0c07}, AllIn(0x0c07), 0x0c07},
      {"neutral before the user's", {0x0000, 0x0407, 0x0409}, AllIn(0x0407), 0x0000},
      {"exact before primary", {0x0007, 0x0407}, AllIn(0x0407), 0x0407},
      {"primary before US English", {0x0007, 0x0409}, AllIn(0x0407), 0x0007},
      {"Austrian user: primary German", {0x0007, 0x0407}, AllIn(0x0c07), 0x0007},
      {"US user: primary English", {0x0007, 0x0009}, AllIn(0x0409), 0x0009},
      {"US English before the first", {0x0405, 0x0409, 0x040c}, AllIn(0x0c0c), 0x0409},
      {"none of them: the first", {0x0405, 0x0407, 0x040c}, AllIn(0x0409), 0x0405},
      {"user default is no language of its own", {0x0400, 0x0409}, AllIn(0x0407), 0x0409},
      {"thread first", {0x0407, 0x040c}, {0x040c, 0x0407, 0x0407, 0x0407}, 0x040c},
      {"thread's primary not tried", {0x0001, 0x000c}, {0x040c, 0x0407, 0x0407, 0x0407}, 0x0001},
      {"thread, then the user's primary",
       {0x0007, 0x000c},
       {0x040c, 0x0407, 0x0407, 0x0407},
       0x0007},
      {"languages unknown: US English", {0x0407, 0x0409}, {}, 0x0409},
  };
  return cases;
}

inline std::u16string LanguageTag(std::uint16_t language) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string tag;
  for (int shift = 12; shift >= 0; shift -= 4) tag += kDigits[(language >> shift) & 0xf];
  return tag;
}

// ImageWith's image, with the header fields a loader needs filled in (alignments, sizes,
// characteristics), so that the system maps it as a DLL and the version calls take the path
// they take for real module files.
inline Bytes LoadableImageWith(const std::vector<std::pair<std::uint16_t, Bytes>>& versions) {
  Bytes image = ImageWith(versions);
  constexpr std::uint32_t kHeader = 0x80;
  constexpr std::uint32_t kOptional = kHeader + 24;
  constexpr std::uint32_t kSections = kOptional + 0xE0;
  const auto rawSize = static_cast<std::uint32_t>(image.size() - 0x400);
  const std::uint32_t fileRawSize = (rawSize + 0x1ff) & ~0x1ffu;
  image.resize(0x400 + fileRawSize, 0);
  const auto put16 = [&image](std::size_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  put16(kHeader + 22, 0x2102);                                           // a 32-bit DLL, executable
  Set32(image, kOptional + 28, 0x10000000);                              // image base
  Set32(image, kOptional + 32, 0x1000);                                  // section alignment
  Set32(image, kOptional + 36, 0x200);                                   // file alignment
  put16(kOptional + 40, 4);                                              // operating system version
  put16(kOptional + 48, 4);                                              // subsystem version
  Set32(image, kOptional + 56, 0x3000 + ((rawSize + 0xfff) & ~0xfffu));  // size of image
  Set32(image, kOptional + 60, 0x400);                                   // size of headers
  put16(kOptional + 68, 2);                                              // subsystem: GUI
  Set32(image, kOptional + 72, 0x100000);  // stack and heap, reserved and committed
  Set32(image, kOptional + 76, 0x1000);
  Set32(image, kOptional + 80, 0x100000);
  Set32(image, kOptional + 84, 0x1000);
  // .text reaches up to .rsrc, so the sections cover the image without a gap.
  Set32(image, kSections + 8, 0x2000);
  Set32(image, kSections + 36, 0x60000020);
  Set32(image, kSections + 40 + 16, fileRawSize);
  Set32(image, kSections + 40 + 36, 0x40000040);
  return image;
}

// A PE image with one version resource per language, each with its own translation and
// strings naming the language ("Company 0407"). The languages are listed in ascending order,
// as resource compilers write them: the system's lookup relies on it.
inline Bytes ImageInLanguages(std::vector<std::uint16_t> languages) {
  std::sort(languages.begin(), languages.end());
  std::vector<std::pair<std::uint16_t, Bytes>> versions;
  for (const std::uint16_t language : languages) {
    const std::u16string tag = LanguageTag(language);
    versions.emplace_back(
        language, VersionInfo({{language, 1200}}, {{tag + u"04b0",
                                                    {{u"CompanyName", u"Company " + tag},
                                                     {u"FileDescription", u"Description " + tag},
                                                     {u"ProductName", u"Product " + tag},
                                                     {u"LegalCopyright", u"(c) " + tag},
                                                     {u"FileVersion", u"1.0 " + tag}}}}));
  }
  return LoadableImageWith(versions);
}

}  // namespace velmora::version_fixture
