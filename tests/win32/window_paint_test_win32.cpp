// The program's window in this process, on the test's display: 1,000 forced repaints of each
// page make no GDI object and no device context. Wine reports no GetGuiResources counts, so
// the calls are counted at the executable's import table (gdi_call_counter_win32.h).
#include <windows.h>

#include <gtest/gtest.h>

#include "gdi_call_counter_win32.h"
#include "program_window_win32.h"
#include "scan/scan_driver_win32.h"
#include "shell/main_window_win32.h"
#include "ui/control_win32.h"
#include "ui/keyboard_focus_win32.h"
#include "ui/pages_win32.h"

namespace velmora {
namespace {

constexpr int kRepaints = 1000;

void Release(UiControl control) {
  SendMessageW(ControlWindow(control), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

std::string Joined(const std::vector<std::string>& calls) {
  std::string text;
  for (const std::string& call : calls) text += call + "; ";
  return text;
}

class WindowPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OpenProgramWindow(VELMORA_TEST_PROGRAM)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(InstallGdiCallCounter());
  }
  // Repaints the page and reports what the paints created.
  std::vector<std::string> RepaintMany() {
    ResetGdiCallCounter();
    for (int round = 0; round < kRepaints; ++round) RepaintProgramWindow();
    return CountedGdiCalls();
  }
};

TEST_F(WindowPaint, CounterSeesTheProgramsOwnCalls) {
  ResetGdiCallCounter();
  // The start-up's brushes, made again: two solid brushes, counted.
  CreateShellBrushes();
  EXPECT_EQ(Joined(CountedGdiCalls()), "CreateSolidBrush 2; ");
}

TEST_F(WindowPaint, EveryPageRepaintsWithoutNewObjects) {
  HANDLE self = GetCurrentProcess();
  const DWORD gdiBefore = GetGuiResources(self, GR_GDIOBJECTS);

  ASSERT_EQ(CurrentPage(), Page::kStart);
  EXPECT_EQ(Joined(RepaintMany()), "") << "start page";

  // The scan page while the scan runs (this process's modules; no trace database here).
  Release(UiControl::kStartButton);
  EXPECT_TRUE(IsWindowVisible(ControlWindow(UiControl::kIndicatorBar)));
  EXPECT_EQ(Joined(RepaintMany()), "") << "scan page";

  ASSERT_TRUE(PumpMessagesUntil([] { return CurrentPage() == Page::kResults; }, 120000))
      << "the scan ends with the results page";
  EXPECT_EQ(Joined(RepaintMany()), "") << "results page";

  Release(UiControl::kNextButton1);
  ASSERT_EQ(CurrentPage(), Page::kExit);
  EXPECT_EQ(Joined(RepaintMany()), "") << "exit page";

  Release(UiControl::kPreviousButton);
  ASSERT_EQ(CurrentPage(), Page::kResults);
  EXPECT_EQ(Joined(RepaintMany()), "") << "results page again";

  // Where the system reports counts, they must not have grown either.
  const DWORD gdiAfter = GetGuiResources(self, GR_GDIOBJECTS);
  if (gdiBefore != 0) {
    EXPECT_LE(gdiAfter, gdiBefore);
  }
}

// The focus mark is drawn with the pen made at start-up: a page repainted with the focus on a
// button, a link and the licence box makes no object either.
TEST_F(WindowPaint, FocusMarkRepaintsWithoutNewObjects) {
  HWND main = MainWindowHandle();
  const MSG tab = {main, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  for (int stop = 0; stop < 3; ++stop) {
    ASSERT_TRUE(HandleWindowKey(tab));
    ASSERT_NE(KeyboardFocus(), nullptr);
    EXPECT_EQ(Joined(RepaintMany()), "") << "focus on stop " << stop;
  }
}

}  // namespace
}  // namespace velmora
