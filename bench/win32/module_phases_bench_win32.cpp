// The module and report phases under Wine. Prints "name = value" lines for scripts/bench:
//   module_phase_ms            CollectModuleFiles over this prefix's processes, the 64-bit
//                              module lister started ahead as the scan thread starts it
//   processes, processes_without_paths, module_files (with the 64-bit module lister, which
//                              the benchmark carries as the program does)
//   report_vs_hash_limit       the report phase without the signature inspection, over reading
//                              the same files and taking their MD5 and SHA-1 alone
//   signature_share            the part of the full report phase spent in the signature calls
// The report set is fixed: the system folder's DLLs in name order, until at least 200 files
// and 100 MiB are taken. Every time is the best of several interleaved rounds.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/hash/md5.h"
#include "base/hash/sha1.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "fingerprint/file_report_source_win32.h"
#include "fingerprint/file_sections.h"
#include "fingerprint/module_files.h"
#include "fingerprint/process_modules_win32.h"

namespace velmora {
namespace {

constexpr std::size_t kMinimumFiles = 200;
constexpr std::uint64_t kMinimumBytes = 100ull << 20;
constexpr int kRounds = 9;
constexpr DWORD kTracePhaseStandInMs = 400;
constexpr std::u16string_view kLookupText = u"Online lookup. Please wait...";

volatile std::uint8_t g_sink;

class Stopwatch {
 public:
  Stopwatch() {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&start_);
  }
  double Seconds() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - start_.QuadPart) /
           static_cast<double>(frequency_.QuadPart);
  }

 private:
  LARGE_INTEGER frequency_;
  LARGE_INTEGER start_;
};

// The real source, as the module phase uses it.
class CountingProcessSource final : public ProcessModuleSource {
 public:
  CountingProcessSource() = default;
  explicit CountingProcessSource(std::span<const std::uint8_t> listerImage)
      : system_(listerImage) {}
  std::uint32_t EnumerateProcessIds(ModuleScan& scan) override {
    return system_.EnumerateProcessIds(scan);
  }
  void BuildDriveMapping(ModuleScan& scan) override { system_.BuildDriveMapping(scan); }
  std::uint32_t CountProcessModules(std::uint32_t processId) override {
    return system_.CountProcessModules(processId);
  }
  std::vector<std::u16string> GetProcessModulePaths(std::uint32_t processId,
                                                    const DriveMapping& mapping) override {
    return system_.GetProcessModulePaths(processId, mapping);
  }
  OtherViewModules ListOtherViewModules(std::span<const std::uint32_t> processIds) override {
    return system_.ListOtherViewModules(processIds);
  }
  const std::optional<std::u16string>& ListerReport() const { return system_.ListerReport(); }
  void StartModuleLister() { system_.StartModuleLister(); }

 private:
  SystemProcessModuleSource system_;
};

// The real source; the signature calls are timed, or left out altogether.
class BenchFileSource final : public FileReportSource {
 public:
  explicit BenchFileSource(bool withSignatures) : withSignatures_(withSignatures) {}
  bool ReadWholeFile(const std::u16string& path, FileContent& content) override {
    return system_.ReadWholeFile(path, content);
  }
  VersionStrings ReadFileVersion(const std::u16string& path) override {
    return system_.ReadFileVersion(path);
  }
  VersionLanguages ResourceLanguages() override { return system_.ResourceLanguages(); }
  bool GetSignerCertificate(const std::u16string& path, const FileBytes& file,
                            CertificateInfo& info) override {
    if (!withSignatures_) return false;
    const Stopwatch watch;
    const bool found = system_.GetSignerCertificate(path, file, info);
    signatureSeconds += watch.Seconds();
    return found;
  }
  std::uint32_t VerifyFileTrust(const std::u16string& path, const FileBytes& file) override {
    const Stopwatch watch;
    const std::uint32_t status = system_.VerifyFileTrust(path, file);
    signatureSeconds += watch.Seconds();
    return status;
  }
  double signatureSeconds = 0;

 private:
  SystemFileReportSource system_;
  const bool withSignatures_;
};

std::vector<std::u16string> FixedFileSet(std::uint64_t& totalBytes) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  std::vector<std::pair<std::wstring, std::uint64_t>> found;
  WIN32_FIND_DATAW data;
  const std::wstring base(folder, length);
  HANDLE find = FindFirstFileW((base + L"\\*.dll").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::uint64_t size = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
      found.emplace_back(base + L"\\" + data.cFileName, size);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::u16string> files;
  totalBytes = 0;
  for (const auto& [path, size] : found) {
    if (files.size() >= kMinimumFiles && totalBytes >= kMinimumBytes) break;
    files.push_back(LowerPathCase(ToUtf16(path)));
    totalBytes += size;
  }
  return files;
}

