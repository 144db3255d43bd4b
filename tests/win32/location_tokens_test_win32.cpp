// The location token table built from this prefix's real registry keys and environment.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "traces/location_tokens.h"
#include "traces/location_tokens_win32.h"

namespace velmora {
namespace {

const wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Takes the size in bytes from the caller, so that data of any type, or text without a terminator,
// can be stored exactly as given.
void SetValue(const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
  UniqueRegistryKey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            key.Receive(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), bytes),
            ERROR_SUCCESS);
}

// The size includes the terminator: 259 characters are stored as 260 units, or 520 bytes.
void SetText(const wchar_t* name, DWORD type, const std::wstring& text) {
  SetValue(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Gives the value as wide text, to compare with the Windows calls' results, and nullopt when the
// token does not resolve.
std::optional<std::wstring> Resolve(const LocationTokenTable& table, std::u16string_view token) {
  const auto value = ResolveLocationToken(table, token);
  if (!value) return std::nullopt;
  return ToWide(*value);
}

TEST(RegistryLocationTokens, ReadsThePrefixKeysAndEnvironment) {
  // The token is the value's name in lower case without its spaces, here even the double one:
  // mytestfolder.
  SetText(L"My Test  Folder", REG_SZ, L"C:\\test folder");
  // Expected back with %SystemRoot% still in it, as the table keeps such text unexpanded.
  SetText(L"Expandable Test", REG_EXPAND_SZ, L"%SystemRoot%\\expand");
  SetText(L"Too Long Test", REG_SZ, std::wstring(300, L'x'));
  // The longest text that fits: 259 characters and the terminator fill the 260 the reader offers,
  // while the 300 above do not fit and give no token.
  SetText(L"Exactly Fits Test", REG_SZ, std::wstring(259, L'f'));
  const DWORD number = 7;
  SetValue(L"Number Test", REG_DWORD, &number, sizeof number);
  // Data without a terminator, filling the whole 260 characters the reader offers.
  const std::wstring unterminated(260, L'u');
  // Goes through SetValue because SetText would add the terminator whose absence is tested here.
  SetValue(L"Unterminated Test", REG_SZ, unterminated.data(), 260 * sizeof(wchar_t));

  RegistryLocationTokenSource source;
  LocationTokenTable table;
  // The values above have to be in the registry before this, since the table is built from what
  // the source finds there.
  BuildLocationTokenTable(source, table);

  EXPECT_EQ(Resolve(table, u"mytestfolder"), L"C:\\test folder");
  EXPECT_EQ(Resolve(table, u"expandabletest"), L"%SystemRoot%\\expand");
  EXPECT_EQ(Resolve(table, u"exactlyfitstest"), std::wstring(259, L'f'));
  EXPECT_EQ(Resolve(table, u"toolongtest"), std::nullopt);
  EXPECT_EQ(Resolve(table, u"numbertest"), std::nullopt);
  EXPECT_EQ(Resolve(table, u"unterminatedtest"), std::nullopt);

  // The well-known folders, as a 32-bit process sees them on 64-bit Windows.
  wchar_t expected[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableW(L"ProgramFiles", expected, MAX_PATH), 0u);
  EXPECT_EQ(Resolve(table, u"programfilesdir"), expected);
  ASSERT_GT(GetWindowsDirectoryW(expected, MAX_PATH), 0u);
  EXPECT_EQ(Resolve(table, u"systemroot"), expected);
  // These folders depend on the user's profile, so only their presence is checked.
  EXPECT_TRUE(Resolve(table, u"appdata").has_value());
  EXPECT_TRUE(Resolve(table, u"localappdata").has_value());
  EXPECT_TRUE(Resolve(table, u"desktop").has_value());

  const DWORD tempLength = GetTempPathW(MAX_PATH, expected);
  ASSERT_GT(tempLength, 1u);
  EXPECT_EQ(Resolve(table, u"temp"), std::wstring(expected, tempLength - 1));
  ASSERT_GT(GetEnvironmentVariableW(L"USERPROFILE", expected, MAX_PATH), 0u);
  EXPECT_EQ(Resolve(table, u"userprofile"), expected);
}

// Takes a trace path the whole way: the token before the plus sign is replaced by its folder, the
// rest is appended, and the result must name a file that really opens. kernel32.dll serves because
// each Windows system folder has it.
TEST(RegistryLocationTokens, AResolvedTracePathOpens) {
  RegistryLocationTokenSource source;
  LocationTokenTable table;
  BuildLocationTokenTable(source, table);
  TracePath path;
  ASSERT_EQ(ResolveTracePath(table, u"systemroot+\\system32\\kernel32.dll", path),
            TracePathKind::kResolved);
  UniqueFile file(CreateFileW(AsWide(path.text.data()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(file.Valid());
}

}  // namespace
}  // namespace velmora
