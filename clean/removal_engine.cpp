// The order of the removal steps. Failures of the preparing steps (attributes, access lists)
// are ignored: deletion is tried all the same, and what happened is told by the deletion.
// An access list is widened only after a deletion was refused, and the deletion that was
// refused for access is then tried again: rewriting the access lists of objects that can be
// deleted as they are costs more than deleting them, and changes nothing of the outcome.
#include "clean/removal_engine.h"

#include <array>

namespace velmora {

namespace {

struct RootKeyRow {
  std::u16string_view longName;
  RegistryRoot root;
  std::u16string_view objectPrefix;
};

constexpr std::array<RootKeyRow, 5> kRootKeyTable = {{
    {u"HKEY_CLASSES_ROOT", RegistryRoot::kClassesRoot, u"CLASSES_ROOT\\"},
    {u"HKEY_CURRENT_USER", RegistryRoot::kCurrentUser, u"CURRENT_USER\\"},
    {u"HKEY_LOCAL_MACHINE", RegistryRoot::kLocalMachine, u"MACHINE\\"},
    {u"HKEY_USERS", RegistryRoot::kUsers, u"USERS\\"},
    {u"HKEY_CURRENT_CONFIG", RegistryRoot::kCurrentConfig, u""},
}};

constexpr std::uint32_t kStatusAccessDenied = 5;

constexpr std::u16string_view kSystemAccount = u"SYSTEM";
constexpr std::u16string_view kAdministrators = u"Administrators";

bool IsGone(std::uint32_t status) {
  // A file that is no longer there has been removed, by whoever did it.
  return status == kStatusSuccess || status == kStatusFileNotFound || status == kStatusPathNotFound;
}

RemovalOutcome RemoveFileLocation(RemovalPlatform& platform, std::u16string_view path) {
  if (platform.IsProtectedFile(path)) return RemovalOutcome::kProtected;
  const bool attributesReset = platform.SetNormalAttributes(path);
  std::uint32_t status = platform.RemoveFile(path);
  if (IsGone(status)) return RemovalOutcome::kRemoved;
  // Refused: full control for the system account (which also runs the deletion at the next
  // start) and the administrators, then, where the refusal was for access, once more.
  platform.GrantFileFullControl(path, kSystemAccount);
  platform.GrantFileFullControl(path, kAdministrators);
  if (status == kStatusAccessDenied) {
    // The widened access list may now allow what was refused.
    if (!attributesReset) platform.SetNormalAttributes(path);
    status = platform.RemoveFile(path);
    if (IsGone(status)) return RemovalOutcome::kRemoved;
  }
  return platform.RemoveFileAtRestart(path) ? RemovalOutcome::kScheduled : RemovalOutcome::kLeft;
}

// Full control for the administrators on the location's key, once per location; false when
// it was given already or the root has no access-list step (HKEY_CURRENT_CONFIG).
class KeyAccessWidening {
 public:
  KeyAccessWidening(RemovalPlatform& platform, const RegistryLocation& location)
      : platform_(platform), location_(location) {}
  bool Widen() {
    if (widened_ || location_.objectPrefix.empty()) return false;
    widened_ = true;
    platform_.GrantKeyFullControl(std::u16string(location_.objectPrefix) + location_.subkeyPath);
    return true;
  }

