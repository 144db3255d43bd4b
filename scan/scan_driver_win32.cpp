// The scan thread. It loads a private copy of the TRACE_SIGNATURES resource, runs the phases
// in order and frees each phase's data as soon as the phase is done.
#include "scan/scan_driver_win32.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/diagnostics_win32.h"
#include "fingerprint/module_phases_win32.h"
#include "scan/location_tokens_win32.h"
#include "scan/trace_database.h"
#include "scan/trace_probe_win32.h"
#include "scan/trace_text_decoder_win32.h"

namespace velmora {

SYSTEMTIME scanStartTime = {};
SYSTEMTIME scanEndTime = {};

ScanState& SharedScanState() {
  static ScanState state;
  return state;
}

DetectionList& SharedDetectionList() {
  static DetectionList list(&SharedScanState());
  return list;
}

std::uint32_t traceObjectCount = 0;

namespace {

// A copy of the trace resource: the loader gets bytes the scan owns, and the copy is freed
// as soon as the records are loaded. Empty when the resource is missing.
struct ResourceCopy {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

ResourceCopy CopyTraceResource() {
  ResourceCopy copy;
  HRSRC found = FindResourceW(nullptr, L"IDR_TRACE_SIGNATURES", L"TRACE_SIGNATURES");
  if (found == nullptr) return copy;
  HGLOBAL loaded = LoadResource(nullptr, found);
  const DWORD size = SizeofResource(nullptr, found);
  const void* locked = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (locked == nullptr || size == 0) return copy;
  copy.bytes.reset(new (std::nothrow) std::uint8_t[size]);
  if (!copy.bytes) return copy;
  std::memcpy(copy.bytes.get(), locked, size);
  copy.size = size;
  return copy;
}

// Loads the trace database, checks every record and frees the records again.
void RunTracePhase(ScanState& state) {
  TraceDatabase database;
  AnsiTraceTextDecoder decoder;
  {
    ResourceCopy copy = CopyTraceResource();
    RegistryLocationTokenSource tokenSource;
    state.traceRecordCount =
        LoadTraceDatabase(copy.bytes.get(), copy.size, database, decoder, tokenSource);
  }
  WriteDiagnosticCount(u"trace records: ", state.traceRecordCount);
  WriteDiagnosticCount(u"location tokens: ", database.tokens.Count());

  const TraceCheckSettings settings = ThisMachineTraceSettings();
  MachineTraceProbe probe;
  CheckTraces(database, probe, settings, state, SharedDetectionList(), WriteDiagnosticLine);
  database.Release();

  WriteDiagnosticCount(u"traces checked: ", state.tracesScanned);
  SharedDetectionList().Read([](const std::vector<Detection>& all, const DetectionCounters&) {
    for (const Detection& detection : all) {
      WriteDiagnosticLine(u"detection: " + detection.name);
      for (const DetectionLocation& location : detection.locations)
        WriteDiagnosticLine(u"  " + location.text);
    }
  });
}

}  // namespace

unsigned __stdcall ScanThread(void*) {
  ScanState& state = SharedScanState();
  const DWORD startTick = GetTickCount();
  (void)startTick;  // the elapsed time of the request is measured from here
  GetLocalTime(&scanStartTime);
  // The 64-bit module lister starts now, while the trace phase runs, and waits for the module
  // phase.
  SystemProcessModuleSource processes;
  processes.StartModuleLister();

  RunTracePhase(state);
  // The objects found so far are the trace part of the request.
  traceObjectCount = SharedDetectionList().Counters().objectsDetected;

  // The module and report phases; the file sections stay for the request.
  const ModuleScan moduleScan = RunModulePhases(state, processes);

  // Until the lookup exchange exists, the scan is complete after the report phase: 100 opens
  // the results page.
  GetLocalTime(&scanEndTime);
  state.scanProgress = 100;
  state.Invalidate(ScanControl::kIndicatorBar);
  return 0;
}

}  // namespace velmora
