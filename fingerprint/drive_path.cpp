// Matching a path's device part against the drive mapping.
#include "fingerprint/drive_path.h"

#include <string_view>

namespace velmora {

namespace {

// The text before the third backslash: the whole device part of \Device\<name>\rest.
// Empty when the path has fewer than three backslashes.
std::u16string_view DevicePart(std::u16string_view path) {
  std::size_t position = 0;
  for (int seen = 0; seen < 3; ++seen) {
    position = path.find(u'\\', seen == 0 ? 0 : position + 1);
    if (position == std::u16string_view::npos) return {};
  }
  return path.substr(0, position);
}

const DriveMappingEntry* FindEntry(std::u16string_view path, const DriveMapping& mapping) {
  const std::u16string_view device = DevicePart(path);
  if (!device.empty()) {
    for (const DriveMappingEntry& entry : mapping) {
      if (entry.deviceName == device) return &entry;
    }
  }
  // A device part that no entry names exactly: the first entry that is a prefix of the path
  // stands in (so \Device\HarddiskVolume1 takes \Device\HarddiskVolume10\... when nothing
  // names volume 10).
  for (const DriveMappingEntry& entry : mapping) {
    if (path.starts_with(entry.deviceName)) return &entry;
  }
  return nullptr;
}

}  // namespace

void DeviceToDrivePath(std::u16string& path, const DriveMapping& mapping) {
  const DriveMappingEntry* entry = FindEntry(path, mapping);
  // A drive path longer than the device name could push the result past 259 characters.
  if (entry == nullptr || entry->drivePath.size() > entry->deviceName.size()) return;
  // What follows the device name and the one character after it (normally the backslash that
  // ends the device part); nothing when the path is the device name alone.
  const std::size_t skipped = entry->deviceName.size() + 1;
  const std::u16string rest = skipped < path.size() ? path.substr(skipped) : std::u16string();
  path = entry->drivePath + rest;
}

}  // namespace velmora