// What the report phase cannot do without: every file read once, its MD5 and its SHA-1. The
// buffer is kept from file to file, as the report phase keeps its own.
double ReadAndHash(const std::vector<std::u16string>& files) {
  const Stopwatch watch;
  std::unique_ptr<std::uint8_t[]> buffer;
  DWORD capacity = 0;
  for (const std::u16string& path : files) {
    const UniqueFile file(CreateFileW(AsWide(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.Get(), &size)) continue;
    const auto bytes = static_cast<DWORD>(size.QuadPart);
    if (bytes + 1 > capacity) {
      buffer.reset(new (std::nothrow) std::uint8_t[bytes + 1]);
      capacity = buffer ? bytes + 1 : 0;
    }
    DWORD read = 0;
    if (!buffer || !ReadFile(file.Get(), buffer.get(), bytes, &read, nullptr)) continue;
    g_sink = Md5Digest(buffer.get(), read)[0];
    g_sink = Sha1Digest(buffer.get(), read)[0];
  }
  return watch.Seconds();
}

double ReportPhase(const std::vector<std::u16string>& files, BenchFileSource& source) {
  ModuleScan scan;
  scan.moduleFiles = files;
  ScanState state;
  state.moduleFileCount = static_cast<std::uint32_t>(files.size());
  const Stopwatch watch;
  BuildFileSections(scan, state, source, kLookupText);
  const double seconds = watch.Seconds();
  g_sink = static_cast<std::uint8_t>(scan.sectionsText.size());
  return seconds;
}

int Run() {
  double bestModulePhase = 1e9;
  // As the scan thread runs it: the lister is started before the trace phase, which takes far
  // longer than a process start (kTracePhaseStandIn stands for it here), and waits.
  double bestColdLister = 1e9;
  ModuleScan modules;
  std::optional<std::u16string> listerReport;
  for (int round = 0; round < kRounds; ++round) {
    CountingProcessSource counted;
    counted.StartModuleLister();
    Sleep(kTracePhaseStandInMs);
    modules = ModuleScan();
    const Stopwatch watch;
    CollectModuleFiles(modules, counted);
    bestModulePhase = std::min(bestModulePhase, watch.Seconds());
    listerReport = counted.ListerReport();
    // Started only when the phase asks for it: the process start is paid in the phase.
    CountingProcessSource cold;
    ModuleScan coldModules;
    const Stopwatch coldWatch;
    CollectModuleFiles(coldModules, cold);
    bestColdLister = std::min(bestColdLister, coldWatch.Seconds());
  }
  // The same without the lister: what the 32-bit calls alone give.
  double bestWithout = 1e9;
  CountingProcessSource without{std::span<const std::uint8_t>()};
  ModuleScan only32;
  for (int round = 0; round < kRounds; ++round) {
    only32 = ModuleScan();
    const Stopwatch watch;
    CollectModuleFiles(only32, without);
    bestWithout = std::min(bestWithout, watch.Seconds());
  }
  std::printf("module_phase_ms = %.1f\n", bestModulePhase * 1e3);
  std::printf("module_phase_without_lister_ms = %.1f\n", bestWithout * 1e3);
  std::printf("module_phase_lister_started_in_phase_ms = %.1f\n", bestColdLister * 1e3);
  std::printf("processes_with_paths_without_lister = %u\n", only32.processesWithPaths);
  std::printf("module_files_without_lister = %zu\n", only32.moduleFiles.size());
  std::printf("processes = %zu\n", modules.processIds.size());
  std::printf("processes_without_paths = %zu\n",
              modules.processIds.size() - modules.processesWithPaths);
  std::printf("processes_with_paths = %u\n", modules.processesWithPaths);
  if (listerReport) std::printf("%ls\n", ToWide(*listerReport).c_str());
  std::printf("module_files = %zu\n", modules.moduleFiles.size());

  std::uint64_t totalBytes = 0;
  const std::vector<std::u16string> files = FixedFileSet(totalBytes);
  if (files.size() < kMinimumFiles || totalBytes < kMinimumBytes) {
    std::fprintf(stderr, "only %zu files, %llu bytes in the system folder\n", files.size(),
                 static_cast<unsigned long long>(totalBytes));
    return 1;
  }
  std::printf("report_files = %zu\n", files.size());
  std::printf("report_mib = %.1f\n", static_cast<double>(totalBytes) / (1 << 20));

  // One untimed pass brings every file into the cache.
  ReadAndHash(files);
  double bestHash = 1e9;
  double bestReport = 1e9;
  double bestFull = 1e9;
  double fullSignature = 0;
  for (int round = 0; round < kRounds; ++round) {
    bestHash = std::min(bestHash, ReadAndHash(files));
    BenchFileSource withoutSignatures(false);
    bestReport = std::min(bestReport, ReportPhase(files, withoutSignatures));
    BenchFileSource full(true);
    const double seconds = ReportPhase(files, full);
    if (seconds < bestFull) {
      bestFull = seconds;
      fullSignature = full.signatureSeconds;
    }
  }
  std::printf("read_and_hash_ms = %.1f\n", bestHash * 1e3);
  std::printf("report_without_signatures_ms = %.1f\n", bestReport * 1e3);
  std::printf("report_full_ms = %.1f\n", bestFull * 1e3);
  std::printf("signature_ms = %.1f\n", fullSignature * 1e3);
  std::printf("report_vs_hash_limit = %.2f\n", bestReport / bestHash);
  std::printf("signature_share = %.2f\n", fullSignature / bestFull);
  return 0;
}

}  // namespace
}  // namespace velmora

int main() { return velmora::Run(); }
