// Device-form paths to drive paths on any mapping and path: the result is never longer than
// the path, and it is the path unchanged or, for the entry that names the path's device part
// exactly (else the first whose device name begins the path), its drive path followed by
// what comes after the device name and its separator.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fingerprint/drive_path.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace velmora;

std::u16string Text(FuzzedDataProvider& input, std::size_t maxLength) {
  static constexpr std::u16string_view kPieces[] = {
      u"\\",  u"Device", u"HarddiskVolume", u"1",     u"2", u"10",
      u"Mup", u"C:",     u"D:\\",           u"x.exe", u"a"};
  std::u16string text;
  while (text.size() < maxLength && input.remaining_bytes() > 0 &&
         input.ConsumeIntegral<std::uint8_t>() % 8 != 0)
    text += kPieces[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kPieces) - 1)];
  return text;
}

// The device part by counting separators one by one.
std::u16string DevicePart(const std::u16string& path) {
  int separators = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == u'\\' && ++separators == 3) return path.substr(0, i);
  }
  return {};
}

std::u16string Reference(const std::u16string& path, const DriveMapping& mapping) {
  const DriveMappingEntry* chosen = nullptr;
  const std::u16string device = DevicePart(path);
  for (const DriveMappingEntry& entry : mapping) {
    if (!device.empty() && entry.deviceName == device) {
      chosen = &entry;
      break;
    }
  }
  for (const DriveMappingEntry& entry : mapping) {
    if (chosen == nullptr && path.compare(0, entry.deviceName.size(), entry.deviceName) == 0 &&
        path.size() >= entry.deviceName.size())
      chosen = &entry;
  }
  if (chosen == nullptr || chosen->drivePath.size() > chosen->deviceName.size()) return path;
  const std::size_t restStart = chosen->deviceName.size() + 1;
  return chosen->drivePath + (restStart < path.size() ? path.substr(restStart) : u"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  DriveMapping mapping;
  const int entries = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < entries; ++i) {
    DriveMappingEntry entry;
    entry.deviceName = Text(input, 40);
    entry.drivePath = Text(input, 8);
    mapping.push_back(entry);
  }
  while (input.remaining_bytes() > 0) {
    const std::u16string original = Text(input, 300);
    std::u16string path = original;
    DeviceToDrivePath(path, mapping);
    VELMORA_FUZZ_CHECK(path.size() <= original.size());
    VELMORA_FUZZ_CHECK(path == Reference(original, mapping));
  }
  return 0;
}
