// The order of the removal steps. Failures of the preparing steps (attributes, access lists)
// are ignored: deletion is tried all the same, and what happened is told by the deletion.
// An access list is widened only after a deletion was refused, and the deletion that was
// refused for access is then tried again: rewriting the access lists of objects that can be
// deleted as they are costs more than deleting them, and changes nothing of the outcome.
// The copy for the quarantine comes before all of it.
#include "clean/removal_engine.h"

#include <array>

namespace velmora {

namespace {

bool IsProtected(RemovalPlatform& platform, const RemovalRequest& request) {
  return request.knownProtected ? *request.knownProtected : platform.IsProtectedFile(request.text);
}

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

// Saves the location first when there is a quarantine. A location that cannot be saved is
// not touched at all, not even its attributes or access list.
std::optional<RemovalResult> SaveFirst(Quarantine* quarantine, const QuarantineTarget& target,
                                       std::u16string& item) {
  if (quarantine == nullptr) return std::nullopt;
  QuarantineResult saved = quarantine->Save(target);
  if (saved.status == QuarantineResult::Status::kFailed) {
    return RemovalResult{RemovalOutcome::kLeft, {}, std::move(saved.reason)};
  }
  if (saved.status == QuarantineResult::Status::kSaved) item = std::move(saved.itemId);
  return std::nullopt;
}

bool IsGone(std::uint32_t status) {
  // A file that is no longer there has been removed, by whoever did it.
  return status == kStatusSuccess || status == kStatusFileNotFound || status == kStatusPathNotFound;
}

RemovalResult RemoveFileLocation(RemovalPlatform& platform, Quarantine* quarantine,
                                 const RemovalRequest& request) {
  const std::u16string_view path = request.text;
  if (IsProtected(platform, request)) return {RemovalOutcome::kProtected, {}, {}};
  RemovalResult result;
  QuarantineTarget target;
  target.kind = LocationKind::kFile;
  target.location = std::u16string(path);
  target.detection = std::u16string(request.detection);
  if (std::optional<RemovalResult> left = SaveFirst(quarantine, target, result.quarantineItem)) {
    return *left;
  }
  const bool attributesReset = platform.SetNormalAttributes(path);
  std::uint32_t status = platform.RemoveFile(path);
  if (!IsGone(status)) {
    // Refused: full control for the system account (which also runs the deletion at the
    // next start) and the administrators, then, where the refusal was for access, once more.
    platform.GrantFileFullControl(path, kSystemAccount);
    platform.GrantFileFullControl(path, kAdministrators);
    if (status == kStatusAccessDenied) {
      // The widened access list may now allow what was refused.
      if (!attributesReset) platform.SetNormalAttributes(path);
      status = platform.RemoveFile(path);
    }
  }
  if (IsGone(status)) {
    result.outcome = RemovalOutcome::kRemoved;
  } else if (platform.RemoveFileAtRestart(path)) {
    result.outcome = RemovalOutcome::kScheduled;
  } else {
    result.outcome = RemovalOutcome::kLeft;
    result.reason = u"the file could not be deleted";
  }
  return result;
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

// The view a location is removed in: the one it was found in; for a location found in no
// particular view, the 32-bit view when the key is there, else the 64-bit one.
RegistryView ViewToRemoveIn(RemovalPlatform& platform, const RegistryLocation& location,
                            LocationKind kind, FoundInView found) {
  if (found == FoundInView::k32) return RegistryView::k32;
  if (found == FoundInView::k64) return RegistryView::k64;
  const PlatformKey key =
      kind == LocationKind::kRegistryValue
          ? platform.OpenKeyForValues(location.root, location.subkeyPath, RegistryView::k32)
          : platform.OpenKeyForTree(location.root, location.subkeyPath, RegistryView::k32);
  if (key == 0) return RegistryView::k64;
  platform.CloseKey(key);
  return RegistryView::k32;
}

QuarantineTarget RegistryTarget(const RemovalRequest& request, const RegistryLocation& location,
                                RegistryView view) {
  QuarantineTarget target;
  target.kind = static_cast<LocationKind>(request.kind);
  target.location = std::u16string(request.text);
  target.detection = std::u16string(request.detection);
  target.root = location.root;
  target.view = view;
  target.subkeyPath = location.subkeyPath;
  target.valueName = location.valueName;
  return target;
}

// `view`: the one view to remove in; none (a location found in no particular view, and no
// copy to make): the 32-bit view, and the 64-bit one only when that fails.
RemovalResult RemoveValueLocation(RemovalPlatform& platform, const RegistryLocation& location,
                                  std::optional<RegistryView> view) {
  KeyAccessWidening access(platform, location);
  const RegistryView first = view.value_or(RegistryView::k32);
  PlatformKey key = platform.OpenKeyForValues(location.root, location.subkeyPath, first);
  if (key == 0 && access.Widen()) {
    key = platform.OpenKeyForValues(location.root, location.subkeyPath, first);
  }
  if (key == 0 && !view) {
    key = platform.OpenKeyForValues(location.root, location.subkeyPath, RegistryView::k64);
  }
  if (key == 0) return {RemovalOutcome::kLeft, {}, u"the key could not be opened"};
  const std::uint32_t status = platform.DeleteValue(key, location.valueName);
  platform.CloseKey(key);
  if (status == kStatusSuccess) return {RemovalOutcome::kRemoved, {}, {}};
  return {RemovalOutcome::kLeft, {}, u"the value could not be deleted"};
}

RemovalResult RemoveKeyLocation(RemovalPlatform& platform, bool useViewDeletion,
                                const RegistryLocation& location,
                                std::optional<RegistryView> view) {
  KeyAccessWidening access(platform, location);
  const auto remove = [&](RegistryView in) {
    return useViewDeletion ? DeleteRegistryTree(platform, location.root, location.subkeyPath, in)
                           : platform.DeleteKeyTree(location.root, location.subkeyPath);
  };
  std::uint32_t status = remove(view.value_or(RegistryView::k32));
  if (status == kStatusAccessDenied && access.Widen()) {
    status = remove(view.value_or(RegistryView::k32));
  }
  if (status != kStatusSuccess && !view && useViewDeletion) status = remove(RegistryView::k64);
  if (status == kStatusSuccess) return {RemovalOutcome::kRemoved, {}, {}};
  return {RemovalOutcome::kLeft, {}, u"the key could not be deleted"};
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

std::optional<QuarantineTarget> QuarantineTargetFor(RemovalPlatform& platform,
                                                    const RemovalRequest& request) {
  const auto kind = static_cast<LocationKind>(request.kind);
  if (kind == LocationKind::kFile) {
    if (IsProtected(platform, request)) return std::nullopt;
    QuarantineTarget target;
    target.location = std::u16string(request.text);
    target.detection = std::u16string(request.detection);
    return target;
  }
  if (kind != LocationKind::kRegistryValue && kind != LocationKind::kRegistryKey) {
    return std::nullopt;
  }
  const std::optional<RegistryLocation> location = SplitRegistryLocation(request.text, kind);
  if (!location) return std::nullopt;
  return RegistryTarget(request, *location,
                        ViewToRemoveIn(platform, *location, kind, request.view));
}

RemovalResult RemoveLocation(RemovalPlatform& platform, Quarantine* quarantine,
                             bool useViewDeletion, const RemovalRequest& request) {
  const auto kind = static_cast<LocationKind>(request.kind);
  if (kind == LocationKind::kFile) return RemoveFileLocation(platform, quarantine, request);
  if (kind != LocationKind::kRegistryValue && kind != LocationKind::kRegistryKey) {
    return {RemovalOutcome::kLeft, {}, {}};
  }
  const std::optional<RegistryLocation> location = SplitRegistryLocation(request.text, kind);
  if (!location) return {RemovalOutcome::kLeft, {}, u"not a registry location"};
  // Without a copy to make, a location found in no particular view keeps the old order of
  // the views; a copy needs the one view first.
  const std::optional<RegistryView> view =
      quarantine == nullptr && request.view == FoundInView::kNone
          ? std::nullopt
          : std::optional<RegistryView>(ViewToRemoveIn(platform, *location, kind, request.view));

  std::u16string item;
  if (std::optional<RemovalResult> left = SaveFirst(
          quarantine, RegistryTarget(request, *location, view.value_or(RegistryView::k32)), item)) {
    return *left;
  }

  RemovalResult result = kind == LocationKind::kRegistryValue
                             ? RemoveValueLocation(platform, *location, view)
                             : RemoveKeyLocation(platform, useViewDeletion, *location, view);
  result.quarantineItem = std::move(item);
  return result;
}

RemovalOutcome RemoveLocation(RemovalPlatform& platform, bool useViewDeletion,
                              std::u16string_view text, std::uint32_t kind) {
  RemovalRequest request;
  request.text = text;
  request.kind = kind;
  return RemoveLocation(platform, nullptr, useViewDeletion, request).outcome;
}

}  // namespace velmora
