// Which registry trace locations a 32-bit program must also look up in the 64-bit registry
// view on 64-bit Windows: those that are not shared by both views but are redirected for
// 32-bit programs. Two fixed tables of lower-case subkey prefixes per root key and Windows
// version group; no registry calls, no state.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/registry_root.h"

namespace velmora {

// The Windows version class: 0 XP, 1 XP x64 and Server 2003, 2 Server 2008, 3 Vista,
// 4 Windows 7, 5 Server 2008 R2; nothing for any other version.
using OsClass = std::optional<int>;

enum class RegistryLocationList { kShared, kRedirected };

// The lower-case subkey prefixes one of the tests tries, in order, for a root key and version
// class; empty for a root key other than HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
std::span<const std::u16string_view> RegistryLocationEntries(RegistryLocationList list,
                                                             RegistryRoot root, OsClass osClass);

// `subkey` is the trace's subkey without its leading backslash.
bool IsSharedRegistryLocation(RegistryRoot root, std::u16string_view subkey, OsClass osClass);
bool IsRedirectedRegistryLocation(RegistryRoot root, std::u16string_view subkey, OsClass osClass);
bool NeedsWow64View(RegistryRoot root, std::u16string_view subkey, OsClass osClass);

// The class of a Windows version from its major and minor number and whether its product type
// is VER_NT_WORKSTATION.
OsClass ClassifyWindowsVersion(unsigned major, unsigned minor, bool workstation);

}  // namespace velmora
