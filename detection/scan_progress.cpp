// The progress value and the item text of the trace and file bands.
#include "detection/scan_state.h"

namespace velmora {

void ReportTraceProgress(ScanState& state, std::u16string_view text) {
  state.currentItemText.Set(text);
  const std::uint32_t scanned = ++state.tracesScanned;
  const std::uint32_t records = state.traceRecordCount;
  const std::uint32_t before = state.scanProgress;
  std::uint32_t progress = 30;
  if (scanned < records)
    progress = static_cast<std::uint32_t>(static_cast<double>(scanned) / records * 30);
  state.scanProgress = progress;
  state.Invalidate(ScanControl::kScannedFileNameStatic);
  // The bar repaints only when its percent changes; the texts on every record (the system
  // merges pending repaints).
  if (progress != before) state.Invalidate(ScanControl::kIndicatorBar);
  state.Invalidate(ScanControl::kTopMiddlePanelStatic);
}

void ReportFileProgress(ScanState& state, std::u16string_view path,
                        std::u16string_view onlineLookupText) {
  state.currentItemText.Set(path);
  const std::uint32_t scanned = ++state.filesScanned;
  const std::uint32_t files = state.moduleFileCount;
  if (scanned >= files) {
    // Exactly 90 after the last file, whatever the formula rounds to.
    state.scanProgress = 90;
    state.currentItemText.Set(onlineLookupText);
  } else {
    state.scanProgress = static_cast<std::uint32_t>(static_cast<double>(scanned) / files * 60 + 30);
  }
  state.Invalidate(ScanControl::kScannedFileNameStatic);
  state.Invalidate(ScanControl::kIndicatorBar);
  state.Invalidate(ScanControl::kTopLeftPanelStatic);
}

bool CreepScanProgress(ScanState& state) {
  std::uint32_t value = state.scanProgress.load();
  while (value < 99) {
    if (state.scanProgress.compare_exchange_weak(value, value + 1)) return true;
  }
  return false;
}

}  // namespace velmora
