// Program entry: the start-up sequence, the window, the message loop. The program ends when
// the main window is destroyed; a running scan is not waited for.
//
// "/scan" (and the other switches of shell/unattended_options.h) runs the scan at once
// without a window or a prompt, prints its progress and summary on the console and ends with
// an exit code that says what was found. The interface's option reader ("-l=", "-d") gets
// the command line without the switches.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>

#include <optional>
#include <string>

#include "base/diagnostics_win32.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "lookup/lookup_client_win32.h"
#include "scan/scan_driver_win32.h"
#include "shell/administration_win32.h"
#include "shell/console_output_win32.h"
#include "shell/interface_language_win32.h"
#include "shell/main_window_win32.h"
#include "shell/program_version_win32.h"
#include "shell/quarantine_command_win32.h"
#include "shell/single_instance_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/skin_fonts_win32.h"
#include "shell/skin_images_win32.h"
#include "shell/startup_version_win32.h"
#include "shell/string_tables_win32.h"
#include "shell/taskbar_progress_win32.h"
#include "shell/unattended_options.h"
#include "shell/unattended_scan_win32.h"
#include "shell/window_scan_host_win32.h"
#include "ui/keyboard_focus_win32.h"
#include "ui/pages_win32.h"

namespace {

void ShowStartUpError(const wchar_t* text) {
  const std::wstring title =
      velmora::ToWide(velmora::SharedStringTable()[velmora::Text::kScannerWindowTitle]);
  MessageBoxW(nullptr, text, title.c_str(), MB_ICONERROR);
}

// Bad switches, or another copy busy: the unattended mode's error code.
constexpr int kErrorExitCode = 2;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int showCommand) {
  using namespace velmora;
  const ParsedCommandLine parsed =
      ParseUnattendedCommandLine(ToUtf16(commandLine != nullptr ? commandLine : L""));
  const UnattendedOptions& options = parsed.options;
  // A bad setting value for the window is shown in its error box, once the texts are loaded.
  const bool windowShowsError =
      parsed.settingError && !options.scan && !IsQuarantineCommand(options);
  if (!parsed.error.empty() && !windowShowsError) {
    OpenUnattendedConsole(options.quiet);
    WriteDiagnosticLine(u"error: " + parsed.error);
    WriteDiagnosticLine(
        u"usage: velmora.exe /scan [/clean [/restorepoint]] [/log=<path>] [/report=<path>] "
        u"[/quiet] [/service=<host>[:<port>]] [/exclude=<file>] | /quarantine | "
        u"/restore=<run id>|<item id>|all [/force]");
    return kErrorExitCode;
  }
  if (options.scan || IsQuarantineCommand(options)) OpenUnattendedConsole(options.quiet);
  // One scan or cleaning at a time in the session: a script's scan waits for nobody and
  // says why it did not run. A second window is not opened either: the running one comes to
  // the front. Only when no window turns up (a copy that hangs before it has one, or another
  // program squatting on the name) does this copy go on, so the scanner can never be kept
  // from starting that way.
  std::optional<SessionMarker> busyMarker;
  std::optional<SessionMarker> windowMarker;
  // A restore waits for no cleaning either: both write the quarantine.
  if (options.scan || options.restore) {
    busyMarker = SessionMarker::Take(kBusyMarker);
    if (!busyMarker) {
      WriteDiagnosticLine(
          u"error: another copy of the scanner is scanning or cleaning now; try again when it "
          u"has finished");
      WriteDiagnosticLine(u"exit code: 2 (error)");
      return kErrorExitCode;
    }
  } else if (!options.listQuarantine) {
    windowMarker = SessionMarker::Take(kWindowMarker);
    if (!windowMarker && BringRunningWindowForward()) return 0;
  }
  // The quarantine's commands need neither the network nor the window.
  if (IsQuarantineCommand(options)) return RunQuarantineCommand(options);
  const std::wstring rest = ToWide(parsed.rest);

  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  // The scan state and the detections start empty (static storage); the exit page starts
  // unbuilt with option 1 until the configuration says otherwise.
  ResetNavigation();
  BuildProgramVersionText();
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  // The taskbar progress is a Windows 7 feature only; newer versions leave it off.
  if (GetVersionExW(&version))
    taskbarProgressEnabled = version.dwMajorVersion == 6 && version.dwMinorVersion == 1;
  // Diagnostics off, the user's language and its tag, then the command line.
  SetUpInterfaceLanguage(rest.c_str());
  LoadStringTables();

  // An organisation's own lookup service and exclusions, from the command line and the
  // machine policy. A setting that is wrong stops the run before anything is asked or
  // scanned: the window shows why, an unattended run says it and ends with code 2.
  std::u16string settingError = parsed.error;
  if (settingError.empty()) {
    settingError = ApplyAdministration(options, SharedInterfaceLanguage().diagnosticOutput);
  }
  if (!settingError.empty()) {
    if (!options.scan) {
      ShowStartUpError(ToWide(settingError).c_str());
    } else {
      WriteDiagnosticLine(u"error: " + settingError);
      WriteDiagnosticLine(u"exit code: 2 (error)");
    }
    return kErrorExitCode;
  }
  // Network start-up and the version check, asking while the service cannot be reached;
  // Cancel there ends the program before anything shows. Without a window nobody is asked:
  // an unreachable service skips the check.
  if (options.scan) {
    CheckVersionUnattended();
  } else if (!CheckVersionAtStartUp()) {
    return 0;
  }

  LoadSkinConfig();
  TakeConfiguredExitChoice();
  if (options.scan) {
    const int code = RunUnattendedScan(options);
    EndNetwork();
    return code;
  }

  CreateSkinFonts();
  const WindowOrigin origin = MainWindowOrigin();
  if (!RegisterMainWindowClass(instance)) {
    ShowStartUpError(L"RegisterClassEx failed!");
    return 1;
  }
  LoadSkinImages();
  CreateShellBrushes();
  CreateFocusMarkPen();
  HWND window = CreateMainWindow(instance, origin);
  if (window == nullptr) {
    ShowStartUpError(L"CreateWindow() failed!");
    return 1;
  }
  // The lookup's connection prompt belongs to the window, and Cancel there closes it.
  SetScanHostWindow(window);
  CreateStartPageControls();
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  // Yes in the update prompt opens the download page and closes the window.
  OfferUpdateIfNewer(window);

  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) break;
    if (HandleWindowKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  SharedDetectionList().Clear();
  EndNetwork();
  return static_cast<int>(message.wParam);
}
