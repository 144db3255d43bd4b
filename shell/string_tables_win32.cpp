// Enumerating and loading the STRING_DATA resources.
#include "shell/string_tables_win32.h"

#include <string>

#include "base/resource_text_win32.h"
#include "base/wide_text_win32.h"
#include "shell/interface_language_win32.h"

namespace velmora {

namespace {

constexpr wchar_t kStringTableType[] = L"STRING_DATA";

// Constructed on first use. The callers of SharedStringTable get it as const, and LoadStringTables
// is what writes to it.
StringTable& MutableStringTable() {
  static StringTable table;
  return table;
}

BOOL CALLBACK KeepName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto& tables = *reinterpret_cast<std::vector<LanguageTable>*>(param);
  // FALSE ends the enumeration, and the names gathered so far stay in the list.
  if (tables.size() == kMaxStringTables) return FALSE;
  LanguageTable table;
  // A numbered resource passes its number in the pointer itself, so it must not be read as a
  // string. Number 101 becomes "#101", a form the resource functions accept as a name later.
  if (IS_INTRESOURCE(name)) {
    const std::wstring number = L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
    table.name = ToUtf16(number);
  } else {
    const std::wstring_view text(name);
    // TRUE skips this name alone and lets the enumeration go on.
    if (text.size() > kConfigTextUnits - 1) return TRUE;
    table.name = ToUtf16(text);
  }
  tables.push_back(std::move(table));
  return TRUE;
}

BOOL CALLBACK KeepLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  *reinterpret_cast<std::uint16_t*>(param) = language;  // the last one reported stays
  return TRUE;
}

}  // namespace

std::vector<LanguageTable> ModuleStringTables::ListTables() {
  std::vector<LanguageTable> tables;
  EnumResourceNamesW(module_, kStringTableType, KeepName, reinterpret_cast<LONG_PTR>(&tables));
  // The languages are read in a second pass, once the vector has stopped growing: KeepLanguage
  // writes through a pointer into an element, which a push_back could move. A table for which no
  // language is reported keeps 0.
  for (LanguageTable& table : tables) {
    const std::wstring name = ToWide(table.name);
    EnumResourceLanguagesW(module_, kStringTableType, name.c_str(), KeepLanguage,
                           reinterpret_cast<LONG_PTR>(&table.language));
  }
  return tables;
}

Utf16Text ModuleStringTables::LoadTable(std::u16string_view name) {
  const std::wstring wideName = ToWide(name);
  return LoadTextResource(module_, kStringTableType, wideName.c_str());
}

const StringTable& SharedStringTable() { return MutableStringTable(); }

void LoadStringTables(HMODULE module) {
  ModuleStringTables resources(module);
  LoadStringTables(resources, SharedInterfaceLanguage().uiLanguage, MutableStringTable());
}

bool FindLanguageTable(std::uint16_t language, std::u16string& name, HMODULE module) {
  ModuleStringTables resources(module);
  return FindLanguageTable(resources, language, name);
}

}  // namespace velmora
