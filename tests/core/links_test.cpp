// Encyclopedia links and the escaping of the malware name, which the lookup service supplies.
#include <gtest/gtest.h>

#include <string>

#include "shell/language.h"
#include "ui/links.h"

namespace velmora {
namespace {

// Each language gets its own host, so a wrong language choice shows up in the host as well as in
// the path segment after it.
const EncyclopediaAddresses kHosts = {u"http://en.example", u"http://de.example",
                                      u"http://fr.example"};

TEST(EncyclopediaLinks, LanguageHostAndPrefix) {
  struct Case {
    std::uint16_t language;
    bool fromTraces;
    std::u16string_view name;
    std::u16string_view link;
  };
  // The high bits of a Windows language id name the region: 0x0807 and 0x0C0C share their low ten
  // bits, 0x07 and 0x0C, with plain German and French, so they must reach those hosts. Ids of
  // other languages, such as 0x0419, fall back to the English host.
  const Case cases[] = {
      {0x0409, true, u"bargainbuddy", u"http://en.example/en/malware/?Adware.Win32.bargainbuddy"},
      {0x0407, true, u"x", u"http://de.example/de/malware/?Adware.Win32.x"},
      // A trace name with a dot carries its class already.
      {0x0409, true, u"trojan.stantinko", u"http://en.example/en/malware/?trojan.stantinko"},
      {0x0407, true, u"adware.bargain.buddy",
       u"http://de.example/de/malware/?adware.bargain.buddy"},
      {0x0807, false, u"trojan.y", u"http://de.example/de/malware/?trojan.y"},
      {0x0C0C, true, u"x", u"http://fr.example/fr/malware/?Adware.Win32.x"},
      // Portuguese texts, English links; a lookup-only name has no prefix.
      {0x0816, false, u"riskware.z", u"http://en.example/en/malware/?riskware.z"},
      {0x0419, false, u"a", u"http://en.example/en/malware/?a"},
  };
  // The language is streamed as a decimal number, so a failure for 0x0409 prints 1033.
  for (const Case& c : cases)
    EXPECT_EQ(EncyclopediaLink(kHosts, c.language, c.fromTraces, c.name), c.link) << c.language;
}

TEST(EncyclopediaLinks, GermanOptionOnEnglishSystemGivesGermanLinks) {
  // The option has to win over the system language 0x0409; the links below take their language
  // from this result alone.
  const InterfaceLanguage language = ChooseInterfaceLanguage(0x0409, " -l=DEU");
  EXPECT_EQ(LinkLanguage(language.uiLanguage), u"de-de");
  EXPECT_EQ(EncyclopediaLink(kHosts, language.uiLanguage, true, u"n"),
            u"http://de.example/de/malware/?Adware.Win32.n");
  // The empty last argument adds nothing: the address ends right after the language parameter.
  EXPECT_EQ(PageLink(u"http://go.example", u"help", language.uiLanguage, u""),
            u"http://go.example/?p=zephine&v=1.0&t=help&l=de-de");
}

TEST(EncyclopediaLinks, NameCannotChangeWhereTheLinkPoints) {
  struct Case {
    std::u16string_view name;
    std::u16string_view encoded;
  };
  // Letters, digits, dot, hyphen, underscore and tilde pass through; other characters become their
  // UTF-8 bytes as %XX in upper case, so '&' (0x26) gives %26. Once '/', '?' and '#' are encoded,
  // a name cannot add a path, query or fragment to the link. The views with an explicit length are
  // needed for the zero character, where the length would otherwise stop at "a".
  const Case cases[] = {
      {u"win32.adware-x_1~", u"win32.adware-x_1~"},
      {u"a b", u"a%20b"},
      {u"a&refer=evil#top", u"a%26refer%3Devil%23top"},
      {u"100%", u"100%25"},
      {u"../../x?y/z\\w", u"..%2F..%2Fx%3Fy%2Fz%5Cw"},
      {u"\"<>+:;@", u"%22%3C%3E%2B%3A%3B%40"},
      {u"caf\u00e9", u"caf%C3%A9"},                         // two UTF-8 bytes
      {u"\u20ac", u"%E2%82%AC"},                            // three
      {u"\U0001F600", u"%F0%9F%98%80"},                     // a surrogate pair, four
      {std::u16string_view(u"\xD800x", 2), u"%EF%BF%BDx"},  // a lone surrogate
      {std::u16string_view(u"a\0b", 3), u"a%00b"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PercentEncoded(c.name), c.encoded);
    // With fromTraces false no class prefix is added, so the encoded name must follow the question
    // mark directly, and an empty name leaves the bare address.
    EXPECT_EQ(EncyclopediaLink(kHosts, 0x0409, false, c.name),
              std::u16string(u"http://en.example/en/malware/?") + std::u16string(c.encoded));
  }
}

}  // namespace
}  // namespace velmora
