// The version strings read from a module file's own bytes against those the version calls
// give for the same file, over every DLL and program image in the prefix's system folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/wide_text_win32.h"
#include "fingerprint/file_report_source_win32.h"
#include "fingerprint/image_version_resource.h"
#include "fingerprint/version_resource_win32.h"

namespace velmora {
namespace {

std::vector<std::wstring> SystemModules() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  const std::wstring base(folder, length);
  std::vector<std::wstring> files;
  for (const wchar_t* pattern : {L"\\*.dll", L"\\*.exe"}) {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((base + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        files.push_back(base + L"\\" + data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  return files;
}

TEST(ImageVersionResource, AgreesWithTheVersionCallsOnTheSystemFiles) {
  const std::vector<std::wstring> files = SystemModules();
  ASSERT_GT(files.size(), 300u);
  SystemFileReportSource source;
  FileContent content;
  std::size_t withStrings = 0;
  for (const std::wstring& path : files) {
    // Files that are not PE images (Wine's 16-bit modules) are left to the version calls.
    if (!source.ReadWholeFile(ToUtf16(path), content) ||
        !HasPeHeaders(content.bytes.get(), content.size))
      continue;
    ImageVersionResource ours(content.bytes.get(), content.size);
    FileVersionResource platform(ToUtf16(path));
    const VersionStrings mine = ReadVersionStrings(ours);
    const VersionStrings theirs = ReadVersionStrings(platform);
    const std::string name(path.begin(), path.end());
    EXPECT_EQ(mine.company, theirs.company) << name;
    EXPECT_EQ(mine.desc, theirs.desc) << name;
    EXPECT_EQ(mine.product, theirs.product) << name;
    EXPECT_EQ(mine.copy, theirs.copy) << name;
    EXPECT_EQ(mine.version, theirs.version) << name;
    withStrings += !theirs.desc.empty();
  }
  EXPECT_GT(withStrings, 200u) << "the comparison saw too few version resources";
}

}  // namespace
}  // namespace velmora
