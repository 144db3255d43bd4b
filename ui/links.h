// The addresses of the web pages the window opens: every page but the encyclopedia goes
// through the redirect service, which takes the product, a fixed version, the target, the
// link language and the partner reference.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// "de-de" for German, "fr-fr" for French (by primary language), "en-us" for any other.
std::u16string_view LinkLanguage(std::uint16_t uiLanguage);

// <address>/?p=zephine&v=1.0&t=<target>&l=<language>[&refer=<refer>]
std::u16string PageLink(std::u16string_view address, std::u16string_view target,
                        std::uint16_t uiLanguage, std::u16string_view refer);

// <address>/?p=zephine&v=1.0&l=<language>&t=<target>_infected|_clean[&refer=<refer>]; the
// suffix says whether anything was detected at the moment of the click.
std::u16string OrderLink(std::u16string_view address, std::u16string_view target,
                         std::uint16_t uiLanguage, std::uint32_t objectsDetected,
                         std::u16string_view refer);

// The three encyclopedia hosts, one per link language.
struct EncyclopediaAddresses {
  std::u16string_view english;
  std::u16string_view german;
  std::u16string_view french;
};

// The encyclopedia page of a malware name: <host of the link language>/<en|de|fr>/malware/?
// then "Adware.Win32." for a name the trace database found that carries no class of its own,
// then the name. A name with a dot has its class already ("trojan.stantinko", never
// "Adware.Win32.trojan.stantinko"), as every lookup name has. The name comes
// from the lookup service as well, so every byte of its UTF-8 form outside the unreserved
// set (letters, digits, "-", ".", "_", "~") is percent-encoded: no name can add a query
// parameter, a fragment or another path to the address.
std::u16string EncyclopediaLink(const EncyclopediaAddresses& addresses, std::uint16_t uiLanguage,
                                bool fromTraceDatabase, std::u16string_view name);

// Percent-encoding of the UTF-8 form of a text (upper-case hexadecimal digits); a lone
// surrogate is encoded as U+FFFD.
std::u16string PercentEncoded(std::u16string_view text);

}  // namespace velmora
