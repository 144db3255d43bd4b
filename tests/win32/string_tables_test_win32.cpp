// The string tables and the skin configuration as the built velmora.exe carries them, read
// through the Windows resource functions: names and resource languages, the choice of table
// for a language, the overlay on English, and the last-update text in the locale's formats.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/date_time_text_win32.h"
#include "base/resource_text_win32.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "shell/interface_language_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/string_tables_win32.h"

namespace velmora {
namespace {

// A path of the build machine, as Wine's Z: drive shows it.
std::string WinePath(std::string unixPath) {
  for (char& c : unixPath) c = c == '/' ? '\\' : c;
  return "Z:" + unixPath;
}

std::string ReadGenerated(const std::string& file) {
  std::ifstream in(WinePath(std::string(VELMORA_TEST_GENERATED_DIR) + "/" + file),
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Executable : public ::testing::Test {
 protected:
  void SetUp() override {
    program_.Reset(LoadLibraryExA(WinePath(VELMORA_TEST_PROGRAM).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(program_.Valid()) << GetLastError();
  }
  HMODULE Module() const { return program_.Get(); }

  // The resource's bytes as they are in the executable.
  std::string Bytes(const wchar_t* type, const wchar_t* name) const {
    HRSRC found = FindResourceW(Module(), name, type);
    if (found == nullptr) return {};
    const void* data = LockResource(LoadResource(Module(), found));
    return std::string(static_cast<const char*>(data), SizeofResource(Module(), found));
  }

 private:
  UniqueLibrary program_;
};

struct ShippedTable {
  const wchar_t* name;
  std::uint16_t language;
  const char* generated;
};

constexpr ShippedTable kShippedTables[] = {
    {L"IDR_DE_DE_STRINGS", 0x0407, "strings_de_DE.bin"},
    {L"IDR_EN_US_STRINGS", 0x0409, "strings_en_US.bin"},
    {L"IDR_ES_ES_STRINGS", 0x040A, "strings_es_ES.bin"},
    {L"IDR_FR_FR_STRINGS", 0x040C, "strings_fr_FR.bin"},
    {L"IDR_HU_HU_STRINGS", 0x040E, "strings_hu_HU.bin"},
    {L"IDR_NL_NL_STRINGS", 0x0413, "strings_nl_NL.bin"},
    {L"IDR_PT_BR_STRINGS", 0x0416, "strings_pt_BR.bin"},
    {L"IDR_RU_RU_STRINGS", 0x0419, "strings_ru_RU.bin"},
    {L"IDR_ZH_CN_STRINGS", 0x0804, "strings_zh_CN.bin"},
};

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  reinterpret_cast<std::vector<WORD>*>(param)->push_back(language);
  return TRUE;
}

TEST_F(Executable, NineTablesEachWithOneLanguageAndTheConvertedBytes) {
  ModuleStringTables resources(Module());
  const std::vector<LanguageTable> tables = resources.ListTables();
  ASSERT_EQ(tables.size(), std::size(kShippedTables));
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const ShippedTable& shipped = kShippedTables[i];
    EXPECT_EQ(ToWide(tables[i].name), shipped.name);
    EXPECT_EQ(tables[i].language, shipped.language) << i;
    std::vector<WORD> languages;
    EnumResourceLanguagesW(Module(), L"STRING_DATA", shipped.name, CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, std::vector<WORD>{shipped.language}) << i;
    // So the checks of the generated files hold for what the program reads.
    const std::string embedded = Bytes(L"STRING_DATA", shipped.name);
    EXPECT_FALSE(embedded.empty());
    EXPECT_EQ(embedded, ReadGenerated(shipped.generated)) << shipped.generated;
  }
  const std::string config = Bytes(L"CONFIG", L"IDR_CONFIG");
  EXPECT_FALSE(config.empty());
  EXPECT_EQ(config, ReadGenerated("skin_config.bin"));
}

TEST_F(Executable, FindLanguageTable) {
  struct Case {
    std::uint16_t language;
    const wchar_t* expected;  // null: none
  } cases[] = {
      {0x0407, L"IDR_DE_DE_STRINGS"}, {0x0807, L"IDR_DE_DE_STRINGS"},
      {0x0409, L"IDR_EN_US_STRINGS"}, {0x0809, L"IDR_EN_US_STRINGS"},
      {0x0C0A, L"IDR_ES_ES_STRINGS"}, {0x0416, L"IDR_PT_BR_STRINGS"},
      {0x0816, L"IDR_PT_BR_STRINGS"}, {0x0404, L"IDR_ZH_CN_STRINGS"},
      {0x0419, L"IDR_RU_RU_STRINGS"}, {0x0411, nullptr},
  };
  for (const Case& c : cases) {
    std::u16string name;
    const bool found = FindLanguageTable(c.language, name, Module());
    EXPECT_EQ(found, c.expected != nullptr) << std::hex << c.language;
    if (found) {
      EXPECT_EQ(ToWide(name), c.expected) << std::hex << c.language;
    }
  }
}

StringTable LoadFor(HMODULE module, std::uint16_t language) {
  ModuleStringTables resources(module);
  StringTable table;
  LoadStringTables(resources, language, table);
  return table;
}

TEST_F(Executable, LoadStringTablesForSeveralLanguages) {
  struct Case {
    std::uint16_t language;
    std::u16string_view updateTitle;
    std::u16string_view clean;
  } cases[] = {
      {0x0409, u"Update", u"Clean infections"},
      {0x0809, u"Update", u"Clean infections"},
      {0x0407, u"Aktualisierung", u"Bereinigen"},
      {0x0807, u"Aktualisierung", u"Bereinigen"},
      {0x0C0A, u"Actualización", u"Eliminar infecciones"},
      {0x040C, u"Mise à jour", u"Désinfecter"},
      {0x040E, u"Frissítés", u"Fertőtlenítés"},
      {0x0413, u"Update", u"Infecties verwijderen"},
      {0x0816, u"Atualização", u"Remover infecções"},
      {0x0419, u"Обновление", u"Удалить угрозы"},
      {0x0404, u"更新", u"清除感染"},
      {0x0411, u"Update", u"Clean infections"},
  };
  for (const Case& c : cases) {
    const StringTable table = LoadFor(Module(), c.language);
    EXPECT_EQ(table[Text::kUpdateTitle], c.updateTitle) << std::hex << c.language;
    EXPECT_EQ(table[Text::kScannerCleanInfections], c.clean) << std::hex << c.language;
    EXPECT_EQ(table[Text::kScannerWindowTitle], u"Quintaro Velmora");
    EXPECT_NE(table[Text::kLogTitle].find(u"%s"), std::u16string::npos);
  }
}

TEST_F(Executable, EveryTextOfTheSpanishTableIsItsOwn) {
  // The table without a byte-order mark: every key is found, none falls back to English.
  const StringTable spanish = LoadFor(Module(), 0x0C0A);
  StringTable alone;
  ReadStringTable(LoadTextResource(Module(), L"STRING_DATA", L"IDR_ES_ES_STRINGS").View(), alone);
  for (std::size_t i = 0; i < kTextCount; ++i) {
    EXPECT_FALSE(alone[static_cast<Text>(i)].empty()) << i;
    EXPECT_EQ(spanish[static_cast<Text>(i)], alone[static_cast<Text>(i)]) << i;
  }
}

// The date of the built-in trace data ("YYYY-MM-DD HH:MM:SS"), which the build makes the
// skin's LastUpdate: the fields as numbers and as written.
struct DataDate {
  int year, month, day, hour, minute, second;
};

DataDate ShippedDataDate() {
  DataDate d{};
  EXPECT_EQ(std::sscanf(VELMORA_TEST_TRACE_DATA_DATE, "%d-%d-%d %d:%d:%d", &d.year, &d.month,
                        &d.day, &d.hour, &d.minute, &d.second),
            6);
  return d;
}

// The date written with a picture of the locale's kind: yyyy, M or MM, d or dd, H or HH, mm,
// ss; any other character as it stands.
std::wstring Written(std::wstring_view picture, const DataDate& d) {
  std::wstring out;
  for (std::size_t i = 0; i < picture.size();) {
    std::size_t n = 1;
    while (i + n < picture.size() && picture[i + n] == picture[i]) ++n;
    int value = -1;
    switch (picture[i]) {
      case L'y':
        value = d.year;
        break;
      case L'M':
        value = d.month;
        break;
      case L'd':
        value = d.day;
        break;
      case L'H':
        value = d.hour;
        break;
      case L'm':
        value = d.minute;
        break;
      case L's':
        value = d.second;
        break;
      default:
        break;
    }
    if (value < 0) {
      out.append(n, picture[i]);
    } else {
      const std::wstring digits = std::to_wstring(value);
      if (digits.size() < n) out.append(n - digits.size(), L'0');
      out += digits;
    }
    i += n;
  }
  return out;
}

// The locale's own date and time formats with 24-hour hours and no morning/afternoon marker
// (en-US would give "0:10:57 AM"), in every language with a table.
TEST_F(Executable, LastUpdateTextInEveryLanguage) {
  const Utf16Text text = LoadTextResource(Module(), L"CONFIG", L"IDR_CONFIG");
  const DataDate date = ShippedDataDate();
  const struct {
    std::uint16_t language;
    const wchar_t* picture;
  } cases[] = {
      {0x0409, L"M/d/yyyy H:mm:ss"},      {0x0407, L"d.M.yyyy HH:mm:ss"},
      {0x040A, L"d/M/yyyy H:mm:ss"},      {0x040C, L"dd/MM/yyyy HH:mm:ss"},
      {0x040E, L"yyyy. MM. dd. H:mm:ss"}, {0x0413, L"d-M-yyyy HH:mm:ss"},
      {0x0416, L"dd/MM/yyyy HH:mm:ss"},   {0x0419, L"dd.MM.yyyy HH:mm:ss"},
      {0x0804, L"yyyy/M/d HH:mm:ss"},
  };
  for (const auto& c : cases) {
    SkinConfig config;
    ReadSkinConfig(text.View(), LocaleDateTimeFormatter(c.language), config);
    EXPECT_EQ(ToWide(config.lastUpdateText), Written(c.picture, date)) << std::hex << c.language;
  }
  SkinConfig german;
  ReadSkinConfig(text.View(), LocaleDateTimeFormatter(0x0407), german);
  EXPECT_EQ(ConfigStringView(german.refer), u"quintaro");
  EXPECT_EQ(german.defaultExit, 2);
}

// Start-up as the program runs it, for a user whose default language is German. Run with a
// German locale (wine_german_user); skipped in the English prefix.
TEST_F(Executable, GermanUserStartUp) {
  if (GetUserDefaultLangID() != 0x0407) GTEST_SKIP() << "needs a German user locale";
  SetUpInterfaceLanguage(L"");
  EXPECT_EQ(SharedInterfaceLanguage().uiLanguage, 0x0407);
  EXPECT_EQ(SharedInterfaceLanguage().languageTag, u"de");
  LoadStringTables(Module());
  EXPECT_EQ(SharedStringTable()[Text::kUpdateTitle], u"Aktualisierung");
  LoadSkinConfig(Module());
  EXPECT_EQ(ToWide(SharedSkinConfig().lastUpdateText),
            Written(L"d.M.yyyy HH:mm:ss", ShippedDataDate()));

  // -l=USA: English texts and dates; the tag still follows the user's language.
  SetUpInterfaceLanguage(L"-d -l=USA");
  EXPECT_EQ(SharedInterfaceLanguage().uiLanguage, 0x0409);
  EXPECT_EQ(SharedInterfaceLanguage().languageTag, u"de");
  EXPECT_TRUE(SharedInterfaceLanguage().diagnosticOutput);
  LoadStringTables(Module());
  EXPECT_EQ(SharedStringTable()[Text::kUpdateTitle], u"Update");
}

}  // namespace
}  // namespace velmora
