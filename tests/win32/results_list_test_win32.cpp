// The results list inside the program's window in this process: repaints of a filled list
// make no GDI object, a paint gives windows only to the blocks in view, and the removal after
// a cleaning run takes the emptied Detections' windows with it.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "gdi_call_counter_win32.h"
#include "program_window_win32.h"
#include "scan/scan_driver_win32.h"
#include "ui/control_win32.h"
#include "ui/results_list_win32.h"

namespace velmora {
namespace {

std::string Joined(const std::vector<std::string>& calls) {
  std::string text;
  for (const std::string& call : calls) text += call + "; ";
  return text;
}

int CountChildren(const wchar_t* className) {
  int count = 0;
  HWND child = nullptr;
  while ((child = FindWindowExW(ControlWindow(UiControl::kCustomListViewClient), child, className,
                                nullptr)) != nullptr) {
    ++count;
  }
  return count;
}

void PaintList() {
  RedrawWindow(ControlWindow(UiControl::kCustomListViewClient), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

TEST(ResultsListWindow, FilledListPaintsWithoutObjectsAndLosesCleanedDetections) {
  if (!OpenProgramWindow(VELMORA_TEST_PROGRAM)) GTEST_SKIP() << "no display";
  ASSERT_TRUE(InstallGdiCallCounter());
  DetectionList& list = SharedDetectionList();
  std::uint32_t locations = 0;
  for (int n = 0; n < 200; ++n) {
    const std::u16string name = u"Test.Name" +
                                std::u16string(1, static_cast<char16_t>(u'A' + n % 26)) +
                                std::u16string(static_cast<std::size_t>(n / 26 + 1), u'x');
    list.AddTraceDetection(name, u"C:\\windows\\a" + name + u".exe", LocationKind::kFile);
    ++locations;
    if (n % 3 == 0) {
      list.AddTraceDetection(name, u"HKEY_CURRENT_USER\\Software\\" + name,
                             LocationKind::kRegistryKey);
      ++locations;
    }
  }
  PaintList();
  // Nine lines in view: the first five blocks have their windows, the others none yet.
  const ResultsListProbe first = ProbeResultsList();
  EXPECT_EQ(first.lastLineIndex, 399u);
  EXPECT_EQ(first.detectionWindows, 5u);
  EXPECT_EQ(CountChildren(L"MalwareLinkStatic"), 5);

  ResetGdiCallCounter();
  HWND client = ControlWindow(UiControl::kCustomListViewClient);
  for (int round = 0; round < 300; ++round) {
    // Scrolling and expanding on the way, so new blocks come into view.
    SendMessageW(client, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    if (round % 50 == 0) list.SetExpanded(static_cast<std::uint32_t>(round / 50 + 1), true);
    PaintList();
  }
  EXPECT_EQ(Joined(CountedGdiCalls()), "");
  EXPECT_EQ(ProbeResultsList().scrollLine, 300u);
  // A paint leaves nothing to paint again: moving the blocks' windows and showing the bars
  // settles after one more paint at most.
  PaintList();
  EXPECT_FALSE(GetUpdateRect(client, nullptr, FALSE));

  SendMessageW(client, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
  PaintList();
  EXPECT_EQ(ProbeResultsList().scrollLine, 0u);
  // The first Detection has one location, the second two: three locations empty both.
  RemoveCleanedLocations(3);
  PaintList();
  EXPECT_EQ(list.Read([](const std::vector<Detection>& all, const DetectionCounters&) {
    return all.front().id;
  }),
            3u);
  RemoveCleanedLocations(locations);
  PaintList();
  EXPECT_EQ(ProbeResultsList().detectionWindows, 0u);
  EXPECT_EQ(CountChildren(L"MalwareLinkStatic"), 0);
  EXPECT_EQ(CountChildren(L"PlusMinusButton"), 0);
  EXPECT_EQ(ProbeResultsList().lastLineIndex, 0u);
}

// The scan thread adds while the interface paints and scrolls: the paints take turns with
// the additions on the list's lock, and the list ends with every Detection.
TEST(ResultsListWindow, FillsWhileTheScanAdds) {
  if (!OpenProgramWindow(VELMORA_TEST_PROGRAM)) GTEST_SKIP() << "no display";
  DetectionList& list = SharedDetectionList();
  list.Clear();
  constexpr int kNames = 3000;
  std::atomic<bool> done{false};
  std::thread writer([&list, &done] {
    for (int n = 0; n < kNames; ++n) {
      const std::string digits = std::to_string(n);
      const std::u16string name = u"Scan.Adds" + std::u16string(digits.begin(), digits.end());
      list.AddTraceDetection(name, u"C:\\windows\\" + name, LocationKind::kFile);
    }
    done = true;
  });
  HWND client = ControlWindow(UiControl::kCustomListViewClient);
  int paints = 0;
  while (!done) {
    SendMessageW(client, WM_VSCROLL, MAKEWPARAM(paints % 2 ? SB_BOTTOM : SB_LINEUP, 0), 0);
    PaintList();
    ++paints;
  }
  writer.join();
  PaintList();
  EXPECT_GT(paints, 0);
  EXPECT_EQ(ProbeResultsList().lastLineIndex, 2u * kNames - 1);
  // At the bottom the last five blocks are in view, and the one above them, whose extra
  // gradient line shows: only they have their windows shown.
  SendMessageW(client, WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  PaintList();
  EXPECT_EQ(ProbeResultsList().scrollLine, 2u * kNames - 1 - 9);
  int shown = 0;
  HWND child = nullptr;
  while ((child = FindWindowExW(client, child, L"MalwareLinkStatic", nullptr)) != nullptr)
    shown += IsWindowVisible(child) ? 1 : 0;
  EXPECT_EQ(shown, 6);
}

// Pixels of the name links' red in a window, read back from what it shows.
int RedPixels(HWND window) {
  RECT rect;
  GetClientRect(window, &rect);
  HDC dc = GetDC(window);
  int red = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      const COLORREF pixel = GetPixel(dc, x, y);
      red += pixel != CLR_INVALID && GetRValue(pixel) > 150 && GetGValue(pixel) < 80 &&
             GetBValue(pixel) < 80;
    }
  }
  ReleaseDC(window, dc);
  return red;
}

// The list's own paint, as every addition of the scan asks for, leaves the blocks' windows
// showing their names whether or not their own paints have followed yet (the list used to
// paint over them, so a look at the screen between the two found blocks without names and
// plus boxes while the scan ran); and a name wider than its column ends before the divider.
TEST(ResultsListWindow, ClientPaintLeavesTheNamesShowing) {
  if (!OpenProgramWindow(VELMORA_TEST_PROGRAM)) GTEST_SKIP() << "no display";
  DetectionList& list = SharedDetectionList();
  list.Clear();
  list.AddTraceDetection(u"Adware.BrowserExtension.FreeVPNforChromeSecureVPNProxyInOneClick",
                         u"C:\\windows\\vpn.dll", LocationKind::kFile);
  for (const char16_t* name : {u"Adware.Popup", u"Spyware.Tracker", u"Adware.Dialer"})
    list.AddTraceDetection(name, std::u16string(u"C:\\windows\\") + name, LocationKind::kFile);
  HWND client = ControlWindow(UiControl::kCustomListViewClient);
  PaintList();
  PumpMessagesUntil([] { return false; }, 300);
  std::vector<HWND> links;
  HWND child = nullptr;
  while ((child = FindWindowExW(client, child, L"MalwareLinkStatic", nullptr)) != nullptr) {
    if (IsWindowVisible(child)) links.push_back(child);
  }
  ASSERT_EQ(links.size(), 4u);
  for (HWND link : links) EXPECT_GT(RedPixels(link), 40) << "before";

  // As the scan asks for it after every location it adds: the list's update, which takes the
  // blocks' windows along; the list paints first, and this is the screen before their own
  // paints come.
  for (int round = 0; round < 3; ++round) {
    InvalidateRect(client, nullptr, TRUE);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, client, WM_PAINT, WM_PAINT, PM_REMOVE));
    DispatchMessageW(&message);
    for (HWND link : links) EXPECT_GT(RedPixels(link), 40) << "after the list's own paint";
  }
  // And with every paint done, they are still there.
  RedrawWindow(client, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN | RDW_UPDATENOW);
  PumpMessagesUntil([] { return false; }, 200);
  for (HWND link : links) EXPECT_GT(RedPixels(link), 40) << "after all paints";

  const std::uint32_t firstId = list.Read(
      [](const std::vector<Detection>& all, const DetectionCounters&) { return all.front().id; });
  HWND longLink =
      FindWindowExW(client, nullptr, L"MalwareLinkStatic", std::to_wstring(firstId).c_str());
  RECT linkRect;
  GetWindowRect(longLink, &linkRect);
  MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&linkRect), 2);
  EXPECT_EQ(linkRect.left, 4);
  // The divider mark stands at columnDivider in the frame, one pixel left of that in the
  // client.
  EXPECT_LE(linkRect.right, ProbeResultsList().columnDivider - 1 - 4);

  // The divider dragged to the right shows more of the name, still ending before it.
  HWND frame = ControlWindow(UiControl::kCustomListView);
  const int divider = ProbeResultsList().columnDivider;
  SendMessageW(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(divider, 10));
  SendMessageW(frame, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(divider + 100, 10));
  SendMessageW(frame, WM_LBUTTONUP, 0, MAKELPARAM(divider + 100, 10));
  PaintList();
  ASSERT_EQ(ProbeResultsList().columnDivider, divider + 100);
  RECT wider;
  GetWindowRect(longLink, &wider);
  MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&wider), 2);
  EXPECT_EQ(wider.right, divider + 100 - 1 - 4);
  SendMessageW(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(divider + 100, 10));
  SendMessageW(frame, WM_LBUTTONUP, 0, MAKELPARAM(divider, 10));
  PaintList();
}

}  // namespace
}  // namespace velmora
