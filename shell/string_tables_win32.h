// The STRING_DATA tables of a module, and the process-wide StringTable filled from the
// executable's own tables at start.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "shell/string_table.h"

namespace velmora {

class ModuleStringTables final : public StringTableResources {
 public:
  // `module` (null: the executable) must stay loaded while this object is used.
  explicit ModuleStringTables(HMODULE module) : module_(module) {}
  // EnumResourceNamesW and, for every name, EnumResourceLanguagesW. At most
  // kMaxStringTables names; a numbered resource is named "#<number>", and a name longer than
  // 259 characters is left out (a cut name would name another resource).
  std::vector<LanguageTable> ListTables() override;
  Utf16Text LoadTable(std::u16string_view name) override;

 private:
  HMODULE module_;
};

inline constexpr std::size_t kMaxStringTables = 1024;

// The interface texts; filled by LoadStringTables, constant afterwards, read from any thread.
const StringTable& SharedStringTable();

// Fills SharedStringTable from the tables of `module` (null: the executable) for the
// interface language. Called once at start, after SetUpInterfaceLanguage and before anything
// is shown.
void LoadStringTables(HMODULE module = nullptr);

// The name of the table of `module` (null: the executable) for a language, at most 259
// characters; false, with `name` untouched, when it has none.
bool FindLanguageTable(std::uint16_t language, std::u16string& name, HMODULE module = nullptr);

}  // namespace velmora
