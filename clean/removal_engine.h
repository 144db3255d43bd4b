// Removing one detected object: a file, a registry value, or a registry key with everything
// below it. A file's attributes are made normal before it is deleted; when a deletion is
// refused, the engine makes the object deletable (full control for the local system account
// and the administrators) and, where the refusal was for access, tries again. On 64-bit
// Windows it addresses both registry views.
//
// Before anything is deleted, the object is saved through `Quarantine` (clean/quarantine.h);
// a location that cannot be saved is left as it is. A registry location is removed in the
// view it was found in, and only there.
//
// The order of the steps and the splitting of a location text are decided here; the calls
// themselves go through RemovalPlatform, which is the registry, file and security API on
// Windows and a recording fake in the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/registry_root.h"
#include "clean/quarantine.h"
#include "detection/detection_list.h"
#include "detection/removal_outcome.h"

namespace velmora {

// An open registry key of the platform; 0 is none.
using PlatformKey = std::uintptr_t;

// Win32 status values the engine tells apart.
inline constexpr std::uint32_t kStatusSuccess = 0;
inline constexpr std::uint32_t kStatusFileNotFound = 2;
inline constexpr std::uint32_t kStatusPathNotFound = 3;

class RemovalPlatform {
 public:
  virtual ~RemovalPlatform() = default;

  // Files.
  // True when the file is a part of Windows or the running scanner, which no answer of the
  // lookup service may make us delete.
  virtual bool IsProtectedFile(std::u16string_view path) = 0;
  virtual bool SetNormalAttributes(std::u16string_view path) = 0;
  virtual void GrantFileFullControl(std::u16string_view path, std::u16string_view account) = 0;
  virtual std::uint32_t RemoveFile(std::u16string_view path) = 0;
  virtual bool RemoveFileAtRestart(std::u16string_view path) = 0;

  // Registry. `objectName` is the security-object form ("MACHINE\Software\X\").
  virtual void GrantKeyFullControl(std::u16string_view objectName) = 0;
  // KEY_SET_VALUE in the view; 0 when the key cannot be opened.
  virtual PlatformKey OpenKeyForValues(RegistryRoot root, std::u16string_view path,
                                       RegistryView view) = 0;
  virtual std::uint32_t DeleteValue(PlatformKey key, std::u16string_view name) = 0;
  // KEY_ALL_ACCESS in the view; 0 when the key cannot be opened.
  virtual PlatformKey OpenKeyForTree(RegistryRoot root, std::u16string_view path,
                                     RegistryView view) = 0;
  // The name of the subkey at `index`, or nothing when the enumeration ends or fails (also
  // for key 0).
  virtual std::optional<std::u16string> EnumerateSubkey(PlatformKey key, std::uint32_t index) = 0;
  virtual void CloseKey(PlatformKey key) = 0;
  // RegDeleteKeyExW in the view: the key alone, which must have no subkeys.
  virtual std::uint32_t DeleteKeyInView(RegistryRoot root, std::u16string_view path,
                                        RegistryView view) = 0;
  // SHDeleteKeyW: the key and all its subkeys, in the one view of 32-bit Windows.
  virtual std::uint32_t DeleteKeyTree(RegistryRoot root, std::u16string_view path) = 0;
};

struct RegistryLocation {
  RegistryRoot root;
  std::u16string_view objectPrefix;  // empty: no access-list step (HKEY_CURRENT_CONFIG)
  std::u16string subkeyPath;         // always ends with a backslash
  std::u16string valueName;          // values only
};

// Splits "ROOT\path" (a key, which gets one backslash appended whatever it ends with) or
// "ROOT\path\name" (a value). Nothing when the root name is not one of the five long names,
// compared exactly, or the text has no backslash (or, for a value, no name part).
std::optional<RegistryLocation> SplitRegistryLocation(std::u16string_view text, LocationKind kind);

// Depth-first, children before their parent; a child that resists is passed over, so its
// siblings still go and it stays with its parent. Returns the status of the last deletion
// of the key itself (0: gone).
std::uint32_t DeleteRegistryTree(RemovalPlatform& platform, RegistryRoot root,
                                 std::u16string_view path, RegistryView view);

struct RemovalRequest {
  std::u16string_view text;
  std::uint32_t kind = 0;  // a LocationKind; anything else does nothing
  // The view a registry location was found in: it is removed there and nowhere else. None:
  // the 32-bit view when the key is there, else the 64-bit one.
  FoundInView view = FoundInView::kNone;
  std::u16string_view detection;  // for the quarantine's listing
  // Files: whether the path is protected, when the caller asked already (the answer costs a
  // walk of the path).
  std::optional<bool> knownProtected;
};

struct RemovalResult {
  RemovalOutcome outcome = RemovalOutcome::kLeft;
  std::u16string quarantineItem;  // the saved copy, when one was made
  std::u16string reason;          // why a location was left, when the engine knows
};

// Removes one location. `quarantine` saves it first (null: no copy is made, for the tests of
// the deletion alone and the benchmark's yardstick). `useViewDeletion`: the process runs
// under WOW64 and can delete keys per view; otherwise a key goes with SHDeleteKeyW. Kinds
// other than file, value and key do nothing and count as left.
RemovalResult RemoveLocation(RemovalPlatform& platform, Quarantine* quarantine,
                             bool useViewDeletion, const RemovalRequest& request);

// What RemoveLocation would ask the quarantine to save for `request`, without changing
// anything: nothing for a protected file, an unknown kind or a text that names no location.
std::optional<QuarantineTarget> QuarantineTargetFor(RemovalPlatform& platform,
                                                    const RemovalRequest& request);

// The same without a copy and without a known view.
RemovalOutcome RemoveLocation(RemovalPlatform& platform, bool useViewDeletion,
                              std::u16string_view text, std::uint32_t kind);

}  // namespace velmora
