// The configuration and string-table readers. The bytes go in twice: as a text of their own,
// where no reader may read past the count, write past a 260-unit destination or leave a value
// unterminated; and cut into a section name, a key, a value and a number written as a
// configuration text with the format's escapes, which the readers must give back exactly (a
// string value cut to 259 units, a number as the C library converts it).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/fake_date_time_formatter.h"
#include "fuzz/fuzz_check.h"
#include "shell/config_reader.h"
#include "shell/skin_config.h"
#include "shell/string_table.h"

namespace {

using namespace velmora;

void CheckSkin(std::u16string_view text) {
  SkinConfig skin;
  ReadSkinConfig(text, testing::FakeDateTimeFormatter(), skin);
  VELMORA_FUZZ_CHECK(skin.lastUpdateText.size() < kConfigTextUnits);
  VELMORA_FUZZ_CHECK(skin.infoFont.face[kFaceNameUnits - 1] == u'\0');
  VELMORA_FUZZ_CHECK(skin.infoFont.Face().size() < kFaceNameUnits);
}

void ReadEverything(std::u16string_view text, std::u16string_view name) {
  for (std::u16string_view section : {std::u16string_view(u"GUI"), name}) {
    const std::size_t start = FindSection(text, section);
    VELMORA_FUZZ_CHECK(start == 0 || (start < text.size() && text[start] == u'\n'));
    // The one-pass index of a section finds every key where the key search does.
    VELMORA_FUZZ_CHECK(ConfigKeyIndex(text, start).Find(name) == FindKeyValue(text, start, name));
    ConfigString value;
    value.fill(u'#');
    const std::size_t stored = ReadConfigString(value, name, text, section);
    VELMORA_FUZZ_CHECK(stored < kConfigTextUnits);
    if (stored > 0) VELMORA_FUZZ_CHECK(value[stored] == u'\0');
    std::u16string out;
    ReadTableString(section, name, text, out);
  }
  std::int32_t number = 0;
  VELMORA_FUZZ_CHECK(ReadConfigInt(number, name, text) <= 15);

  StringTable table;
  ReadStringTable(text, table);
}

// What the format cannot carry in a name is replaced; a name is at most 259 units.
std::u16string NameFrom(std::u16string text, std::u16string_view forbidden) {
  if (text.size() >= kConfigTextUnits) text.resize(kConfigTextUnits - 1);
  for (char16_t& c : text) {
    if (forbidden.find(c) != std::u16string_view::npos) c = u'x';
  }
  return text;
}

std::u16string Escaped(std::u16string_view value) {
  std::u16string out;
  for (char16_t c : value) {
    if (c == u'\\') {
      out += u"\\\\";
    } else if (c == u'\n') {
      out += u"\\n";
    } else if (c == u'\r') {
      out += u"\\R";
    } else if (c == u'\0') {
      out += u'\\';
      out += u'\0';
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string Upper(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

// strtol in the "C" locale, base 10, kept to 32 bits: the reference for ReadConfigInt.
std::int32_t ReferenceDecimal(std::u16string_view units) {
  std::string narrow;
  for (char16_t c : units) narrow += c < 0x80 ? static_cast<char>(c) : '\x7f';
  const long long value = std::strtoll(narrow.c_str(), nullptr, 10);
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

void RoundTrip(FuzzedDataProvider& input) {
  const std::u16string section = NameFrom(fuzz::Units(input.ConsumeRandomLengthString(64)), u"]");
  const std::u16string key = NameFrom(fuzz::Units(input.ConsumeRandomLengthString(64)), u"=\r\n");
  const std::u16string value = fuzz::Units(input.ConsumeRandomLengthString(1200));
  const std::u16string number = fuzz::Units(input.ConsumeRandomLengthString(48));
  const std::u16string rest = fuzz::Units(input.ConsumeRemainingBytesAsString());

  const std::u16string text =
      u"[" + section + u"]\r\n" + key + u"=" + Escaped(value) + u"\r\n" + rest;
  const std::size_t headerEnd = section.size() + 3;
  VELMORA_FUZZ_CHECK(FindSection(text, section) == headerEnd);
  VELMORA_FUZZ_CHECK(FindSection(text, Upper(section)) == headerEnd);

  std::u16string tableValue = u"untouched";
  VELMORA_FUZZ_CHECK(ReadTableString(Upper(section), key, text, tableValue) == value.size());
  VELMORA_FUZZ_CHECK(tableValue == value);

  ConfigString stored;
  const std::size_t cut = std::min(value.size(), kConfigTextUnits - 1);
  VELMORA_FUZZ_CHECK(ReadConfigString(stored, Upper(key), text, section) == cut);
  VELMORA_FUZZ_CHECK(std::u16string_view(stored.data(), cut) ==
                     std::u16string_view(value).substr(0, cut));
  VELMORA_FUZZ_CHECK(stored[cut] == u'\0');

  const std::u16string numberText = u"[gUi]\r\n" + key + u"=" + number + u"\r\n" + rest;
  const std::u16string_view numberValue = std::u16string_view(number).substr(
      0, number.find_first_of(std::u16string_view(u"\r\n\0", 3)));
  std::int32_t read = 12345;
  const std::size_t units = ReadConfigInt(read, key, numberText);
  if (numberValue.size() > 15) {
    VELMORA_FUZZ_CHECK(units == 0 && read == 12345);
  } else {
    VELMORA_FUZZ_CHECK(units == numberValue.size());
    VELMORA_FUZZ_CHECK(read == ReferenceDecimal(numberValue));
  }
}

// Keys the skin configuration is read with, in their sections, each with a piece of the
// input as its value: every kind of value the reader converts meets hostile text. One key in
// 48, chosen by `offset`, so that a text of every key (each read scans it) does not slow
// the target to a few runs a second.
void ReadSkinKeys(std::u16string_view values, std::size_t offset) {
  std::u16string general = u"[General]\r\n";
  std::u16string gui = u"[GUI]\r\n";
  std::size_t at = 0;
  std::size_t index = offset;
  ForEachSkinConfigKey([&](std::u16string_view section, std::u16string_view key) {
    if (index++ % 48 != 0) return;
    const std::size_t length = at < values.size() ? values[at] % 24 : 0;
    const std::u16string_view value = values.substr(std::min(at + 1, values.size()), length);
    at += 1 + length;
    std::u16string& text = section == u"General" ? general : gui;
    text += std::u16string(key) + u"=" + Escaped(value) + u"\r\n";
  });
  CheckSkin(general + gui);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks a section name and key out of the text itself, so that matching
  // headers and keys are found too.
  const Utf16Text config(data + 1, size - 1);
  const std::u16string_view text = config.View();
  ReadEverything(text, text.substr(0, data[0] % 16));

  // Each of the skin's few hundred keys scans the whole text, so the skin is read once a run:
  // from the text itself (its first 512 units), or from its keys with values from the text.
  if (data[0] & 0x80) {
    CheckSkin(text.substr(0, 512));
  } else {
    ReadSkinKeys(text, data[0]);
  }
  FuzzedDataProvider input(data, size);
  RoundTrip(input);
  return 0;
}
