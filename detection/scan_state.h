// The state of a running scan that the interface shows: the progress value, the item being
// examined and the counters. The scan thread writes it; the interface thread reads it while
// painting. Every change is followed by an invalidation of the controls that show it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::size_t kScanTextUnits = 260;  // 259 characters and a terminator

// The controls that show scan state, by role.
enum class ScanControl {
  kIndicatorBar,
  kScannedFileNameStatic,
  kTopLeftPanelStatic,    // files scanned
  kTopMiddlePanelStatic,  // traces scanned
  kTopRightPanelStatic,   // objects detected
  kResultsListClient,
};

// Repaints a control; the interface's implementation calls InvalidateRect on its window.
// Until the window exists nothing needs repainting.
class ScanView {
 public:
  virtual ~ScanView() = default;
  virtual void Invalidate(ScanControl control) = 0;
};

class NoScanView final : public ScanView {
 public:
  void Invalidate(ScanControl) override {}
};

// A short text written by one thread and read by another: a reader always gets a whole
// text, never half of an old and half of a new one. Held at most 259 characters.
class SharedText {
 public:
  void Set(std::u16string_view text) {
    const std::size_t length = text.size() < kScanTextUnits ? text.size() : kScanTextUnits - 1;
    std::lock_guard<std::mutex> lock(mutex_);
    std::u16string_view::traits_type::copy(text_.data(), text.data(), length);
    text_[length] = u'\0';
    length_ = length;
  }
  std::u16string Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::u16string(text_.data(), length_);
  }

 private:
  mutable std::mutex mutex_;
  std::array<char16_t, kScanTextUnits> text_{};
  std::size_t length_ = 0;
};

struct ScanState {
  std::atomic<std::uint32_t> scanProgress{0};  // 0-30 traces, 30-90 files, 90-99 waiting, 100
  SharedText currentItemText;
  std::atomic<std::uint32_t> tracesScanned{0};
  std::atomic<std::uint32_t> filesScanned{0};
  std::atomic<std::uint32_t> traceRecordCount{0};
  std::atomic<std::uint32_t> moduleFileCount{0};
  std::atomic<std::uint32_t> processCount{0};
  ScanView* view = nullptr;  // null: nothing to repaint

  void Invalidate(ScanControl control) const {
    if (view != nullptr) view->Invalidate(control);
  }
};

// Called once for every trace record that is checked, before the check, with its location
// text: the trace band runs from 0 to 30.
void ReportTraceProgress(ScanState& state, std::u16string_view text);

// Called once for every module file, before it is opened: the file band runs from 30 to 90,
// and after the last file the item text becomes `onlineLookupText`.
void ReportFileProgress(ScanState& state, std::u16string_view path,
                        std::u16string_view onlineLookupText);

// One tick of the waiting band's creep (90 to 99, a tick a second while the lookup runs):
// raises the value by one and returns true while it is below 99; returns false, changing
// nothing, once it is 99 or more. The raise is a compare-exchange, so the 100 the scan sets
// at its end is never overwritten by a tick that read 98.
bool CreepScanProgress(ScanState& state);

}  // namespace velmora
