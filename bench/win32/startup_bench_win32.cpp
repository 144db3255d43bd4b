// From process start to the first painted frame: velmora.exe against the minimal window
// program, alternately, in a warm prefix. A run ends when the window is visible and its
// thread answers a sent message: the window is shown and painted (UpdateWindow) before the
// message loop first takes messages, so the answer comes after the first frame.
// Prints startup_velmora_ms and startup_minimal_ms, the medians of the runs, their ratio
// startup_to_window_ratio, and the fastest and slowest run of each.
//
// With a third program, the minimal window with common controls 6 (the program's first
// step, which the plain yardstick does not take), its median startup_common_controls_ms and
// startup_over_common_controls_ratio, the program's median over it, follow: the share of
// the program's start that is that DLL's own.
//
//   startup_bench_win32.exe <velmora.exe> <minimal_window_win32.exe>
//                           [<minimal_common_controls_window_win32.exe>]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The starts of one program vary by a third on a shared machine; the median of this many
// is steady to a few per cent. (The fastest run, used before, swung the ratio by 0.3.)
constexpr int kRuns = 21;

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
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
    TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return elapsed;
}

// The median: the fastest run is an outlier itself, and the two programs do not get lucky
// alike.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs(
        "usage: startup_bench_win32 <velmora.exe> <minimal_window_win32.exe> "
        "[<minimal_common_controls_window_win32.exe>]\n",
        stderr);
    return 2;
  }
  const bool commonControls = argc == 4;
  // Warm-up: the first start of each loads and maps what the later ones find in memory.
  TimeOneStart(argv[1], L"Pelloquin");
  TimeOneStart(argv[2], L"VelmoraMinimalWindow");
  if (commonControls) TimeOneStart(argv[3], L"VelmoraMinimalCommonControlsWindow");
  std::vector<double> velmora, minimal, withControls;
  for (int run = 0; run < kRuns; ++run) {
    const double program = TimeOneStart(argv[1], L"Pelloquin");
    const double yardstick = TimeOneStart(argv[2], L"VelmoraMinimalWindow");
    const double controls =
        commonControls ? TimeOneStart(argv[3], L"VelmoraMinimalCommonControlsWindow") : 0;
    if (program < 0 || yardstick < 0 || controls < 0) {
      std::fputs("startup bench: a window did not appear\n", stderr);
      return 1;
    }
    velmora.push_back(program);
    minimal.push_back(yardstick);
    withControls.push_back(controls);
  }
  const double programMs = Median(velmora);
  const double yardstickMs = Median(minimal);
  std::printf("startup_velmora_ms = %.1f\nstartup_minimal_ms = %.1f\n", programMs, yardstickMs);
  std::printf("startup_to_window_ratio = %.2f\n", programMs / yardstickMs);
  const auto [velmoraFastest, velmoraSlowest] = std::minmax_element(velmora.begin(), velmora.end());
  const auto [minimalFastest, minimalSlowest] = std::minmax_element(minimal.begin(), minimal.end());
  std::printf("startup_velmora_range_ms = %.1f .. %.1f\nstartup_minimal_range_ms = %.1f .. %.1f\n",
              *velmoraFastest, *velmoraSlowest, *minimalFastest, *minimalSlowest);
  if (commonControls) {
    const double controlsMs = Median(withControls);
    std::printf("startup_common_controls_ms = %.1f\nstartup_over_common_controls_ratio = %.2f\n",
                controlsMs, programMs / controlsMs);
  }
  return 0;
}
