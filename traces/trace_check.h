// The trace phase: every record of the trace database is tested against this machine, in
// database order, and every location that exists becomes a detection. The checks only look;
// they reach the machine through TraceProbe.
#pragma once

#include <functional>
#include <string_view>

#include "detection/detection_list.h"
#include "detection/scan_state.h"
#include "traces/registry_views.h"
#include "traces/trace_database.h"

namespace velmora {

// The three questions a trace asks. Any error of the machine means "not present".
class TraceProbe {
 public:
  virtual ~TraceProbe() = default;
  // The file opens for reading; a directory does not count.
  virtual bool FileOpens(std::u16string_view path) = 0;
  // The key opens in the default view of a 32-bit program, or in the 64-bit view.
  virtual bool KeyOpens(RegistryRoot root, std::u16string_view subkey, bool view64) = 0;
  // The key opens and holds the named value (its data is not read).
  virtual bool ValuePresent(RegistryRoot root, std::u16string_view subkey,
                            std::u16string_view valueName, bool view64) = 0;
};

struct TraceCheckSettings {
  bool isWow64 = false;  // the program runs on 64-bit Windows
  OsClass osClass;
};

// Receives the diagnostic lines of malformed registry records, one line a call.
using TraceDiagnostics = std::function<void(std::u16string_view line)>;

// The root key of a root name, compared exactly.
std::optional<RegistryRoot> ParseRegistryRoot(std::u16string_view name);

void CheckTraces(const TraceDatabase& database, TraceProbe& probe,
                 const TraceCheckSettings& settings, ScanState& state, DetectionList& detections,
                 const TraceDiagnostics& diagnostics);

}  // namespace velmora
