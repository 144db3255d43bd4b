// The scan thread. It loads a private copy of the TRACE_SIGNATURES resource, runs the phases
// in order and frees each phase's data as soon as the phase is done.
#include "scan/scan_driver_win32.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "scan/location_tokens_win32.h"
#include "scan/trace_database.h"
#include "scan/trace_text_decoder_win32.h"
#include "shell/diagnostics_win32.h"

namespace velmora {

volatile std::uint32_t traceRecordCount = 0;
SYSTEMTIME scanStartTime = {};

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

void ReportCount(const char16_t* what, std::uint32_t count) {
  WriteDiagnosticLine(std::u16string(what) +
                      reinterpret_cast<const char16_t*>(std::to_wstring(count).c_str()));
}

}  // namespace

unsigned __stdcall ScanThread(void*) {
  const DWORD startTick = GetTickCount();
  (void)startTick;  // the elapsed time of the request is measured from here
  GetLocalTime(&scanStartTime);

  TraceDatabase database;
  {
    ResourceCopy copy = CopyTraceResource();
    AnsiTraceTextDecoder decoder;
    RegistryLocationTokenSource tokenSource;
    traceRecordCount =
        LoadTraceDatabase(copy.bytes.get(), copy.size, database, decoder, tokenSource);
  }
  ReportCount(u"trace records: ", traceRecordCount);
  ReportCount(u"location tokens: ", static_cast<std::uint32_t>(database.tokens.Count()));

  // The trace phase checks the records here.

  database.Release();
  return 0;
}

}  // namespace velmora
