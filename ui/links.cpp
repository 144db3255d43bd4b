#include "ui/links.h"

namespace velmora {

namespace {

constexpr std::u16string_view kProductQuery = u"/?p=zephine&v=1.0";

void AppendRefer(std::u16string& link, std::u16string_view refer) {
  if (refer.empty()) return;
  link += u"&refer=";
  link += refer;
}

}  // namespace

std::u16string_view LinkLanguage(std::uint16_t uiLanguage) {
  switch (uiLanguage & 0x3FF) {
    case 0x07:
      return u"de-de";
    case 0x0C:
      return u"fr-fr";
    default:
      return u"en-us";
  }
}

std::u16string PageLink(std::u16string_view address, std::u16string_view target,
                        std::uint16_t uiLanguage, std::u16string_view refer) {
  std::u16string link(address);
  link += kProductQuery;
  link += u"&t=";
  link += target;
  link += u"&l=";
  link += LinkLanguage(uiLanguage);
  AppendRefer(link, refer);
  return link;
}

std::u16string OrderLink(std::u16string_view address, std::u16string_view target,
                         std::uint16_t uiLanguage, std::uint32_t objectsDetected,
                         std::u16string_view refer) {
  std::u16string link(address);
  link += kProductQuery;
  link += u"&l=";
  link += LinkLanguage(uiLanguage);
  link += u"&t=";
  link += target;
  link += objectsDetected > 0 ? u"_infected" : u"_clean";
  AppendRefer(link, refer);
  return link;
}

}  // namespace velmora
