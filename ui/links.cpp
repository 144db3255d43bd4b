/*
 * Builds web addresses as text by appending to a host address, without opening anything.
 * LinkLanguage decides the language for all three link builders: the encyclopedia link picks host
 * and path by it, the other two pass it as a parameter. Only the malware name goes through
 * PercentEncoded; addresses, targets and the partner reference are appended as they are.
 */
#include "ui/links.h"

namespace velmora {

namespace {

constexpr std::u16string_view kProductQuery = u"/?p=zephine&v=1.0";

void AppendRefer(std::u16string& link, std::u16string_view refer) {
  // An empty reference leaves the whole parameter out.
  if (refer.empty()) return;
  link += u"&refer=";
  link += refer;
}

bool Unreserved(char32_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
         c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

void AppendEncodedByte(std::u16string& out, unsigned byte) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  out += u'%';
  // High half first: 0xC3 becomes %C3.
  out += kDigits[byte >> 4 & 0xF];
  out += kDigits[byte & 0xF];
}

}  // namespace

std::u16string PercentEncoded(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate followed by a low one is a single character: D83D DE00 joins to U+1F600,
    // encoded below as F0 9F 98 80. The second unit is then skipped.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (Unreserved(c)) {
      out += static_cast<char16_t>(c);
    } else if (c < 0x80) {
      // ASCII outside the unreserved set is one byte, so "&" becomes %26.
      AppendEncodedByte(out, c);
    } else if (c < 0x800) {
      // Two bytes: U+00FC gives C3 BC.
      AppendEncodedByte(out, 0xC0 | c >> 6);
      AppendEncodedByte(out, 0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes: U+20AC gives E2 82 AC. The replacement for a lone surrogate comes this way
      // too.
      AppendEncodedByte(out, 0xE0 | c >> 12);
      AppendEncodedByte(out, 0x80 | (c >> 6 & 0x3F));
      AppendEncodedByte(out, 0x80 | (c & 0x3F));
    } else {
      AppendEncodedByte(out, 0xF0 | c >> 18);
      AppendEncodedByte(out, 0x80 | (c >> 12 & 0x3F));
      AppendEncodedByte(out, 0x80 | (c >> 6 & 0x3F));
      AppendEncodedByte(out, 0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string EncyclopediaLink(const EncyclopediaAddresses& addresses, std::uint16_t uiLanguage,
                                bool fromTraceDatabase, std::u16string_view name) {
  const std::u16string_view language = LinkLanguage(uiLanguage);
  std::u16string link;
  if (language == u"de-de") {
    link = addresses.german;
    link += u"/de/malware/?";
  } else if (language == u"fr-fr") {
    link = addresses.french;
    link += u"/fr/malware/?";
  } else {
    link = addresses.english;
    link += u"/en/malware/?";
  }
  // The prefix has only unreserved characters and needs no encoding.
  if (fromTraceDatabase && name.find(u'.') == std::u16string_view::npos) link += u"Adware.Win32.";
  link += PercentEncoded(name);
  return link;
}

std::u16string_view LinkLanguage(std::uint16_t uiLanguage) {
  // The low ten bits are the primary language, so regional variants fall together: 0x0C07 and
  // 0x0407 both give 0x07.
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
  // Joined straight to the target, so the suffix is part of the "t" value and must come before the
  // next parameter.
  link += objectsDetected > 0 ? u"_infected" : u"_clean";
  AppendRefer(link, refer);
  return link;
}

}  // namespace velmora
