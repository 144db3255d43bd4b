// From process start to the first painted frame: velmora.exe against the minimal window
// program, alternately, in a warm prefix. A run ends when the window is visible and its
// thread answers a sent message: the window is shown and painted (UpdateWindow) before the
// message loop first takes messages, so the answer comes after the first frame.
// Prints startup_velmora_ms, startup_minimal_ms (the fastest of the runs) and
// startup_to_window_ratio.
//
//   startup_bench_win32.exe <velmora.exe> <minimal_window_win32.exe>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 11;

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Milliseconds to the first frame, or a negative value when the window never came.
double TimeOneStart(const std::wstring& program, const wchar_t* windowClass) {
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  const double start = Now();
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    std::fprintf(stderr, "startup bench: %ls does not start (%lu)\n", program.c_str(),
                 GetLastError());
    return -1;
  }
  double elapsed = -1;
  while (Now() - start < 60000) {
    HWND window = FindWindowW(windowClass, nullptr);
    DWORD_PTR ignored = 0;
    if (window != nullptr && IsWindowVisible(window) &&
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored) != 0) {
      elapsed = Now() - start;
      PostMessageW(window, WM_CLOSE, 0, 0);
      break;
    }
    Sleep(1);
  }
  if (elapsed < 0) std::fprintf(stderr, "startup bench: no window of %ls\n", program.c_str());
  if (elapsed < 0) std::fprintf(stderr, "startup bench: no window of %ls\n", program.c_str());
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
    TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return elapsed;
}

// The fastest run: on a shared machine the others measure the neighbours as well.
double Fastest(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: startup_bench_win32 <velmora.exe> <minimal_window_win32.exe>\n", stderr);
    return 2;
  }
  // Warm-up: the first start of each loads and maps what the later ones find in memory.
  TimeOneStart(argv[1], L"Pelloquin");
  TimeOneStart(argv[2], L"VelmoraMinimalWindow");
  std::vector<double> velmora, minimal;
  for (int run = 0; run < kRuns; ++run) {
    const double program = TimeOneStart(argv[1], L"Pelloquin");
    const double yardstick = TimeOneStart(argv[2], L"VelmoraMinimalWindow");
    if (program < 0 || yardstick < 0) {
      std::fputs("startup bench: a window did not appear\n", stderr);
      return 1;
    }
    velmora.push_back(program);
    minimal.push_back(yardstick);
  }
  const double programMs = Fastest(velmora);
  const double yardstickMs = Fastest(minimal);
  std::printf("startup_velmora_ms = %.1f\nstartup_minimal_ms = %.1f\n", programMs, yardstickMs);
  std::printf("startup_to_window_ratio = %.2f\n", programMs / yardstickMs);
  return 0;
}
