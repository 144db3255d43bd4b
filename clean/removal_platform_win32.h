// The removal engine's calls on Windows: attributes, access lists, delayed deletion, both
// registry views.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "clean/removal_engine.h"

namespace velmora {

class WindowsRemovalPlatform final : public RemovalPlatform {
 public:
  // Resolves, once, whether keys can be deleted per view (WOW64 with RegDeleteKeyExW), the
  // folders of Windows and the scanner's own path.
  WindowsRemovalPlatform();
  ~WindowsRemovalPlatform() override;
  WindowsRemovalPlatform(const WindowsRemovalPlatform&) = delete;
  WindowsRemovalPlatform& operator=(const WindowsRemovalPlatform&) = delete;

  bool UseViewDeletion() const { return useViewDeletion_; }

  bool IsProtectedFile(std::u16string_view path) override;
  bool SetNormalAttributes(std::u16string_view path) override;
  void GrantFileFullControl(std::u16string_view path, std::u16string_view account) override;
  std::uint32_t RemoveFile(std::u16string_view path) override;
  bool RemoveFileAtRestart(std::u16string_view path) override;

  void GrantKeyFullControl(std::u16string_view objectName) override;
  PlatformKey OpenKeyForValues(RegistryRoot root, std::u16string_view path,
                               RegistryView view) override;
  std::uint32_t DeleteValue(PlatformKey key, std::u16string_view name) override;
  PlatformKey OpenKeyForTree(RegistryRoot root, std::u16string_view path,
                             RegistryView view) override;
  std::optional<std::u16string> EnumerateSubkey(PlatformKey key, std::uint32_t index) override;
  void CloseKey(PlatformKey key) override;
  std::uint32_t DeleteKeyInView(RegistryRoot root, std::u16string_view path,
                                RegistryView view) override;
  std::uint32_t DeleteKeyTree(RegistryRoot root, std::u16string_view path) override;

 private:
  using RegDeleteKeyExFunction = long(__stdcall*)(void* key, const wchar_t* subkey,
                                                  unsigned long access, unsigned long reserved);
  using SfcIsFileProtectedFunction = int(__stdcall*)(void* rpcHandle, const wchar_t* path);
  std::wstring CanonicalFilePath(const std::wstring& path);

  bool useViewDeletion_ = false;
  RegDeleteKeyExFunction regDeleteKeyEx_ = nullptr;
  std::vector<std::wstring> protectedFolders_;  // canonical, each ending in a backslash
  std::wstring self_;                           // canonical
  // Absolute folder, as the location named it, to its long form; empty: look the path up whole.
  std::unordered_map<std::wstring, std::wstring> longFolders_;
  void* sfcModule_ = nullptr;
  SfcIsFileProtectedFunction sfcIsFileProtected_ = nullptr;
};

}  // namespace velmora
