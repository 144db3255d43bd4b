// A process for the fingerprint and lookup tests: loads the DLLs named on its command line,
// signals the event named first (or, for "-", prints "ready" for a script to wait on), and
// waits to be ended.
//
//   velmora_module_host.exe <event name | -> <dll path>...
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 1;
  for (int i = 2; i < argc; ++i) {
    if (LoadLibraryW(argv[i]) == nullptr) {
      std::fwprintf(stderr, L"cannot load %ls: %lu\n", argv[i], GetLastError());
      return 2;
    }
  }
  if (std::wcscmp(argv[1], L"-") == 0) {
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    Sleep(INFINITE);
  }
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
  if (ready == nullptr || !SetEvent(ready)) return 3;
  CloseHandle(ready);
  Sleep(INFINITE);
  return 0;
}
