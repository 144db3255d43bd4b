// A full repaint of the scanning page: the main window and every control on it, painted at
// once (RedrawWindow with RDW_UPDATENOW), in this process on the bench's display, with the
// resources of velmora.exe. Prints paint_frame_us (the fastest of several batches, per frame).
#include <windows.h>

#include <cstdio>

#include "scan/scan_driver_win32.h"
#include "ui/control_win32.h"
#include "ui/pages.h"
#include "win32/program_window_win32.h"

namespace {

using namespace velmora;

constexpr int kBatches = 5;
constexpr int kFramesPerBatch = 200;

double Now() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main() {
  if (!OpenProgramWindow(VELMORA_BENCH_PROGRAM)) {
    std::fputs("paint bench: no display or no program\n", stderr);
    return 1;
  }
  // The scanning page as a scan shows it, without running one.
  const ControlSet scanPage = ScanPageControls();
  for (std::size_t index = 0; index < kUiControlCount; ++index)
    ShowControl(static_cast<UiControl>(index), scanPage.test(index));
  ScanState& state = SharedScanState();
  state.scanProgress = 37;
  state.tracesScanned = 22000;
  state.currentItemText.Set(u"c:\\windows\\system32\\drivers\\etc\\hosts");
  PumpMessagesUntil([] { return false; }, 200);

  double best = 1e30;
  for (int batch = 0; batch < kBatches; ++batch) {
    const double start = Now();
    for (int frame = 0; frame < kFramesPerBatch; ++frame) RepaintProgramWindow();
    GdiFlush();
    const double perFrame = (Now() - start) / kFramesPerBatch;
    if (perFrame < best) best = perFrame;
  }
  std::printf("paint_frame_us = %.1f\n", best);
  return 0;
}
