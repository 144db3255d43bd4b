// The results list and the scan log with many detections, in the program's window on the
// benchmark's display. Prints list_paint_10_ms and list_paint_10k_ms (a full paint of the
// list's client, scrolled to its end, the fastest of several rounds of repeated paints),
// their ratio list_paint_10k_vs_10, and log_write_ms_10k: building and writing the log of
// 10,000 locations (the fastest of several runs).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/date_time_text_win32.h"
#include "log/scan_log.h"
#include "log/scan_log_win32.h"
#include "scan/scan_driver_win32.h"
#include "ui/control_win32.h"
#include "win32/program_window_win32.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr int kPaints = 200;
constexpr int kRounds = 5;

void AddDetections(int from, int to) {
  for (int n = from; n < to; ++n) {
    const std::u16string number(std::to_string(n).begin(), std::to_string(n).end());
    SharedDetectionList().AddTraceDetection(u"Bench.Name" + number,
                                            u"C:\\Program Files\\Bench\\file" + number + u".dll",
                                            LocationKind::kFile);
  }
}

// Milliseconds per full paint (client and the windows in view), the list scrolled to its
// end: the paint walks every block before the ones it draws.
double PaintMs() {
  HWND client = ControlWindow(UiControl::kCustomListViewClient);
  const auto paint = [client] {
    RedrawWindow(client, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  };
  paint();  // the line count first, then the scroll position the user can reach
  SendMessageW(client, WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  paint();
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    for (int n = 0; n < kPaints; ++n) paint();
    best = std::min(
        best, std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kPaints);
  }
  return best;
}

double LogWriteMs() {
  DetectionList list;
  for (int n = 0; n < 10000; ++n) {
    const std::u16string number(std::to_string(n).begin(), std::to_string(n).end());
    list.AddTraceDetection(u"Bench.Name" + number.substr(0, 2),
                           u"C:\\Program Files\\Bench\\folder\\file" + number + u".dll",
                           LocationKind::kFile);
  }
  const ScanLogTexts texts = {u"Quintaro Velmora - Version %s",
                              u"Last update: ",
                              u"Scan settings:",
                              u"Scan type: Quick Scan",
                              u"Objects: Memory, Traces",
                              u"Cleaning: Off",
                              u"Scan start: ",
                              u"Detected: ",
                              u"Scanned",
                              u"Files: ",
                              u"Traces: ",
                              u"Cookies: ",
                              u"Processes: ",
                              u"Found",
                              u"Scan end: ",
                              u"Scan time: ",
                              u" (protected)"};
  ScanLogFacts facts;
  facts.programVersionText = u"1.0.0.0";
  facts.lastUpdateText = u"2/27/2012 0:10:57";
  facts.scanStartTime = {2012, 2, 27, 9, 5, 7};
  facts.scanEndTime = {2012, 2, 27, 9, 6, 30};
  const LocaleDateTimeFormatter formatter(0x0409);
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + L"velmora_bench.log";
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    const std::u16string text =
        list.Read([&](const std::vector<Detection>& all, const DetectionCounters&) {
          return BuildScanLog(texts, facts, all, formatter);
        });
    if (!WriteScanLogFile(path, text)) {
      std::printf("log write failed\n");
      return 0;
    }
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  DeleteFileW(path.c_str());
  return best;
}

}  // namespace

int main() {
  if (!OpenProgramWindow(VELMORA_BENCH_PROGRAM)) {
    std::printf("no display\n");
    return 1;
  }
  AddDetections(0, 10);
  const double small = PaintMs();
  AddDetections(10, 10000);
  const double large = PaintMs();
  std::printf("list_paint_10_ms = %.4f\n", small);
  std::printf("list_paint_10k_ms = %.4f\n", large);
  std::printf("list_paint_10k_vs_10 = %.2f\n", large / small);
  std::printf("log_write_ms_10k = %.2f\n", LogWriteMs());
  return 0;
}
