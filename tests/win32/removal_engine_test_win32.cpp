// The removal engine against the prefix's real files and registry, in both views.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "clean/removal_engine.h"
#include "clean/removal_platform_win32.h"
#include "win32/test_prefix_win32.h"

namespace velmora {
namespace {

// Each test plants a real file or registry key, hands its location text to the removal engine,
// then checks both the returned outcome and what is left on disk or in the registry. The helpers
// create and probe those objects with plain Win32 calls, so the results are judged independently
// of the engine. A table of expectations per prefix covers what differs between 64-bit and 32-bit,
// and the fixture confirms the deletion mode before a test body runs. The kinds are kept as raw
// integers because the engine takes a number, which also lets a test pass unknown ones.
constexpr auto kFile = static_cast<std::uint32_t>(LocationKind::kFile);
constexpr auto kValue = static_cast<std::uint32_t>(LocationKind::kRegistryValue);
constexpr auto kKey = static_cast<std::uint32_t>(LocationKind::kRegistryKey);

std::wstring TempFile(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + name;
}

// A failed assertion here leaves only this helper, not the calling test. The handle must be closed
// before returning, because share mode 0 would block later opens and deletion.
void WriteFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, "x", 1, &written, nullptr);
  CloseHandle(file);
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// HKLM\Software is redirected under WOW64, so each view has a copy of its own there.
constexpr const wchar_t* kTestRoot = L"Software\\VelmoraRemovalTest";

// Missing parent keys are created on the way, and an existing key is simply opened, so leftovers
// from an earlier run still give true.
bool CreateKey(const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  const bool made = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS | view, nullptr, &key, nullptr) == ERROR_SUCCESS;
  if (made) RegCloseKey(key);
  return made;
}

// The key is opened, not created, so it must already exist in the same view or the result is
// false.
bool SetValue(const std::wstring& path, const wchar_t* name, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE | view, &key) != 0) {
    return false;
  }
  const DWORD data = 1;
  const bool set = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                                  sizeof data) == ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}

// Any failure to open counts as absent, not just a missing key.
bool KeyExists(const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != 0) return false;
  RegCloseKey(key);
  return true;
}

bool ValueExists(const std::wstring& path, const wchar_t* name, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != 0) return false;
  // With no type, data or size buffer the query answers only whether the value exists.
  const bool found = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == 0;
  RegCloseKey(key);
  return found;
}

// The text names no view, so the engine has to choose one. For a value, the tests append its name
// as the last component: ...\Values\Bad is the value Bad in the key Values.
std::u16string Location(const std::wstring& path) {
  return u"HKEY_LOCAL_MACHINE\\" + ToUtf16(path);
}

// What differs between the prefixes. Under WOW64 a key goes view by view with RegDeleteKeyExW,
// the 32-bit copy in one run and the 64-bit one in the next, and a value is looked for in the
// 32-bit view only; on 32-bit Windows there is one view, which both view flags name, and
// SHDeleteKeyW takes a key with all its subkeys.
struct RemovalExpectation {
  TestPrefix prefix;
  bool viewDeletion;
  bool keyCopyLeftInTheOtherView;
  RemovalOutcome valueSetInTheSixtyFourBitView;
};
constexpr RemovalExpectation kRemovalExpectations[] = {
    {TestPrefix::k64Bit, true, true, RemovalOutcome::kLeft},
    {TestPrefix::k32Bit, false, false, RemovalOutcome::kRemoved},
};

class RemovalEngine : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no removal is tried in a mode
  // the table does not describe.
  void SetUp() override { ASSERT_EQ(platform_.UseViewDeletion(), expect_.viewDeletion); }
  const RemovalExpectation& expect_ = ForThisPrefix(kRemovalExpectations);
  RemovalOutcome Remove(std::u16string_view text, std::uint32_t kind) {
    return RemoveLocation(platform_, platform_.UseViewDeletion(), text, kind);
  }
  WindowsRemovalPlatform platform_;
};

TEST_F(RemovalEngine, ReadOnlyHiddenFileIsDeleted) {
  const std::wstring path = TempFile(L"velmora_readonly.dll");
  WriteFile(path);
  // Set after the write, since a read-only file cannot be opened for writing. DeleteFileW also
  // refuses such a file, so deletion has to deal with the attribute first.
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(Remove(ToUtf16(path), kFile), RemovalOutcome::kRemoved);
  EXPECT_FALSE(Exists(path));
}

TEST_F(RemovalEngine, FileInUseIsScheduledForRestart) {
  const std::wstring path = TempFile(L"velmora_in_use.dll");
  WriteFile(path);
  // Held open without delete sharing, as a loaded module is.
  UniqueFile held(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  EXPECT_EQ(Remove(ToUtf16(path), kFile), RemovalOutcome::kScheduled);
  EXPECT_TRUE(Exists(path));

  HKEY key = nullptr;
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_READ, &key),
      ERROR_SUCCESS);
  std::vector<wchar_t> data(4096);
  // The size is in bytes both ways: 4096 characters go in as 8192, and a longer value fails the
  // assertion with ERROR_MORE_DATA.
  DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  ASSERT_EQ(RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(data.data()), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The value is a list of strings separated by nulls. Building from pointer and length keeps the
  // entries after the first null, so the search covers the whole list.
  const std::wstring pending(data.data(), size / sizeof(wchar_t));
  EXPECT_NE(pending.find(L"velmora_in_use.dll"), std::wstring::npos);
}

