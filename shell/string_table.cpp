// Reading the string tables and choosing the table of the interface language.
#include "shell/string_table.h"

namespace velmora {

// Entry i belongs to the Text enumerator with value i, because ReadStringTable casts the index. A
// key inserted here needs its enumerator at the same place, or every later text shifts:
// connection/Title is entry 5 and must stay Text value 5. The section is part of the lookup, since
// keys such as Title occur in several sections.
const std::array<TextKey, kTextCount> kTextKeys = {{
    {u"update", u"Title"},
    {u"update", u"Line1"},
    {u"update", u"Line2"},
    {u"update", u"Yes"},
    {u"update", u"No"},
    {u"connection", u"Title"},
    {u"connection", u"Line1"},
    {u"connection", u"Line2"},
    {u"connection", u"Ok"},
    {u"scanner", u"WindowTitle"},
    {u"scanner", u"CopyrightText"},
    {u"scanner", u"CopyrightUrl"},
    {u"scanner", u"WebsiteUrl"},
    {u"scanner", u"Help"},
    {u"scanner", u"Attention1"},
    {u"scanner", u"Attention2"},
    {u"scanner", u"ProcessesScanned"},
    {u"scanner", u"TracesScanned"},
    {u"scanner", u"ObjectsDetected"},
    {u"scanner", u"Scanning"},
    {u"scanner", u"Finished"},
    {u"scanner", u"SaveLog"},
    {u"scanner", u"Diagnosis"},
    {u"scanner", u"Details"},
    {u"scanner", u"ViewDetails"},
    {u"scanner", u"File1"},
    {u"scanner", u"File2"},
    {u"scanner", u"Trace1"},
    {u"scanner", u"Trace2"},
    {u"scanner", u"RiskHigh"},
    {u"scanner", u"RiskMedium"},
    {u"scanner", u"RiskLow"},
    {u"scanner", u"RiskUnknown"},
    {u"scanner", u"InfoInfected"},
    {u"scanner", u"InfoInfectedNoCleaning"},
    {u"scanner", u"InfoClean"},
    {u"scanner", u"Next"},
    {u"scanner", u"Previous"},
    {u"scanner", u"OnlineLookup"},
    {u"scanner", u"Start"},
    {u"scanner", u"LicenseAgreement"},
    {u"scanner", u"BuyNow"},
    {u"scanner", u"CleanInfections"},
    {u"scanner", u"BusyElsewhere"},
    {u"scanner", u"Excluded"},
    {u"exit", u"Buy"},
    {u"exit", u"BuyDetails"},
    {u"exit", u"Continue"},
    {u"exit", u"ContinueDetails"},
    {u"exit", u"Rescan"},
    {u"exit", u"RescanDetails"},
    {u"exit", u"Exit"},
    {u"exit", u"ExitDetails"},
    {u"exit", u"Next"},
    {u"cleaningDialog", u"CleanedAll"},
    {u"cleaningDialog", u"CleanedAllTitle"},
    {u"cleaningDialog", u"QuarantineSaved"},
    {u"systemRestore", u"SystemRestoreTitle"},
    {u"systemRestore", u"SystemRestore"},
    {u"systemRestore", u"SystemRestoreDisabledTitle"},
    {u"systemRestore", u"SystemRestoreDisabled"},
    {u"systemRestore", u"SystemRestoreErrorTitle"},
    {u"systemRestore", u"SystemRestoreError"},
    {u"systemRestore", u"SystemRestorePointName"},
    {u"systemRestore", u"SystemRestoreInProgress"},
    {u"log", u"Title"},
    {u"log", u"LastUpdate"},
    {u"log", u"ScanSettings"},
    {u"log", u"ScanType"},
    {u"log", u"Objects"},
    {u"log", u"Cleaning"},
    {u"log", u"ScanStart"},
    {u"log", u"Detected"},
    {u"log", u"Scanned"},
    {u"log", u"Files"},
    {u"log", u"Traces"},
    {u"log", u"Cookies"},
    {u"log", u"Processes"},
    {u"log", u"Found"},
    {u"log", u"RegistryKeys"},
    {u"log", u"ScanEnd"},
    {u"log", u"ScanTime"},
    {u"log", u"Protected"},
    {u"log", u"SaveFailed"},
    {u"log", u"FileType"},
    {u"log", u"AllFiles"},
    {u"log", u"CleaningOn"},
    {u"log", u"Removed"},
    {u"log", u"Scheduled"},
    {u"log", u"Left"},
    {u"log", u"ExcludedHeading"},
    {u"log", u"ExcludedNote"},
}};

// Returns the length of the decoded text. 0 means either that the key is absent, with `out`
// untouched, or that its value is empty, with `out` cleared, so the result alone does not tell the
// two apart.
std::size_t ReadTableString(std::u16string_view section, std::u16string_view key,
                            std::u16string_view text, std::u16string& out) {
  const std::optional<std::size_t> value = FindKeyValue(text, FindSection(text, section), key);
  if (!value) return 0;
  // Clearing waits until the key is found. Done earlier, it would wipe the English text that a
  // translation without this key relies on.
  out.clear();
  DecodeConfigValue(text, *value, [&](char16_t c) {
    out += c;
    return true;
  });
  return out.size();
}

// Lays `text` over `table`: keys that are present replace their entry, absent ones keep what an
// earlier call stored.
void ReadStringTable(std::u16string_view text, StringTable& table) {
  for (std::size_t i = 0; i < kTextCount; ++i) {
    ReadTableString(kTextKeys[i].section, kTextKeys[i].key, text, table[static_cast<Text>(i)]);
  }
}

// An exact match must win over a related one, hence two passes. With tables 0x0407 and 0x0C07,
// language 0x0C07 gets the second table, though a single combined loop would stop at the first.
// Language 0x0807 matches neither exactly and gets 0x0407, the first with the same primary
// language 0x07. The result points into `tables`, so the vector must outlive it and stay
// unchanged.
const LanguageTable* ChooseLanguageTable(const std::vector<LanguageTable>& tables,
                                         std::uint16_t language) {
  for (const LanguageTable& table : tables) {
    if (table.language == language) return &table;
  }
  for (const LanguageTable& table : tables) {
    if (PrimaryLanguage(table.language) == PrimaryLanguage(language)) return &table;
  }
  return nullptr;
}

bool FindLanguageTable(StringTableResources& resources, std::uint16_t language,
                       std::u16string& name) {
  const std::vector<LanguageTable> tables = resources.ListTables();
  const LanguageTable* chosen = ChooseLanguageTable(tables, language);
  if (chosen == nullptr) return false;
  // The name is copied out because `chosen` points into the local list, which is gone after the
  // return. When no table fits, `name` keeps its old content.
  name = chosen->name;
  return true;
}

// English is read first as the base and the chosen translation goes over it, so a text missing
// from the translation appears in English. Reversing the two reads would let English overwrite the
// translation.
void LoadStringTables(StringTableResources& resources, std::uint16_t uiLanguage,
                      StringTable& table) {
  constexpr std::uint16_t kEnglish = 0x09;
  // The loaded table is a temporary that lives until the end of this statement, long enough for
  // the view into it; the texts are copied into `table` meanwhile.
  ReadStringTable(resources.LoadTable(kEnglishTableName).View(), table);
  // Compares primary languages, so British English (0x0809) stops here as well as US English
  // (0x0409).
  if (PrimaryLanguage(uiLanguage) == kEnglish) return;
  std::u16string name;
  // Without a table for the language, the English texts already in place remain.
  if (!FindLanguageTable(resources, uiLanguage, name)) return;
  ReadStringTable(resources.LoadTable(name).View(), table);
}

}  // namespace velmora
