// The version strings read from a module file's own bytes against those the version calls
// give for the same file: over every DLL and program image in the prefix's system folder, and
// over files with version resources in several languages, for the prefix's languages (the
// German run sets a German user locale) and a few thread locales.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "core/version_language_cases.h"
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
    ImageVersionResource ours(content.bytes.get(), content.size, CurrentVersionLanguages());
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

std::wstring WriteTempImage(const version_fixture::Bytes& image, const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder, length) + name;
  const UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  EXPECT_TRUE(
      file &&
      WriteFile(file.Get(), image.data(), static_cast<DWORD>(image.size()), &written, nullptr) &&
      written == image.size());
  return path;
}

std::u16string Joined(const VersionStrings& s) {
  return s.company + u"|" + s.desc + u"|" + s.product + u"|" + s.copy + u"|" + s.version;
}

bool operator==(const VersionLanguages& a, const VersionLanguages& b) {
  return a.thread == b.thread && a.userInterface == b.userInterface && a.user == b.user &&
         a.system == b.system;
}

TEST(ImageVersionResource, ChoosesTheResourceTheVersionCallsChoose) {
  const LCID original = GetThreadLocale();
  std::size_t measured = 0;
  // The prefix's own languages, then a French thread (France, then Belgium) in them.
  for (const LCID thread : {original, LCID{0x040c}, LCID{0x080c}}) {
    ASSERT_TRUE(SetThreadLocale(thread));
    const VersionLanguages languages = CurrentVersionLanguages();
    for (const auto& c : version_fixture::VersionLanguageCases()) {
      const version_fixture::Bytes image = version_fixture::ImageInLanguages(c.resources);
      const std::wstring path = WriteTempImage(image, L"velmora-languages.dll");
      ImageVersionResource ours(image.data(), image.size(), languages);
      // An image the loader maps, as module files are: the calls read it the way they read
      // those.
      const HMODULE mapped = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
      ASSERT_NE(mapped, nullptr) << c.name;
      FreeLibrary(mapped);
      FileVersionResource platform(ToUtf16(path));
      const VersionStrings theirs = ReadVersionStrings(platform);
      ASSERT_FALSE(theirs.company.empty()) << c.name;
      EXPECT_EQ(Joined(ReadVersionStrings(ours)), Joined(theirs))
          << c.name << ", thread locale " << std::hex << thread;
      // Where the table's languages are these, its choice is the platform's.
      if (c.languages == languages) {
        ++measured;
        EXPECT_EQ(theirs.company, u"Company " + version_fixture::LanguageTag(c.chosen)) << c.name;
      }
    }
  }
  SetThreadLocale(original);
  EXPECT_GT(measured, 0u) << "no case of the table has this prefix's languages";
}

// A value declared with length 0 but with text stored: the calls give the text, so do we.
TEST(ImageVersionResource, ValueDeclaredEmptyLikeTheVersionCalls) {
  using version_fixture::Block;
  version_fixture::Bytes text;
  for (const char16_t unit : std::u16string_view(u"Declared empty")) {
    version_fixture::Put16(text, unit);
  }
  version_fixture::Put16(text, 0);
  const version_fixture::Bytes info = Block(
      u"VS_VERSION_INFO", {}, 0, 0,
      {Block(u"StringFileInfo", {}, 0, 1,
             {Block(u"040904b0", {}, 0, 1,
                    {Block(u"CompanyName", text, 0, 1),
                     version_fixture::String(u"ProductName", u"Declared as it is")})}),
       Block(u"VarFileInfo", {}, 0, 1, {Block(u"Translation", {0x09, 0x04, 0xb0, 0x04}, 4, 0)})});
  const version_fixture::Bytes image = version_fixture::LoadableImageWith({{0, info}});
  FileVersionResource platform(ToUtf16(WriteTempImage(image, L"velmora-zero-length.dll")));
  ImageVersionResource ours(image.data(), image.size(), CurrentVersionLanguages());
  const VersionStrings theirs = ReadVersionStrings(platform);
  EXPECT_EQ(theirs.company, u"Declared empty");
  EXPECT_EQ(theirs.product, u"Declared as it is");
  EXPECT_EQ(Joined(ReadVersionStrings(ours)), Joined(theirs));
}

}  // namespace
}  // namespace velmora
