// A 64-bit process's check of the loader walk (the module lister's way of naming modules):
// for every process of the prefix it can read, the one walk of the loader list gives exactly
// the paths that GetModuleFileNameExW gives one module at a time. Prints one line per process
// that differs and a summary; exit code 0 only when none differs and the walk itself (not its
// fallback) named this process's modules.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fingerprint/module_scan.h"
#include "fingerprint/process_modules_win32.h"

int wmain() {
  using namespace velmora;
  ModuleScan scan;
  EnumerateProcessIds(scan);
  int compared = 0;
  int differing = 0;
  for (const std::uint32_t id : scan.processIds) {
    const std::vector<std::u16string> oneByOne = GetProcessModulePathsOneByOne(id, {});
    if (oneByOne.empty()) continue;
    ++compared;
    // A process may load or unload a module between the two: ask once more.
    if (GetProcessModulePaths(id, {}) != oneByOne &&
        GetProcessModulePaths(id, {}) != GetProcessModulePathsOneByOne(id, {})) {
      std::printf("process %u: the walk and the calls differ\n", id);
      ++differing;
    }
  }
  const auto own = WalkLoaderList(GetCurrentProcessId(), {});
  const bool walked = own && *own == GetProcessModulePathsOneByOne(GetCurrentProcessId(), {});
  std::printf("%d processes compared, %d differ, own modules walked: %s\n", compared, differing,
              walked ? "yes" : "no");
  return differing == 0 && compared >= 2 && walked ? 0 : 1;
}
