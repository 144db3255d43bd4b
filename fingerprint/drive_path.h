// Device-form paths (\Device\HarddiskVolume2\Windows\x.exe), as the process image calls
// report them, turned into drive paths (C:\Windows\x.exe) through the drive mapping.
#pragma once

#include <string>

#include "fingerprint/module_scan.h"

namespace velmora {

// Rewrites `path` in place when an entry of the mapping matches its device part; leaves it
// unchanged otherwise (a network path such as \Device\Mup\... stays in device form). The
// result is never longer than the path was.
void DeviceToDrivePath(std::u16string& path, const DriveMapping& mapping);

}  // namespace velmora
