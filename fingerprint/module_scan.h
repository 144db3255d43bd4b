// The working record of the module and report phases: the processes, the drive mapping, the
// distinct module files, and what the report phase makes of them. The scan thread owns it and
// releases it when the scan ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// One volume: its NT device name (\Device\HarddiskVolume2) and the first path the system
// lists for it (C:\), empty when the volume has neither a drive letter nor a mount folder.
struct DriveMappingEntry {
  std::u16string deviceName;
  std::u16string drivePath;
};

// In the order the system lists its volumes.
using DriveMapping = std::vector<DriveMappingEntry>;

// The whole-file digests of one module file that got a section.
struct ModuleDigests {
  std::u16string md5;   // lower-case hexadecimal
  std::u16string sha1;  // upper-case hexadecimal
};

struct ModuleScan {
  std::vector<std::uint32_t> processIds;  // in the order the system returns them
  DriveMapping driveMapping;
  // Distinct module paths, lower case, at most 259 characters, in order of first appearance.
  std::vector<std::u16string> moduleFiles;
  // Empty, or one entry per module file: where the report phase reads the file when that is
  // not the listed path (a 64-bit system file, which redirection would swap for the 32-bit
  // one); an empty entry reads the listed path.
  std::vector<std::u16string> moduleReadPaths;
  // Processes that gave at least one module path.
  std::uint32_t processesWithPaths = 0;

  // The file sections of the request, numbered from 1 in module list order.
  std::u16string sectionsText;
  // Every module file that could not be read, each followed by "\r\n".
  std::u16string unscannableList;
  // The path of every section written: section n's file is entry n - 1.
  std::vector<std::u16string> sectionPaths;
  // The digests of every section's file, in section order, for the scan report.
  std::vector<ModuleDigests> sectionDigests;
  std::uint32_t sectionCount = 0;
};

}  // namespace velmora
