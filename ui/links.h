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

}  // namespace velmora