 private:
  RemovalPlatform& platform_;
  const RegistryLocation& location_;
  bool widened_ = false;
};

RemovalOutcome RemoveValueLocation(RemovalPlatform& platform, const RegistryLocation& location) {
  KeyAccessWidening access(platform, location);
  // The 64-bit view only when the key does not open in the 32-bit one, even with the widened
  // access list.
  PlatformKey key =
      platform.OpenKeyForValues(location.root, location.subkeyPath, RegistryView::k32);
  if (key == 0 && access.Widen()) {
    key = platform.OpenKeyForValues(location.root, location.subkeyPath, RegistryView::k32);
  }
  if (key == 0) {
    key = platform.OpenKeyForValues(location.root, location.subkeyPath, RegistryView::k64);
  }
  if (key == 0) return RemovalOutcome::kLeft;
  const std::uint32_t status = platform.DeleteValue(key, location.valueName);
  platform.CloseKey(key);
  return status == kStatusSuccess ? RemovalOutcome::kRemoved : RemovalOutcome::kLeft;
}

RemovalOutcome RemoveKeyLocation(RemovalPlatform& platform, bool useViewDeletion,
                                 const RegistryLocation& location) {
  KeyAccessWidening access(platform, location);
  if (!useViewDeletion) {
    std::uint32_t status = platform.DeleteKeyTree(location.root, location.subkeyPath);
    if (status == kStatusAccessDenied && access.Widen()) {
      status = platform.DeleteKeyTree(location.root, location.subkeyPath);
    }
    return status == kStatusSuccess ? RemovalOutcome::kRemoved : RemovalOutcome::kLeft;
  }
  // The 64-bit view only when the 32-bit deletion failed, even with the widened access list: a
  // key present in both views loses its 32-bit copy alone.
  for (const RegistryView view : {RegistryView::k32, RegistryView::k64}) {
    std::uint32_t status = DeleteRegistryTree(platform, location.root, location.subkeyPath, view);
    if (status == kStatusAccessDenied && access.Widen()) {
      status = DeleteRegistryTree(platform, location.root, location.subkeyPath, view);
    }
    if (status == kStatusSuccess) return RemovalOutcome::kRemoved;
  }
  return RemovalOutcome::kLeft;
}

}  // namespace

std::optional<RegistryLocation> SplitRegistryLocation(std::u16string_view text, LocationKind kind) {
  const std::size_t first = text.find(u'\\');
  if (first == std::u16string_view::npos) return std::nullopt;
  const std::u16string_view rootName = text.substr(0, first);
  const RootKeyRow* row = nullptr;
  for (const RootKeyRow& candidate : kRootKeyTable) {
    if (candidate.longName == rootName) row = &candidate;
  }
  if (row == nullptr) return std::nullopt;

  RegistryLocation location{row->root, row->objectPrefix, {}, {}};
  if (kind == LocationKind::kRegistryKey) {
    location.subkeyPath = std::u16string(text.substr(first + 1)) + u'\\';
    return location;
  }
  if (kind != LocationKind::kRegistryValue) return std::nullopt;
  const std::size_t last = text.rfind(u'\\');
  // A value needs a key to live in: "ROOT\name" has none.
  if (last == first) return std::nullopt;
  location.subkeyPath = std::u16string(text.substr(first + 1, last - first));
  location.valueName = std::u16string(text.substr(last + 1));
  return location;
}

std::uint32_t DeleteRegistryTree(RemovalPlatform& platform, RegistryRoot root,
                                 std::u16string_view path, RegistryView view) {
  // A key without subkeys goes in one step.
  if (platform.DeleteKeyInView(root, path, view) == kStatusSuccess) return kStatusSuccess;

  PlatformKey key = platform.OpenKeyForTree(root, path, view);
  std::uint32_t index = 0;
  while (const std::optional<std::u16string> child = platform.EnumerateSubkey(key, index)) {
    std::u16string childPath(path);
    if (childPath.empty() || childPath.back() != u'\\') childPath += u'\\';
    childPath += *child;
    const std::uint32_t status = DeleteRegistryTree(platform, root, childPath, view);
    platform.CloseKey(key);
    // A child that resists keeps its index: pass over it. A deleted one moves the next child
    // to the index it had.
    if (status != kStatusSuccess) ++index;
    key = platform.OpenKeyForTree(root, path, view);
  }
  platform.CloseKey(key);
  return platform.DeleteKeyInView(root, path, view);
}

RemovalOutcome RemoveLocation(RemovalPlatform& platform, bool useViewDeletion,
                              std::u16string_view text, std::uint32_t kind) {
  const auto locationKind = static_cast<LocationKind>(kind);
  if (locationKind == LocationKind::kFile) return RemoveFileLocation(platform, text);
  if (locationKind != LocationKind::kRegistryValue && locationKind != LocationKind::kRegistryKey) {
    return RemovalOutcome::kLeft;
  }
  const std::optional<RegistryLocation> location = SplitRegistryLocation(text, locationKind);
  if (!location) return RemovalOutcome::kLeft;
  return locationKind == LocationKind::kRegistryValue
             ? RemoveValueLocation(platform, *location)
             : RemoveKeyLocation(platform, useViewDeletion, *location);
}

}  // namespace velmora
