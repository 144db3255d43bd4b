// The scan thread. It loads a private copy of the TRACE_SIGNATURES resource, runs the phases
// in order and frees each phase's data as soon as the phase is done.
#include "scan/scan_driver_win32.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/diagnostics_win32.h"
#include "base/trace_text_decoder_win32.h"
#include "base/unique_handle_win32.h"
#include "fingerprint/module_phases_win32.h"
#include "lookup/lookup_client_win32.h"
#include "lookup/request_document.h"
#include "traces/location_tokens_win32.h"
#include "traces/trace_database.h"
#include "traces/trace_probe_win32.h"

namespace velmora {

SYSTEMTIME scanStartTime = {};
SYSTEMTIME scanEndTime = {};

namespace {
// Written by the scan thread; read after it has ended.
bool lookupCompleted = false;
}  // namespace

bool LookupCompleted() { return lookupCompleted; }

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

ScannedModuleFiles scannedModules;

}  // namespace

const ScannedModuleFiles& ScannedModules() { return scannedModules; }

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

// A location as the diagnostic output lists it, with the rule that excludes it.
std::u16string LocationLine(const DetectionLocation& location) {
  if (location.excludedBy.empty()) return u"  " + location.text;
  return u"  " + location.text + u" (excluded: " + location.excludedBy + u")";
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
        WriteDiagnosticLine(LocationLine(location));
    }
  });
}

// The digests of a fingerprinted module file, by its path as the module list has it (lower
// case); false for a file that was not fingerprinted.
bool ModuleDigestsOf(const ModuleScan& moduleScan, std::u16string_view path, std::u16string& md5,
                     std::u16string& sha1) {
  const std::u16string lower = LowerCaseName(path);
  for (std::size_t i = 0; i < moduleScan.sectionPaths.size(); ++i) {
    if (i < moduleScan.sectionDigests.size() && moduleScan.sectionPaths[i] == lower) {
      md5 = moduleScan.sectionDigests[i].md5;
      sha1 = moduleScan.sectionDigests[i].sha1;
      return true;
    }
  }
  return false;
}

// The lookup service's findings become detections of the shared list, with the digests of
// their files for the exclusion rules.
class DetectionListSink final : public LookupFindingSink {
 public:
  explicit DetectionListSink(const ModuleScan& moduleScan) : moduleScan_(moduleScan) {}
  void AddLookupDetection(std::u16string_view name, std::u16string_view path) override {
    std::u16string md5;
    std::u16string sha1;
    ModuleDigestsOf(moduleScan_, path, md5, sha1);
    SharedDetectionList().AddLookupDetection(name, path, md5, sha1);
  }

 private:
  const ModuleScan& moduleScan_;
};

// The major and minor Windows version the request reports.
void WindowsVersion(std::uint32_t& major, std::uint32_t& minor) {
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version)) {
    major = version.dwMajorVersion;
    minor = version.dwMinorVersion;
  }
}

// A diagnostic file in the working directory: the raw bytes in one write, no byte-order
// mark. A file that cannot be created is skipped.
void WriteDiagnosticFile(const wchar_t* name, const void* bytes, std::size_t size) {
  UniqueFile file(
      CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file || size > MAXDWORD) return;
  DWORD written = 0;
  WriteFile(file.Get(), bytes, static_cast<DWORD>(size), &written, nullptr);
}

void ListLookupDetections() {
  SharedDetectionList().Read(
      [](const std::vector<Detection>& all, const DetectionCounters& counts) {
        WriteDiagnosticCount(u"lookup objects: ", counts.lookupObjectCount);
        for (const Detection& detection : all) {
          if (detection.source != DetectionSource::kLookupService) continue;
          WriteDiagnosticLine(u"lookup detection: " + detection.name);
          for (const DetectionLocation& location : detection.locations)
            WriteDiagnosticLine(LocationLine(location));
        }
      });
}

