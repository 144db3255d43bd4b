// The trace phase over the synthetic 60,000-record database (or the container named by the
// environment variable VELMORA_BENCH_CONTAINER, a Windows path, such as the shipped one),
// against a bare loop that makes the same file and registry calls for the same records, in the
// same process and prefix. Prints trace_phase_ms, bare_calls_ms (the fastest of several
// interleaved runs each) and trace_phase_records_per_s.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/trace_text_decoder_win32.h"
#include "traces/location_tokens_win32.h"
#include "traces/trace_check.h"
#include "traces/trace_probe_win32.h"

namespace {

using namespace velmora;

// One call the trace phase made, as the bare loop repeats it.
struct Call {
  int kind;  // 0 file, 1 key, 2 value
  RegistryRoot root;
  std::u16string path;  // file path or subkey
  std::u16string value;
  bool view64;
};

// Answers like the machine and writes down every question.
class RecordingProbe final : public TraceProbe {
 public:
  std::vector<Call> calls;
  bool FileOpens(std::u16string_view path) override {
    calls.push_back({0, RegistryRoot::kLocalMachine, std::u16string(path), {}, false});
    return machine_.FileOpens(path);
  }
  bool KeyOpens(RegistryRoot root, std::u16string_view subkey, bool view64) override {
    calls.push_back({1, root, std::u16string(subkey), {}, view64});
    return machine_.KeyOpens(root, subkey, view64);
  }
  bool ValuePresent(RegistryRoot root, std::u16string_view subkey, std::u16string_view value,
                    bool view64) override {
    calls.push_back({2, root, std::u16string(subkey), std::u16string(value), view64});
    return machine_.ValuePresent(root, subkey, value, view64);
  }

 private:
  MachineTraceProbe machine_;
};

HKEY Predefined(RegistryRoot root) {
  const HKEY keys[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                       HKEY_CURRENT_CONFIG};
  return keys[static_cast<int>(root)];
}

// The same calls with nothing around them: no extraction, no progress, no bookkeeping.
void BareCalls(const std::vector<Call>& calls) {
  BYTE data[520];
  for (const Call& call : calls) {
    const auto* path = reinterpret_cast<const wchar_t*>(call.path.c_str());
    if (call.kind == 0) {
      HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      continue;
    }
    HKEY key = nullptr;
    const REGSAM access = KEY_READ | (call.view64 ? KEY_WOW64_64KEY : 0);
    if (RegOpenKeyExW(Predefined(call.root), path, 0, access, &key) != ERROR_SUCCESS) continue;
    if (call.kind == 2) {
      DWORD size = sizeof data;
      RegQueryValueExW(key, reinterpret_cast<const wchar_t*>(call.value.c_str()), nullptr, nullptr,
                       data, &size);
    }
    RegCloseKey(key);
  }
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main() {
  std::string path = VELMORA_BENCH_SYNTHETIC_CONTAINER;
  for (char& c : path) c = c == '/' ? '\\' : c;
  path = "Z:" + path;
  if (const char* other = std::getenv("VELMORA_BENCH_CONTAINER")) path = other;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> container(std::istreambuf_iterator<char>(in), {});
  AnsiTraceTextDecoder decoder;
  RegistryLocationTokenSource tokens;
  TraceDatabase database;
  const std::uint32_t records =
      LoadTraceDatabase(container.data(), container.size(), database, decoder, tokens);
  const TraceCheckSettings settings = ThisMachineTraceSettings();
  const TraceDiagnostics quiet = [](std::u16string_view) {};

  RecordingProbe recorder;
  {
    ScanState state;
    state.traceRecordCount = records;
    DetectionList detections;
    CheckTraces(database, recorder, settings, state, detections, quiet);
  }

  double phase = 1e300, bare = 1e300;
  for (int round = 0; round < 5; ++round) {
    LARGE_INTEGER t0, t1, t2;
    QueryPerformanceCounter(&t0);
    {
      ScanState state;
      state.traceRecordCount = records;
      DetectionList detections(&state);
      MachineTraceProbe probe;
      CheckTraces(database, probe, settings, state, detections, quiet);
    }
    QueryPerformanceCounter(&t1);
    BareCalls(recorder.calls);
    QueryPerformanceCounter(&t2);
    phase = std::min(phase, Milliseconds(t0, t1));
    bare = std::min(bare, Milliseconds(t1, t2));
  }
  std::printf("trace_records = %u\ntrace_calls = %zu\n", records, recorder.calls.size());
  std::printf("trace_phase_ms = %.3f\nbare_calls_ms = %.3f\n", phase, bare);
  std::printf("trace_phase_records_per_s = %.0f\n", records / (phase / 1000.0));
  return 0;
}
