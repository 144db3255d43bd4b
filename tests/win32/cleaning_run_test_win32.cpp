// A cleaning run for real: the restore-point question, then the progress dialog, the prompts
// answered from another thread, the files removed or left.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/wide_text_win32.h"
#include "clean/cleaning_run_win32.h"

namespace velmora {
namespace {

// The two box titles must differ, since the user threads below tell the windows apart by them. The
// wait text and the last caption are repeated as literals further down, so a change here has to be
// made there too.
const CleaningRunTexts kTexts = {
    {u"System Restore", u"Create a restore point?", u"Disabled Title", u"Restore is off.",
     u"Error Title", u"Restore point failed.", u"Quintaro Velmora Cleaning"},
    u"Please wait ...",
    u"Quintaro Velmora",
};

// CREATE_ALWAYS empties a leftover from an earlier run. The handle is closed at once because,
// opened with no sharing, it would keep the cleaning from deleting the file.
std::wstring PlantFile(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring path = std::wstring(temp) + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(file);
  return path;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Looks every 20 ms, at most 500 times, so it gives up with nullptr after about ten seconds.
// #32770 is the system's dialog class, which message boxes have too.
HWND WaitForWindow(const wchar_t* title) {
  for (int waited = 0; waited < 10000; waited += 20) {
    if (HWND window = FindWindowW(L"#32770", title)) return window;
    Sleep(20);
  }
  return nullptr;
}

// The progress dialog: the #32770 window whose group box says so.
HWND FindProgressDialog() {
  HWND window = nullptr;
  // Passing the last window found makes the search go on after it, so other open dialogs are
  // stepped over until the text matches.
  while ((window = FindWindowExW(nullptr, window, L"#32770", nullptr)) != nullptr) {
    wchar_t text[64] = {};
    GetDlgItemTextW(window, 1003, text, 64);
    if (std::wstring(text) == L"Please wait ...") return window;
  }
  return nullptr;
}
HWND WaitForProgressDialog() {
  for (int waited = 0; waited < 10000; waited += 20) {
    if (HWND window = FindProgressDialog()) return window;
    Sleep(20);
  }
  return nullptr;
}

// The dialog lives in the program's resources.
HINSTANCE ProgramResources() {
  // Loaded on the first call and kept for the later ones; mapped as a data file, the program gives
  // its resources without running its code.
  static const HMODULE program = [] {
    std::string path = "Z:" VELMORA_TEST_PROGRAM;
    for (char& c : path) c = c == '/' ? '\\' : c;
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }();
  return program;
}

// Posts the message a click would send. Posting returns at once, so the user thread does not wait
// for whatever the box does in answer.
void Press(HWND box, int button) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

TEST(CleaningRun, ProgressDialogStaysUntilTheRunEndsThenFilesAreGone) {
  DetectionList list;
  const std::wstring a = PlantFile(L"velmora_run_a.dll");
  const std::wstring b = PlantFile(L"velmora_run_b.dll");
  list.AddTraceDetection(u"adware.a", ToUtf16(a), LocationKind::kFile);
  list.AddTraceDetection(u"adware.b", ToUtf16(b), LocationKind::kFile);
  // Nothing in this test creates the key, so this trace is the one expected as left, beside the
  // two files expected as removed.
  list.AddTraceDetection(u"adware.b", u"HKEY_CURRENT_USER\\Software\\VelmoraNone",
                         LocationKind::kRegistryKey);

  // Written by the user thread and read only after join(), so they need no lock.
  bool askedAlone = false;
  bool dialogSurvived = false;
  std::wstring caption;
  std::thread user([&] {
    // The question first, with no "Please wait" behind it.
    HWND question = WaitForWindow(L"System Restore");
    if (question == nullptr) return;
    // Time for a progress dialog that came too early to show up; without it the check could pass
    // just by being quick.
    Sleep(300);
    askedAlone = FindProgressDialog() == nullptr;
    Press(question, IDYES);
    // Wine refuses the restore point: the prompt stands over the running dialog, which
    // Escape, the system menu and a plain close all leave where it is.
    HWND error = WaitForWindow(L"Error Title");
    HWND progress = WaitForProgressDialog();
    if (error == nullptr || progress == nullptr) return;
    wchar_t title[64] = {};
    GetWindowTextW(progress, title, 64);
    caption = title;
    PostMessageW(progress, WM_COMMAND, IDCANCEL, 0);
    PostMessageW(progress, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(progress, WM_CLOSE, 0, 0);
    // The three messages are only posted, so the dialog needs a moment to handle them before it is
    // checked.
    Sleep(300);
    dialogSurvived =
        IsWindow(progress) && IsWindowVisible(progress) && GetWindow(error, GW_OWNER) == progress;
    // OK lets the run go on without a restore point; Cancel, in the next test, stops it.
    Press(error, IDOK);
  });
  const CleaningRunResult result = RunCleaning(ProgramResources(), nullptr, kTexts, list);
  user.join();
  EXPECT_TRUE(askedAlone);
  EXPECT_TRUE(dialogSurvived);
  EXPECT_EQ(caption, L"Quintaro Velmora");
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.summary.removed, 2u);
  EXPECT_EQ(result.summary.left, 1u);
  EXPECT_FALSE(Exists(a));
  EXPECT_FALSE(Exists(b));
}

TEST(CleaningRun, CancelOnTheRestorePointErrorRemovesNothing) {
  DetectionList list;
  const std::wstring a = PlantFile(L"velmora_run_kept.dll");
  list.AddTraceDetection(u"adware.a", ToUtf16(a), LocationKind::kFile);
  bool refused = false;
  std::thread user([&] {
    if (HWND question = WaitForWindow(L"System Restore")) Press(question, IDYES);
    // Wine's restore client refuses to make restore points.
    HWND error = WaitForWindow(L"Error Title");
    refused = error != nullptr;
    if (error != nullptr) Press(error, IDCANCEL);
  });
  const CleaningRunResult result = RunCleaning(ProgramResources(), nullptr, kTexts, list);
  user.join();
  // Without the error prompt nothing was cancelled, and the checks below would say nothing about
  // Cancel.
  ASSERT_TRUE(refused);
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(result.summary.results.empty());
  EXPECT_TRUE(Exists(a));
  DeleteFileW(a.c_str());
}

}  // namespace
}  // namespace velmora
