// The delay-loaded DLLs (cmake/delay_imports.cmake) are loaded by their full path in the
// system folder. The runtime's helper would otherwise call LoadLibraryA with the bare name,
// which looks beside the executable first: a file of that name in the download folder would
// be loaded instead of the system's.
#include <windows.h>
// After windows.h, which it needs.
#include <delayimp.h>

#include <cstddef>

namespace {

FARPROC WINAPI LoadFromSystemFolder(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr)
    return nullptr;
  wchar_t path[MAX_PATH];
  const UINT folderUnits = GetSystemDirectoryW(path, MAX_PATH);
  if (folderUnits == 0 || folderUnits >= MAX_PATH) return nullptr;
  std::size_t at = folderUnits;
  path[at++] = L'\\';
  // The names are the import table's: plain ASCII, so each byte is one unit.
  for (const char* name = info->szDll; *name != '\0'; ++name) {
    if (at == MAX_PATH - 1) return nullptr;
    path[at++] = static_cast<wchar_t>(static_cast<unsigned char>(*name));
  }
  path[at] = L'\0';
  // Null lets the helper try the bare name, and fail the call if that does not load either.
  HMODULE module = LoadLibraryW(path);
  return reinterpret_cast<FARPROC>(reinterpret_cast<INT_PTR>(module));
}

}  // namespace

// Read by the runtime's delay-load helper before every DLL it loads (declared, with C
// linkage, by delayimp.h).
PfnDliHook __pfnDliNotifyHook2 = LoadFromSystemFolder;
