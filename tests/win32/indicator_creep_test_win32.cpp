// The indicator's waiting band in the program's window (this process, the test's display):
// from 90 it creeps one step a second, however often it is repainted, stops at 99, and the
// 100 the scan sets at its end opens the results page.
#include <windows.h>

#include <gtest/gtest.h>

#include "program_window_win32.h"
#include "scan/scan_driver_win32.h"
#include "ui/control_win32.h"
#include "ui/pages_win32.h"

namespace velmora {
namespace {

void Wait(DWORD milliseconds) {
  PumpMessagesUntil([] { return false; }, milliseconds);
}

TEST(IndicatorCreep, OneStepASecondTo99ThenTheScansEnd) {
  if (!OpenProgramWindow(VELMORA_TEST_PROGRAM)) GTEST_SKIP() << "no display";
  ASSERT_EQ(CurrentPage(), Page::kStart);
  std::atomic<std::uint32_t>& progress = SharedScanState().scanProgress;
  // The scan page's indicator, as the start of a scan shows it.
  ShowControl(UiControl::kIndicatorBar, true);
  progress = 90;
  // Repaints at 90 (the scan asks for several) start one creep, not one each.
  for (int repaint = 0; repaint < 5; ++repaint) {
    InvalidateControl(UiControl::kIndicatorBar);
    UpdateWindow(ControlWindow(UiControl::kIndicatorBar));
  }
  Wait(2500);
  // Not faster than a step a second (a slow machine may be slower, never faster).
  EXPECT_LE(progress.load(), 93u);
  EXPECT_TRUE(PumpMessagesUntil([&progress] { return progress.load() == 99; }, 15000));
  Wait(2500);
  EXPECT_EQ(progress.load(), 99u) << "the creep stops at 99";
  EXPECT_EQ(CurrentPage(), Page::kStart);

  progress = 100;
  InvalidateControl(UiControl::kIndicatorBar);
  EXPECT_TRUE(PumpMessagesUntil([] { return CurrentPage() == Page::kResults; }, 5000));
  EXPECT_FALSE(IsWindowVisible(ControlWindow(UiControl::kIndicatorBar)));
  EXPECT_NE(ControlWindow(UiControl::kNextButton1), nullptr);
}

}  // namespace
}  // namespace velmora
