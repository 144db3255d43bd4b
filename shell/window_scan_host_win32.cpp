/*
 * Answers the scan's questions for the windowed program: the request's settings are gathered
 * afresh from the shared configuration on each call, and the prompt and the closing both act on
 * one stored window handle.
 */
#include "shell/window_scan_host_win32.h"

#include <atomic>

#include "shell/config_reader.h"
#include "shell/interface_language_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/startup_version_win32.h"
#include "shell/string_tables_win32.h"

namespace velmora {

namespace {

// Atomic, so that one thread can set the window while another, running the scan, reads it.
std::atomic<HWND> promptOwner{nullptr};

class WindowHost final : public ScanHost {
 public:
  ScanSettings Settings() override { return InterfaceScanSettings(); }
  bool RetryLookup() override { return AskToRetryConnection(promptOwner); }
  void LookupGivenUp() override {
    // One read into a local, so the null test and the send see the same handle.
    if (HWND owner = promptOwner; owner != nullptr) SendMessageW(owner, WM_CLOSE, 0, 0);
  }
};

}  // namespace

ScanHost& WindowScanHost() {
  static WindowHost host;
  return host;
}

void SetScanHostWindow(HWND window) { promptOwner = window; }

ScanSettings InterfaceScanSettings() {
  ScanSettings settings;
  settings.languageTag = SharedInterfaceLanguage().languageTag;
  settings.refer = ConfigStringView(SharedSkinConfig().refer);
  settings.onlineLookupText = SharedStringTable()[Text::kScannerOnlineLookup];
  settings.diagnosticOutput = SharedInterfaceLanguage().diagnosticOutput;
  return settings;
}

}  // namespace velmora