// Builds, writes (with -d) and compresses the request, then uploads it until an answer
// completes. A connection that fails, or an answer that is cut off, asks the host whether to
// send the same bytes again. False when the host gave up.
bool RunRequestAndLookup(ScanHost& host, const ScanSettings& settings, ScanState& state,
                         const ModuleScan& moduleScan, std::uint32_t elapsedSeconds) {
  RequestGeneral general;
  general.elapsedSeconds = elapsedSeconds;
  WindowsVersion(general.osMajor, general.osMinor);
  general.languageTag = settings.languageTag;
  general.refer = settings.refer;
  general.fileSectionCount = moduleScan.sectionCount;
  general.traceObjectCount = traceObjectCount;
  std::u16string document;
  // The list holds trace detections only so far, all of them in the request: the excluded
  // ones too, which are still found (so not the counter, which leaves them out).
  SharedDetectionList().Read([&](const std::vector<Detection>& all, const DetectionCounters&) {
    BuildRequestDocument(general, all, static_cast<std::uint32_t>(all.size()),
                         moduleScan.sectionsText, document);
  });

  StartNetwork();
  if (settings.diagnosticOutput) {
    WriteDiagnosticFile(L"request.txt", DocumentBytes(document), DocumentSize(document));
    WriteDiagnosticFile(L"unscannable files.txt", moduleScan.unscannableList.data(),
                        moduleScan.unscannableList.size() * sizeof(char16_t));
  }
  CompressedDocument compressed;
  const bool packed =
      CompressRequestDocument(DocumentBytes(document), DocumentSize(document), compressed);
  std::u16string().swap(document);

  AnswerAccumulator answer(moduleScan.sectionPaths);
  AnsiTraceTextDecoder decoder;
  DetectionListSink sink(moduleScan);
  bool complete = false;
  WriteDiagnosticLine(u"phase: lookup");
  while (packed) {
    const UploadResult result = UploadLookupRequest(LookupService(), compressed.bytes.get(),
                                                    compressed.size, answer, decoder, sink);
    if (result == UploadResult::kComplete) {
      complete = true;
      break;
    }
    WriteDiagnosticLine(result == UploadResult::kNoConnection ? u"lookup: no connection"
                                                              : u"lookup: answer cut off");
    if (!host.RetryLookup()) break;
  }
  if (complete) {
    // The end time first: whoever sees 100 reads it.
    GetLocalTime(&scanEndTime);
    state.scanProgress = 100;
    state.Invalidate(ScanControl::kIndicatorBar);
    WriteDiagnosticLine(u"lookup: complete");
    ListLookupDetections();
  } else {
    WriteDiagnosticLine(u"lookup: given up");
    compressed = {};
    host.LookupGivenUp();
  }
  EndNetwork();
  lookupCompleted = complete;
  return complete;
}

}  // namespace

unsigned __stdcall ScanThread(void* hostPointer) {
  ScanHost& host = *static_cast<ScanHost*>(hostPointer);
  const ScanSettings settings = host.Settings();
  ScanState& state = SharedScanState();
  const DWORD startTick = GetTickCount();
  GetLocalTime(&scanStartTime);
  // The 64-bit module lister starts now, while the trace phase runs, and waits for the module
  // phase.
  SystemProcessModuleSource processes;
  processes.StartModuleLister();

  // One line as each phase begins, for whoever follows a scan from a shell.
  WriteDiagnosticLine(u"phase: trace check");
  RunTracePhase(state);
  // The objects found so far are the trace part of the request, excluded ones included.
  const DetectionCounters traceCounters = SharedDetectionList().Counters();
  traceObjectCount = traceCounters.objectsDetected + traceCounters.excludedObjects;

  // The module and report phases; the file sections stay for the request.
  WriteDiagnosticLine(u"phase: module list");
  const ModuleScan moduleScan = RunModulePhases(state, processes, settings.onlineLookupText);
  scannedModules = {moduleScan.sectionPaths, moduleScan.sectionDigests};
  // A file the traces found may be a module file, whose digests an exclusion rule names.
  SharedDetectionList().ExcludeByDigests(
      [&](std::u16string_view path, std::u16string& md5, std::u16string& sha1) {
        return ModuleDigestsOf(moduleScan, path, md5, sha1);
      });
  // The request reports the trace, module and report phases only; a retried upload sends
  // the same value.
  const std::uint32_t elapsedSeconds = (GetTickCount() - startTick) / 1000;

  RunRequestAndLookup(host, settings, state, moduleScan, elapsedSeconds);
  return 0;
}

}  // namespace velmora
