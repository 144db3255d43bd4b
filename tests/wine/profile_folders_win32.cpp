// Prints every folder this prefix's shell knows, one "<name>\t<path>" line each, for
// profile_folders_test.sh to resolve on the Unix side: the folders of the CSIDL list, every
// registered known folder, the Shell Folders values, and the environment's folder variables. The
// folders a test is most likely to write to are printed under fixed names, so the script can insist
// on them.
//
//   velmora_profile_folders.exe
#include <windows.h>
// clang-format off: the known folder interfaces need the shell headers after windows.h.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on

#include <cwchar>
#include <string>

namespace {

struct NamedFolder {
  const wchar_t* name;
  const KNOWNFOLDERID* id;
};

// The user's folders, and the shared ones beside them.
const NamedFolder kNamedFolders[] = {
    {L"Desktop", &FOLDERID_Desktop},
    {L"Documents", &FOLDERID_Documents},
    {L"Downloads", &FOLDERID_Downloads},
    {L"Music", &FOLDERID_Music},
    {L"Pictures", &FOLDERID_Pictures},
    {L"Videos", &FOLDERID_Videos},
    {L"Templates", &FOLDERID_Templates},
    {L"Favorites", &FOLDERID_Favorites},
    {L"RoamingAppData", &FOLDERID_RoamingAppData},
    {L"LocalAppData", &FOLDERID_LocalAppData},
    {L"LocalAppDataLow", &FOLDERID_LocalAppDataLow},
    {L"Profile", &FOLDERID_Profile},
    {L"Contacts", &FOLDERID_Contacts},
    {L"Links", &FOLDERID_Links},
    {L"SavedGames", &FOLDERID_SavedGames},
    {L"Searches", &FOLDERID_SavedSearches},
    {L"Recent", &FOLDERID_Recent},
    {L"SendTo", &FOLDERID_SendTo},
    {L"StartMenu", &FOLDERID_StartMenu},
    {L"Startup", &FOLDERID_Startup},
    {L"PublicDesktop", &FOLDERID_PublicDesktop},
    {L"PublicDocuments", &FOLDERID_PublicDocuments},
    {L"ProgramData", &FOLDERID_ProgramData},
};

const wchar_t* const kFolderVariables[] = {
    L"USERPROFILE", L"APPDATA",     L"LOCALAPPDATA",    L"TEMP",         L"TMP",
    L"PUBLIC",      L"ProgramData", L"ALLUSERSPROFILE", L"ProgramFiles", L"windir",
};

void PrintKnownFolder(const wchar_t* name, REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path[0] != 0) {
    std::wprintf(L"%ls\t%ls\n", name, path);
  }
  CoTaskMemFree(path);
}

// Every registered known folder; the virtual ones (Network, the alternate Startup) have no
// path, or an empty one.
void PrintRegisteredKnownFolders() {
  IKnownFolderManager* manager = nullptr;
  if (FAILED(CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IKnownFolderManager, reinterpret_cast<void**>(&manager)))) {
    std::wprintf(L"error\tno known folder manager\n");
    return;
  }
  KNOWNFOLDERID* ids = nullptr;
  UINT count = 0;
  if (SUCCEEDED(manager->GetFolderIds(&ids, &count))) {
    for (UINT i = 0; i < count; ++i) {
      wchar_t name[64];
      if (StringFromGUID2(ids[i], name, 64) > 0) PrintKnownFolder(name, ids[i]);
    }
    CoTaskMemFree(ids);
  }
  manager->Release();
}

// The Shell Folders and User Shell Folders values, of the user and of the machine (the
// location tokens of the traces come from there), expanded.
void PrintShellFolderValues() {
  const struct {
    HKEY root;
    const wchar_t* rootName;
    const wchar_t* key;
  } kKeys[] = {
      {HKEY_CURRENT_USER, L"HKCU", L"Shell Folders"},
      {HKEY_CURRENT_USER, L"HKCU", L"User Shell Folders"},
      {HKEY_LOCAL_MACHINE, L"HKLM", L"Shell Folders"},
      {HKEY_LOCAL_MACHINE, L"HKLM", L"User Shell Folders"},
  };
  for (const auto& k : kKeys) {
    const std::wstring path =
        std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\") + k.key;
    HKEY key = nullptr;
    if (RegOpenKeyExW(k.root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    for (DWORD i = 0;; ++i) {
      wchar_t name[256];
      DWORD nameUnits = 256;
      wchar_t data[MAX_PATH];
      DWORD dataBytes = sizeof data - sizeof(wchar_t);
      DWORD type = 0;
      const LONG result = RegEnumValueW(key, i, name, &nameUnits, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data), &dataBytes);
      if (result == ERROR_NO_MORE_ITEMS) break;
      if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
      data[dataBytes / sizeof(wchar_t)] = 0;
      wchar_t expanded[MAX_PATH];
      const DWORD units = ExpandEnvironmentStringsW(data, expanded, MAX_PATH);
      if (units > 1 && units <= MAX_PATH) {
        std::wprintf(L"%ls %ls %ls\t%ls\n", k.rootName, k.key, name, expanded);
      }
    }
    RegCloseKey(key);
  }
}

}  // namespace

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  for (const NamedFolder& folder : kNamedFolders) PrintKnownFolder(folder.name, *folder.id);
  PrintRegisteredKnownFolders();
  for (int csidl = 0; csidl < 0x80; ++csidl) {
    wchar_t path[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                   SHGFP_TYPE_CURRENT, path)) &&
        path[0] != 0) {
      std::wprintf(L"csidl 0x%02x\t%ls\n", csidl, path);
    }
  }
  PrintShellFolderValues();
  for (const wchar_t* variable : kFolderVariables) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(variable, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) std::wprintf(L"%%%ls%%\t%ls\n", variable, path);
  }
  CoUninitialize();
  return 0;
}
