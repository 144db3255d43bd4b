// The running processes and their modules, read through the process status and volume
// calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fingerprint/module_files.h"

namespace velmora {

// Replaces scan.processIds with the running processes; returns their number (0 when the
// list cannot be read).
std::uint32_t EnumerateProcessIds(ModuleScan& scan);

// Replaces scan.driveMapping: one entry per volume whose device name and first path could
// both be read, in the order the system lists its volumes.
void BuildDriveMapping(ModuleScan& scan);

// The number of modules the process has loaded; 0 when it cannot be opened or its modules
// cannot be listed (a 64-bit process, seen from this 32-bit program).
std::uint32_t CountProcessModules(std::uint32_t processId);

// The main image (through GetProcessImagePath) and then the other modules of the process, at
// most kMaxModulesPerProcess in all; a module whose name cannot be read, or does not fit 259
// characters, is left out. Empty when the process cannot be read. For a process of this
// program's width the names come from one walk of its loader list; the result is what
// GetProcessModulePathsOneByOne gives.
std::vector<std::u16string> GetProcessModulePaths(std::uint32_t processId,
                                                  const DriveMapping& mapping);

// The same list through GetModuleFileNameExW, one call a module (each call walks the loader
// list from its start): the yardstick of the walk, and what is used when the walk fails.
std::vector<std::u16string> GetProcessModulePathsOneByOne(std::uint32_t processId,
                                                          const DriveMapping& mapping);

// The list of GetProcessModulePaths from one walk of the process's loader list; nothing when
// the process is not of this program's width or the walk does not meet exactly the modules
// EnumProcessModules gives.
std::optional<std::vector<std::u16string>> WalkLoaderList(std::uint32_t processId,
                                                          const DriveMapping& mapping);

// The main image path in drive form, or "<unknown>".
std::u16string GetProcessImagePath(std::uint32_t processId, const DriveMapping& mapping);

class StartedModuleLister;

// The machine's processes. Under WOW64 the 64-bit processes' modules come from the module
// lister `listerImage` (the one embedded in the program unless another is given); elsewhere
// there is no other view.
class SystemProcessModuleSource final : public ProcessModuleSource {
 public:
  SystemProcessModuleSource();
  explicit SystemProcessModuleSource(std::span<const std::uint8_t> listerImage);
  ~SystemProcessModuleSource() override;

  // Under WOW64, starts the lister now, so that its start-up (a process start) is done by the
  // time the module phase asks for it. Otherwise, and when called again, nothing.
  void StartModuleLister();

  std::uint32_t EnumerateProcessIds(ModuleScan& scan) override;
  void BuildDriveMapping(ModuleScan& scan) override;
  std::uint32_t CountProcessModules(std::uint32_t processId) override;
  std::vector<std::u16string> GetProcessModulePaths(std::uint32_t processId,
                                                    const DriveMapping& mapping) override;
  OtherViewModules ListOtherViewModules(std::span<const std::uint32_t> processIds) override;

  // The diagnostic line of the last ListOtherViewModules call; nothing when the lister was
  // not needed (32-bit Windows, or no process without modules).
  const std::optional<std::u16string>& ListerReport() const { return listerReport_; }

 private:
  std::span<const std::uint8_t> listerImage_;
  std::unique_ptr<StartedModuleLister> lister_;
  std::optional<std::u16string> listerReport_;
};

}  // namespace velmora
