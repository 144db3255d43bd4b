// Writing the scan log for real: the file appears whole under its name or not at all.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "log/scan_log.h"
#include "log/scan_log_win32.h"

namespace velmora {
namespace {

// A fresh folder of the test's own in the prefix's temporary folder.
std::wstring MakeFolder(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + name;
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"\\";
}

std::vector<std::uint8_t> ReadAll(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  std::uint8_t buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    bytes.insert(bytes.end(), buffer, buffer + read);
  }
  CloseHandle(file);
  return bytes;
}

// Every name in the folder, so a test sees any temporary file left behind.
std::vector<std::wstring> Names(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

TEST(ScanLogFile, WritesTheBytesAndReplacesAnOlderLog) {
  const std::wstring folder = MakeFolder(L"velmora_log_write");
  const std::wstring path = folder + L"scan_120227-090507.log";
  ASSERT_TRUE(WriteScanLogFile(path, u"first\r\n"));
  const std::u16string text = u"Quintaro Velmora - Version 1.0.0.0\r\nc:\\caf\u00e9.dll\r\n";
  ASSERT_TRUE(WriteScanLogFile(path, text));
  EXPECT_EQ(ReadAll(path), ScanLogBytes(text));
  EXPECT_EQ(Names(folder), std::vector<std::wstring>{L"scan_120227-090507.log"});
}

TEST(ScanLogFile, AFailedWriteLeavesNothingAndKeepsTheOldFile) {
  const std::wstring folder = MakeFolder(L"velmora_log_fail");
  // A folder that does not exist.
  EXPECT_FALSE(WriteScanLogFile(folder + L"missing\\scan.log", u"log\r\n"));
  // A read-only log that may not be replaced.
  const std::wstring path = folder + L"kept.log";
  ASSERT_TRUE(WriteScanLogFile(path, u"old\r\n"));
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WriteScanLogFile(path, u"new\r\n"));
  EXPECT_EQ(ReadAll(path), ScanLogBytes(u"old\r\n"));
  // A name that is a folder.
  CreateDirectoryW((folder + L"dir.log").c_str(), nullptr);
  EXPECT_FALSE(WriteScanLogFile(folder + L"dir.log", u"log\r\n"));
  std::vector<std::wstring> names = Names(folder);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"dir.log", L"kept.log"}));
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace velmora
