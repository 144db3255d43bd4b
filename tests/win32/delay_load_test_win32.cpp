// The DLLs that only a scan, a cleaning or the save dialog needs are delay-loaded: the
// program's import table does not name them (every DLL there is loaded before the entry
// runs, and each costs start-up time), and the first call of one of their functions loads
// the DLL, the system folder's copy, and calls it.
#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <commdlg.h>
#include <shlwapi.h>
#include <wincrypt.h>
#include <wintrust.h>
// After wintrust.h, which it needs.
#include <mscat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "program_window_win32.h"

namespace velmora {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return text;
}

// The DLL names of a PE file's import directory, read from the file, lower case; empty when
// the file cannot be read or is no 32-bit image.
std::vector<std::string> ImportedDlls(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  const auto read = [&](std::size_t offset, void* target, std::size_t size) {
    if (offset > file.size() || file.size() - offset < size) return false;
    std::memcpy(target, file.data() + offset, size);
    return true;
  };
  IMAGE_DOS_HEADER dos;
  IMAGE_NT_HEADERS32 nt;
  if (!read(0, &dos, sizeof dos) || !read(dos.e_lfanew, &nt, sizeof nt) ||
      nt.Signature != IMAGE_NT_SIGNATURE ||
      nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
    return names;
  }
  std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
  const std::size_t sectionTable = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                                   nt.FileHeader.SizeOfOptionalHeader;
  if (!read(sectionTable, sections.data(), sections.size() * sizeof(IMAGE_SECTION_HEADER)))
    return names;
  const auto offsetOf = [&](std::uint32_t rva) -> std::size_t {
    for (const IMAGE_SECTION_HEADER& s : sections) {
      if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.SizeOfRawData)
        return s.PointerToRawData + (rva - s.VirtualAddress);
    }
    return file.size();  // reads nothing
  };
  const IMAGE_DATA_DIRECTORY imports =
      nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (std::uint32_t at = imports.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    IMAGE_IMPORT_DESCRIPTOR descriptor;
    if (!read(offsetOf(at), &descriptor, sizeof descriptor) || descriptor.Name == 0) break;
    const std::size_t name = offsetOf(descriptor.Name);
    if (name >= file.size()) break;
    const char* begin = file.data() + name;
    names.push_back(Lower(std::string(begin, strnlen(begin, file.size() - name))));
  }
  return names;
}

constexpr const char* kDelayLoaded[] = {"wintrust.dll", "crypt32.dll", "comdlg32.dll",
                                        "shlwapi.dll", "bcrypt.dll"};

TEST(DelayLoadedLibraries, AreNotInTheProgramsImportTable) {
  const std::vector<std::string> imports = ImportedDlls(WinePath(VELMORA_TEST_PROGRAM));
  // The window's own DLLs are there, so the table was read.
  for (const char* needed : {"user32.dll", "gdi32.dll", "comctl32.dll", "ws2_32.dll"})
    EXPECT_NE(std::find(imports.begin(), imports.end(), needed), imports.end()) << needed;
  for (const char* delayed : kDelayLoaded)
    EXPECT_EQ(std::find(imports.begin(), imports.end(), delayed), imports.end()) << delayed;
}

std::wstring ModulePath(const wchar_t* name) {
  HMODULE module = GetModuleHandleW(name);
  wchar_t path[MAX_PATH] = {};
  if (module == nullptr || GetModuleFileNameW(module, path, MAX_PATH) == 0) return L"";
  return path;
}

// The system folder of 32-bit DLLs, as a module path names it: the 32-bit system folder, or
// on 64-bit Windows its WOW64 counterpart.
bool InSystemFolder(const std::wstring& path, const wchar_t* dll) {
  wchar_t folders[2][MAX_PATH] = {};
  GetSystemDirectoryW(folders[0], MAX_PATH);
  GetSystemWow64DirectoryW(folders[1], MAX_PATH);  // fails, leaving "", without WOW64
  for (const wchar_t* folder : folders) {
    if (folder[0] != L'\0' &&
        _wcsicmp(path.c_str(), (std::wstring(folder) + L"\\" + dll).c_str()) == 0)
      return true;
  }
  return false;
}

// One call into each delay-loaded DLL, with its result, then the DLL's own path.
TEST(DelayLoadedLibraries, TheFirstCallLoadsTheSystemCopy) {
  struct Case {
    const wchar_t* dll;
    std::function<bool()> call;
  } cases[] = {
      {L"bcrypt.dll",
       [] {
         UCHAR random[16] = {};
         return BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) ==
                0;
       }},
      {L"shlwapi.dll",
       [] {
         return SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Quintaro\\velmora-absent-key") ==
                ERROR_FILE_NOT_FOUND;
       }},
      {L"crypt32.dll",
       [] {
         HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
         return store != nullptr && CertCloseStore(store, 0) != FALSE;
       }},
      {L"wintrust.dll",
       [] {
         HCATADMIN admin = nullptr;
         return CryptCATAdminAcquireContext(&admin, nullptr, 0) != FALSE &&
                CryptCATAdminReleaseContext(admin, 0) != FALSE;
       }},
      {L"comdlg32.dll", [] { return CommDlgExtendedError() == 0; }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.call()) << c.dll;
    const std::wstring path = ModulePath(c.dll);
    EXPECT_TRUE(InSystemFolder(path, c.dll)) << std::string(path.begin(), path.end());
  }
}

}  // namespace
}  // namespace velmora