TEST_F(RemovalEngine, SystemFilesAndTheScannerItselfAreNeverTouched) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring lowerSelf = self;
  for (wchar_t& c : lowerSelf) c = static_cast<wchar_t>(towlower(c));
  const std::wstring files[] = {
      std::wstring(system) + L"\\kernel32.dll",
      // The forms the module scan reports: lower case, and a detour through "..".
      L"c:\\windows\\system32\\user32.dll",
      std::wstring(system) + L"\\..\\system32\\gdi32.dll",
      lowerSelf,
  };
  for (const std::wstring& path : files) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    // Checked beforehand so that the same check after the removal shows the file survived.
    ASSERT_TRUE(Exists(path));
    EXPECT_EQ(Remove(ToUtf16(path), kFile), RemovalOutcome::kProtected);
    EXPECT_TRUE(Exists(path));
  }
}

TEST_F(RemovalEngine, KeyInBothViewsLosesOnlyItsThirtyTwoBitCopy) {
  const std::wstring path = std::wstring(kTestRoot) + L"\\Both";
  // Creating Child also creates its parent, so the 32-bit copy has a subkey to be removed with it
  // while the 64-bit copy has none.
  ASSERT_TRUE(CreateKey(path + L"\\Child", KEY_WOW64_32KEY));
  ASSERT_TRUE(CreateKey(path, KEY_WOW64_64KEY));
  EXPECT_EQ(Remove(Location(path), kKey), RemovalOutcome::kRemoved);
  EXPECT_FALSE(KeyExists(path, KEY_WOW64_32KEY));
  EXPECT_EQ(KeyExists(path, KEY_WOW64_64KEY), expect_.keyCopyLeftInTheOtherView);
  // With a single view the first removal already took the key, so there is no second copy to test.
  if (!expect_.keyCopyLeftInTheOtherView) return;
  // The next run finds only the 64-bit copy and removes that.
  EXPECT_EQ(Remove(Location(path), kKey), RemovalOutcome::kRemoved);
  EXPECT_FALSE(KeyExists(path, KEY_WOW64_64KEY));
}

TEST_F(RemovalEngine, ValueOnlyInTheSixtyFourBitViewStaysWhenTheKeyOpensInThirtyTwo) {
  const std::wstring path = std::wstring(kTestRoot) + L"\\Values";
  ASSERT_TRUE(CreateKey(path, KEY_WOW64_32KEY));
  ASSERT_TRUE(CreateKey(path, KEY_WOW64_64KEY));
  ASSERT_TRUE(SetValue(path, L"Bad", KEY_WOW64_64KEY));
  EXPECT_EQ(Remove(Location(path + L"\\Bad"), kValue), expect_.valueSetInTheSixtyFourBitView);
  // The value must survive exactly when the outcome is kLeft: still there on the 64-bit prefix,
  // gone on the 32-bit one.
  EXPECT_EQ(ValueExists(path, L"Bad", KEY_WOW64_64KEY),
            expect_.valueSetInTheSixtyFourBitView == RemovalOutcome::kLeft);

  // On the 64-bit prefix Bad now exists in both views; on the 32-bit one this puts back the value
  // just removed.
  ASSERT_TRUE(SetValue(path, L"Bad", KEY_WOW64_32KEY));
  EXPECT_EQ(Remove(Location(path + L"\\Bad"), kValue), RemovalOutcome::kRemoved);
  EXPECT_FALSE(ValueExists(path, L"Bad", KEY_WOW64_32KEY));
}

TEST_F(RemovalEngine, NestedKeysGoBottomUp) {
  const std::wstring path = std::wstring(kTestRoot) + L"\\Tree";
  // Three calls make five keys below Tree: A, A\B, A\B\C, A\D and E. RegDeleteKeyExW refuses a key
  // that still has subkeys, so C must go before B, and B and D before A.
  for (const wchar_t* child : {L"\\A\\B\\C", L"\\A\\D", L"\\E"}) {
    ASSERT_TRUE(CreateKey(path + child, KEY_WOW64_32KEY));
  }
  EXPECT_EQ(Remove(Location(path), kKey), RemovalOutcome::kRemoved);
  EXPECT_FALSE(KeyExists(path, KEY_WOW64_32KEY));
}

TEST_F(RemovalEngine, UnknownKindsDoNothing) {
  const std::wstring path = TempFile(L"velmora_kind.dll");
  WriteFile(path);
  // The file really exists, so kLeft here comes from the kind and not from a missing target.
  for (const std::uint32_t kind : {0u, 4u}) {
    EXPECT_EQ(Remove(ToUtf16(path), kind), RemovalOutcome::kLeft);
  }
  EXPECT_TRUE(Exists(path));
}

}  // namespace
}  // namespace velmora
