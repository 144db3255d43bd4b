// The 64-bit module lister under Wine: what it lists, and the rules for the file it runs from
// (a private new folder, a name nobody else holds, nothing changed between writing and
// starting, nothing left behind) and for its answer (a deadline, the framing).
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/unique_handle_win32.h"
#include "fingerprint/module_files.h"
#include "fingerprint/module_lister_win32.h"
#include "fingerprint/process_modules_win32.h"
#include "win32/test_prefix_win32.h"

namespace velmora {
namespace {

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  return std::wstring(temp, length);
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::uint8_t> ReadBytes(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

bool WriteBytes(const std::wstring& path, std::span<const std::uint8_t> bytes) {
  const UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file &&
         WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::size_t TempEntriesNamedVelmora() {
  std::size_t count = 0;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((TempFolder() + L"velmora-*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    ++count;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return count;
}

// The 32-bit test host: without arguments it ends at once; with one it opens the event of that
// name and, when it exists, sets it and sleeps for ever. It never writes an answer.
std::vector<std::uint8_t> NotALister() {
  char fixture[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("VELMORA_FINGERPRINT_FIXTURE", fixture, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  const std::string path = std::string(fixture) + "\\velmora_module_host.exe";
  return ReadBytes(std::wstring(path.begin(), path.end()));
}

// What the hooks saw while the lister was placed.
struct Seen {
  std::wstring path;
  DWORD writeError = 0;
  DWORD deleteError = 0;
  DWORD heldWriteError = 0;
  DWORD heldDeleteError = 0;
  DWORD aceCount = 0;
  bool onlyTrustedWriters = false;
};
Seen seen;

// The folder's entries that let someone write: this account, the administrators and the
// system only. (Wine keeps an access list of its own, the system and the user, in place of
// the one given; the program reads it back and accepts either.)
void LookAtFolder(const std::wstring& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return;
  alignas(TOKEN_USER) std::uint8_t user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
  alignas(SID) std::uint8_t admins[SECURITY_MAX_SID_SIZE];
  alignas(SID) std::uint8_t system[SECURITY_MAX_SID_SIZE];
  DWORD userSize = sizeof user;
  DWORD adminsSize = sizeof admins;
  DWORD systemSize = sizeof system;
  UniqueKernelObject token;
  if (dacl != nullptr && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive()) &&
      GetTokenInformation(token.Get(), TokenUser, user, sizeof user, &userSize) &&
      CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &adminsSize) &&
      CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize)) {
    const PSID userSid = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
    seen.aceCount = dacl->AceCount;
    seen.onlyTrustedWriters = dacl->AceCount > 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace) || ace == nullptr) {
        seen.onlyTrustedWriters = false;
        continue;
      }
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      const PSID sid = &allowed->SidStart;
      if (!EqualSid(sid, userSid) && !EqualSid(sid, admins) && !EqualSid(sid, system)) {
        seen.onlyTrustedWriters = false;
      }
    }
  }
  LocalFree(descriptor);
}

void TryToChange(HANDLE) {
  const UniqueFile writer(CreateFileW(seen.path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
  seen.writeError = writer ? ERROR_SUCCESS : GetLastError();
  seen.deleteError = DeleteFileW(seen.path.c_str()) ? ERROR_SUCCESS : GetLastError();
}

// Between the check and the start the file is held open for reading only.
void TryToChangeHeld() {
  const Seen before = seen;
  TryToChange(nullptr);
  seen.heldWriteError = seen.writeError;
  seen.heldDeleteError = seen.deleteError;
  seen.writeError = before.writeError;
  seen.deleteError = before.deleteError;
}

void PlantLister(const std::wstring& folder) {
  WriteBytes(folder + L"\\lister.exe", EmbeddedModuleLister());
}

void AppendAByte(HANDLE file) {
  LARGE_INTEGER end = {};
  SetFilePointerEx(file, end, nullptr, FILE_END);
  const std::uint8_t extra = 0;
  DWORD written = 0;
  WriteFile(file, &extra, 1, &written, nullptr);
}

class ModuleLister : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(EmbeddedModuleLister().empty()) << "the test program carries no lister";
    seen = Seen();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    hooks.folder = TempFolder() + L"velmora-test-" + std::wstring(name.begin(), name.end());
    hooks.fileName = L"lister.exe";
    seen.path = hooks.folder + L"\\lister.exe";
  }
  void TearDown() override {
    DeleteFileW(seen.path.c_str());
    RemoveDirectoryW(hooks.folder.c_str());
  }
  ListerTestHooks hooks;
};

TEST_F(ModuleLister, ListsTheGivenProcessesFromAPrivateFolderAndLeavesNothing) {
  if (CurrentTestPrefix() != TestPrefix::k64Bit) GTEST_SKIP() << "no 64-bit programs here";
  hooks.afterFolderCreated = LookAtFolder;
  hooks.afterWrite = TryToChange;
  hooks.beforeStart = TryToChangeHeld;
  // This process (32-bit, so the lister may see little of it) and one that does not exist.
  const std::uint32_t ids[] = {GetCurrentProcessId(), 0xFFFFFFF0u};
  const ListerResult result = RunModuleLister(EmbeddedModuleLister(), ids, &hooks);
  ASSERT_EQ(result.outcome, ListerOutcome::kListed);
  ASSERT_EQ(result.lists.size(), 2u);
  EXPECT_EQ(result.lists[0].processId, ids[0]);
  EXPECT_EQ(result.lists[1].processId, ids[1]);
  EXPECT_TRUE(result.lists[1].paths.empty());
  // Only this account and the administrators (and the system) may write into the folder.
  EXPECT_GT(seen.aceCount, 0u);
  EXPECT_TRUE(seen.onlyTrustedWriters);
  // Nobody else may write or delete it, neither while it is written nor, once checked, until
  // it has started (and the start works while it is held so).
  EXPECT_EQ(seen.writeError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(seen.deleteError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(seen.heldWriteError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(seen.heldDeleteError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(Exists(seen.path));
  EXPECT_FALSE(Exists(hooks.folder));
}

TEST_F(ModuleLister, RandomNamesLeaveNothingInTheTemporaryFolder) {
  if (CurrentTestPrefix() != TestPrefix::k64Bit) GTEST_SKIP() << "no 64-bit programs here";
  const std::size_t before = TempEntriesNamedVelmora();
  const std::uint32_t ids[] = {GetCurrentProcessId()};
  EXPECT_EQ(RunModuleLister(EmbeddedModuleLister(), ids).outcome, ListerOutcome::kListed);
  EXPECT_EQ(TempEntriesNamedVelmora(), before);
  // Started ahead and never asked: ended and removed all the same.
  {
    StartedModuleLister unused(EmbeddedModuleLister());
    EXPECT_EQ(unused.StartOutcome(), ListerOutcome::kListed);
    EXPECT_EQ(TempEntriesNamedVelmora(), before + 1);
  }
  EXPECT_EQ(TempEntriesNamedVelmora(), before);
}

TEST_F(ModuleLister, PlantedFolderIsNotUsed) {
  ASSERT_TRUE(CreateDirectoryW(hooks.folder.c_str(), nullptr));
  PlantLister(hooks.folder);
  const std::uint32_t ids[] = {GetCurrentProcessId()};
  EXPECT_EQ(RunModuleLister(EmbeddedModuleLister(), ids, &hooks).outcome, ListerOutcome::kNoFolder);
  // Not ours, so not removed either.
  EXPECT_TRUE(Exists(seen.path));
}

TEST_F(ModuleLister, PlantedFileIsNotUsed) {
  // A working lister at the name: had it been run, the answer would have been read.
  hooks.afterFolderCreated = PlantLister;
  const std::uint32_t ids[] = {GetCurrentProcessId()};
  EXPECT_EQ(RunModuleLister(EmbeddedModuleLister(), ids, &hooks).outcome, ListerOutcome::kNoFile);
}

TEST_F(ModuleLister, ChangedListerIsNotRun) {
  // The lister still runs with a byte more at its end; the check alone keeps it from running.
  hooks.afterWrite = AppendAByte;
  const std::uint32_t ids[] = {GetCurrentProcessId()};
  EXPECT_EQ(RunModuleLister(EmbeddedModuleLister(), ids, &hooks).outcome, ListerOutcome::kChanged);
  EXPECT_FALSE(Exists(seen.path));
  EXPECT_FALSE(Exists(hooks.folder));
}

TEST_F(ModuleLister, ProgramThatAnswersBadlyOrNotAtAllIsGivenUp) {
  const std::vector<std::uint8_t> image = NotALister();
  ASSERT_FALSE(image.empty());
  const std::uint32_t ids[] = {GetCurrentProcessId()};
  EXPECT_EQ(RunModuleLister(image, ids, &hooks).outcome, ListerOutcome::kMalformed);
  EXPECT_FALSE(Exists(hooks.folder));

  // This one sleeps for ever: ended at the deadline, and its file removed.
  const UniqueKernelObject event(CreateEventW(nullptr, TRUE, FALSE, L"velmora-lister-hang"));
  hooks.arguments = L"velmora-lister-hang";
  hooks.deadlineMs = 1500;
  EXPECT_EQ(RunModuleLister(image, ids, &hooks).outcome, ListerOutcome::kTimedOut);
  EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0) << "the program did not run";
  EXPECT_FALSE(Exists(seen.path));
  EXPECT_FALSE(Exists(hooks.folder));
}

TEST(ModuleListerOn32BitWindows, IsNeitherStartedNorAskedFor) {
  if (CurrentTestPrefix() != TestPrefix::k32Bit) GTEST_SKIP() << "64-bit Windows";
  const std::size_t before = TempEntriesNamedVelmora();
  SystemProcessModuleSource processes;
  processes.StartModuleLister();
  EXPECT_EQ(TempEntriesNamedVelmora(), before);
  ModuleScan scan;
  CollectModuleFiles(scan, processes);
  EXPECT_FALSE(processes.ListerReport()) << "the module phase ran the lister";
  EXPECT_TRUE(scan.moduleReadPaths.empty());
  EXPECT_EQ(TempEntriesNamedVelmora(), before);
}

}  // namespace
}  // namespace velmora
