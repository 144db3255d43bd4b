// The restore-point offer against Wine's real system restore client, which refuses to make
// restore points, with its message boxes answered from the test thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "clean/restore_point_win32.h"

namespace velmora {
namespace {

const RestorePointTexts kTexts = {
    u"System Restore",
    u"Create a restore point?",
    u"Disabled Title",
    u"Restore is off.",
    u"Error Title",
    u"Restore point failed.",
    u"Quintaro Velmora Cleaning",
};

// Waits for the message box with this caption and presses one of its buttons. False when no
// such box appears within ten seconds.
bool Answer(const wchar_t* caption, int button) {
  for (int waited = 0; waited < 10000; waited += 20) {
    if (HWND box = FindWindowW(L"#32770", caption)) {
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      // Gone once it has taken the answer.
      for (int i = 0; i < 500 && IsWindow(box); ++i) Sleep(10);
      return true;
    }
    Sleep(20);
  }
  return false;
}

// No box of this caption within half a second.
bool NoBox(const wchar_t* caption) {
  Sleep(500);
  return FindWindowW(L"#32770", caption) == nullptr;
}

// The question comes first, on its own; the step then acts on its answer without asking it
// again.
TEST(RestorePoint, RefusedRestorePointOffersToGoOnOrStop) {
  struct Case {
    int errorAnswer;
    bool goOn;
  };
  for (const Case c : {Case{IDOK, true}, Case{IDCANCEL, false}}) {
    auto asked = std::async(std::launch::async, [] { return AskForRestorePoint(nullptr, kTexts); });
    ASSERT_TRUE(Answer(L"System Restore", IDYES));
    ASSERT_TRUE(asked.get());
    auto run =
        std::async(std::launch::async, [] { return RunSystemRestorePoint(kTexts, true, nullptr); });
    ASSERT_TRUE(Answer(L"Error Title", c.errorAnswer));
    EXPECT_EQ(run.get(), c.goOn);
    EXPECT_TRUE(NoBox(L"System Restore"));
  }
}

TEST(RestorePoint, NoCleansWithoutARestorePoint) {
  auto asked = std::async(std::launch::async, [] { return AskForRestorePoint(nullptr, kTexts); });
  ASSERT_TRUE(Answer(L"System Restore", IDNO));
  EXPECT_FALSE(asked.get());
  EXPECT_TRUE(RunSystemRestorePoint(kTexts, false, nullptr));
  EXPECT_TRUE(NoBox(L"Error Title"));
}

}  // namespace
}  // namespace velmora
