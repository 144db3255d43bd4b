// The machine's processes for the module phase: the process status calls, and under WOW64 the
// 64-bit module lister for what they cannot read. Kept apart from process_modules_win32.cpp,
// which the lister itself is built from.
#include <windows.h>

#include <new>

#include "base/wide_text_win32.h"
#include "fingerprint/module_files.h"
#include "fingerprint/module_lister_win32.h"
#include "fingerprint/process_modules_win32.h"

namespace velmora {

namespace {

bool RunsUnderWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// "c:\windows\system32\" and "c:\windows\sysnative\": the first is what a 64-bit process
// calls its system folder, the second is how a 32-bit process reaches that same folder, which
// redirection leaves alone. Both empty when either folder cannot be read.
void SystemFolders(OtherViewModules& other) {
  wchar_t system[MAX_PATH + 1];
  wchar_t windows[MAX_PATH + 1];
  const UINT systemUnits = GetSystemDirectoryW(system, MAX_PATH + 1);
  const UINT windowsUnits = GetWindowsDirectoryW(windows, MAX_PATH + 1);
  if (systemUnits == 0 || systemUnits > MAX_PATH || windowsUnits == 0 || windowsUnits > MAX_PATH)
    return;
  std::u16string systemFolder = LowerPathCase(ToUtf16(std::wstring_view(system, systemUnits)));
  std::u16string windowsFolder = LowerPathCase(ToUtf16(std::wstring_view(windows, windowsUnits)));
  if (!systemFolder.ends_with(u'\\')) systemFolder += u'\\';
  if (!windowsFolder.ends_with(u'\\')) windowsFolder += u'\\';
  other.systemFolder = std::move(systemFolder);
  other.readSystemFolder = windowsFolder + u"sysnative\\";
}

}  // namespace

SystemProcessModuleSource::SystemProcessModuleSource()
    : SystemProcessModuleSource(EmbeddedModuleLister()) {}

SystemProcessModuleSource::SystemProcessModuleSource(std::span<const std::uint8_t> listerImage)
    : listerImage_(listerImage) {}

SystemProcessModuleSource::~SystemProcessModuleSource() = default;

void SystemProcessModuleSource::StartModuleLister() {
  if (lister_ || !RunsUnderWow64()) return;
  lister_.reset(new (std::nothrow) StartedModuleLister(listerImage_));
}

std::uint32_t SystemProcessModuleSource::EnumerateProcessIds(ModuleScan& scan) {
  return velmora::EnumerateProcessIds(scan);
}
void SystemProcessModuleSource::BuildDriveMapping(ModuleScan& scan) {
  velmora::BuildDriveMapping(scan);
}
std::uint32_t SystemProcessModuleSource::CountProcessModules(std::uint32_t processId) {
  return velmora::CountProcessModules(processId);
}
std::vector<std::u16string> SystemProcessModuleSource::GetProcessModulePaths(
    std::uint32_t processId, const DriveMapping& mapping) {
  return velmora::GetProcessModulePaths(processId, mapping);
}

OtherViewModules SystemProcessModuleSource::ListOtherViewModules(
    std::span<const std::uint32_t> processIds) {
  listerReport_.reset();
  OtherViewModules other;
  // On 32-bit Windows every process is read by the calls above.
  if (processIds.empty() || !RunsUnderWow64()) {
    lister_.reset();
    return other;
  }
  StartModuleLister();
  ListerResult listed;
  listed.outcome = ListerOutcome::kNotStarted;
  if (lister_) listed = lister_->List(processIds);
  lister_.reset();
  listerReport_ = ListerOutcomeText(listed.outcome);
  if (listed.outcome != ListerOutcome::kListed) return other;
  other.lists = std::move(listed.lists);
  SystemFolders(other);
  return other;
}

}  // namespace velmora
