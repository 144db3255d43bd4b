// The command line is read as the ANSI text the entry would get, so that its options are
// compared byte by byte.
#include "shell/interface_language_win32.h"

#include <windows.h>

#include <climits>
#include <cwchar>
#include <string>

namespace velmora {

namespace {

InterfaceLanguage& MutableInterfaceLanguage() {
  static InterfaceLanguage language;
  return language;
}

std::string AnsiText(const wchar_t* text) {
  if (text == nullptr) return {};
  const std::size_t length = std::wcslen(text);
  if (length == 0 || length > INT_MAX) return {};
  const int units = static_cast<int>(length);
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string ansi(static_cast<std::size_t>(bytes), '\0');
  const int written =
      WideCharToMultiByte(CP_ACP, 0, text, units, ansi.data(), bytes, nullptr, nullptr);
  ansi.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return ansi;
}

}  // namespace

const InterfaceLanguage& SharedInterfaceLanguage() { return MutableInterfaceLanguage(); }

void SetUpInterfaceLanguage(const wchar_t* commandLine) {
  MutableInterfaceLanguage() =
      ChooseInterfaceLanguage(GetUserDefaultLangID(), AnsiText(commandLine));
}

}  // namespace velmora
