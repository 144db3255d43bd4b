// The configuration and string-table readers over any bytes: no read past the text's count
// (the text lives in a block of exactly that size), no write past a 260-unit destination,
// every stored value terminated. The first byte picks a section name and key out of the
// text itself, so that matching headers and keys are found too.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/fake_date_time_formatter.h"
#include "shell/config_reader.h"
#include "shell/skin_config.h"
#include "shell/string_table.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  if (size < 1) return 0;
  const Utf16Text config(data + 1, size - 1);
  const std::u16string_view text = config.View();
  const std::size_t split = data[0] % 16;
  const std::u16string_view name = text.substr(0, split);

  for (std::u16string_view section : {std::u16string_view(u"GUI"), name}) {
    const std::size_t start = FindSection(text, section);
    Check(start == 0 || (start < text.size() && text[start] == u'\n'));
    ConfigString value;
    value.fill(u'#');
    const std::size_t stored = ReadConfigString(value, name, text, section);
    Check(stored < kConfigTextUnits);
    if (stored > 0) Check(value[stored] == u'\0');
    std::u16string out;
    ReadTableString(section, name, text, out);
  }
  std::int32_t number = 0;
  Check(ReadConfigInt(number, name, text) <= 15);

  SkinConfig skin;
  ReadSkinConfig(text, testing::FakeDateTimeFormatter(), skin);
  Check(skin.lastUpdateText.size() < kConfigTextUnits);
  Check(skin.infoFont.face[kFaceNameUnits - 1] == u'\0');
  StringTable table;
  ReadStringTable(text, table);
  return 0;
}
