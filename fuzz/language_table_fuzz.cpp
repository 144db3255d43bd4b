// Choosing and overlaying the string tables on any list of tables and any table texts: the
// table chosen for a language is the first of that exact language, else the first of its
// primary language; and every interface text is the chosen table's value where it has the
// key, else the English one (English interface languages read the English table alone).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "shell/language.h"
#include "shell/string_table.h"

namespace {

using namespace velmora;

class FuzzTables final : public StringTableResources {
 public:
  std::vector<LanguageTable> tables;
  std::map<std::u16string, std::string> texts;  // UTF-16 LE bytes by table name

  std::vector<LanguageTable> ListTables() override { return tables; }
  Utf16Text LoadTable(std::u16string_view name) override {
    const auto found = texts.find(std::u16string(name));
    if (found == texts.end()) return {};
    return Utf16Text(found->second.data(), found->second.size());
  }
};

const LanguageTable* Reference(const std::vector<LanguageTable>& tables, std::uint16_t language) {
  for (const LanguageTable& table : tables) {
    if (table.language == language) return &table;
  }
  for (const LanguageTable& table : tables) {
    if ((table.language & 0x3FF) == (language & 0x3FF)) return &table;
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint16_t uiLanguage = input.ConsumeIntegral<std::uint16_t>();
  FuzzTables resources;
  const int count = input.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < count; ++i) {
    // Few distinct names and languages, so that duplicates and primary matches happen.
    const std::u16string name =
        i % 3 == 0 ? std::u16string(kEnglishTableName) : u"IDR_" + std::u16string(1, u'A' + i % 4);
    const bool near = input.ConsumeBool();
    const std::uint16_t language =
        near ? static_cast<std::uint16_t>((uiLanguage & 0x3FF) | input.ConsumeIntegralInRange(0, 63)
                                                                     << 10)
             : input.ConsumeIntegral<std::uint16_t>();
    resources.tables.push_back({name, language});
    resources.texts.emplace(name, input.ConsumeRandomLengthString(700));
  }

  const LanguageTable* chosen = ChooseLanguageTable(resources.tables, uiLanguage);
  VELMORA_FUZZ_CHECK(chosen == Reference(resources.tables, uiLanguage));
  std::u16string name = u"untouched";
  VELMORA_FUZZ_CHECK(FindLanguageTable(resources, uiLanguage, name) == (chosen != nullptr));
  VELMORA_FUZZ_CHECK(chosen == nullptr ? name == u"untouched" : name == chosen->name);

  StringTable table;
  table[Text::kScannerStart] = u"before";
  LoadStringTables(resources, uiLanguage, table);
  const Utf16Text english = resources.LoadTable(kEnglishTableName);
  const bool overlay = (uiLanguage & 0x3FF) != 0x09 && chosen != nullptr;
  const Utf16Text second = overlay ? resources.LoadTable(chosen->name) : Utf16Text();
  for (std::size_t i = 0; i < kTextCount; ++i) {
    std::u16string expected = i == static_cast<std::size_t>(Text::kScannerStart) ? u"before" : u"";
    ReadTableString(kTextKeys[i].section, kTextKeys[i].key, english.View(), expected);
    if (overlay) ReadTableString(kTextKeys[i].section, kTextKeys[i].key, second.View(), expected);
    VELMORA_FUZZ_CHECK(table[static_cast<Text>(i)] == expected);
  }
  return 0;
}
