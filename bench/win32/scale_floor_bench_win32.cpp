// The yardsticks of the scale benchmark (bench/scale/scale_in_prefix.sh), run in the same prefix,
// with the same host processes, right after the program's scan. Prints "name = value" lines:
//   floor_module_files    the distinct module files, as the module phase lists them
//   hash_floor_ms         every one of those files read whole once, its MD5 and SHA-1: what
//                         the file fingerprint phase cannot do without
//   trust_serial_ms       the trust check of every one of those files, one after another, each
//                         on a new worker thread, as the serial report phase made them
//   trust_serial_kept_ms  the same, one after another on one kept worker thread
//   trust_pool_ms         the same checks on the report phase's workers
//   trust_workers         how many workers that was
//   signer_serial_ms, signer_pool_ms   the same for the signer certificate look-up
//   gather_serial_ms, gather_pool_ms   the whole per-file work of the report phase
// Each time is the best of the rounds given as the first argument (default 2), interleaved.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/hash/md5.h"
#include "base/hash/sha1.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "fingerprint/file_report_source_win32.h"
#include "fingerprint/file_sections.h"
#include "fingerprint/file_workers_win32.h"
#include "fingerprint/module_files.h"
#include "fingerprint/process_modules_win32.h"
#include "fingerprint/signature_win32.h"
#include "fingerprint/trust_worker_win32.h"

namespace velmora {
namespace {

volatile std::uint8_t g_sink;

double Now() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double ReadAndHash(const std::vector<std::u16string>& files) {
  const double start = Now();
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
  return Now() - start;
}

double TrustSerial(const std::vector<std::u16string>& files, bool kept) {
  // As a worker of the pool runs them (one kept trust thread), or a thread per check.
  std::optional<KeptTrustWorker> trust;
  if (kept) trust.emplace();
  const double start = Now();
  for (const std::u16string& path : files)
    g_sink = static_cast<std::uint8_t>(VerifyFileTrust(path));
  return Now() - start;
}

double TrustPool(const std::vector<std::u16string>& files, std::size_t workerCount) {
  const double start = Now();
  std::atomic<std::size_t> next{0};
  ThreadFileWorkers workers;
  workers.Start(workerCount, [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();)
      g_sink = static_cast<std::uint8_t>(VerifyFileTrust(files[i]));
  });
  workers.Join();
  return Now() - start;
}

double Pooled(const std::vector<std::u16string>& files, std::size_t workerCount,
              void (*work)(const std::u16string&)) {
  const double start = Now();
  std::atomic<std::size_t> next{0};
  ThreadFileWorkers workers;
  if (workerCount <= 1) {
    const KeptTrustWorker trust;
    for (const std::u16string& path : files) work(path);
  } else {
    workers.Start(workerCount, [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < files.size();) work(files[i]);
    });
    workers.Join();
  }
  return Now() - start;
}

void ReadHash(const std::u16string& path) {
  const UniqueFile file(CreateFileW(AsWide(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size = {};
  if (!file || !GetFileSizeEx(file.Get(), &size)) return;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size.QuadPart) + 1);
  DWORD read = 0;
  if (!ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(size.QuadPart), &read, nullptr))
    return;
  g_sink = Md5Digest(buffer.data(), read)[0];
  g_sink = Sha1Digest(buffer.data(), read)[0];
}

// Digests alone, of bytes already in memory: what the machine gives the workers at all.
void ComputeOnly(const std::u16string&) {
  static std::vector<std::uint8_t> bytes(256 << 10, 0x5A);
  g_sink = Md5Digest(bytes.data(), bytes.size())[0];
  g_sink = Sha1Digest(bytes.data(), bytes.size())[0];
}

void Signer(const std::u16string& path) {
  CertificateInfo info;
  g_sink = GetSignerCertificate(path, info) ? 1 : 0;
}

void Gather(const std::u16string& path) {
  static SystemFileReportSource source;
  static const VersionLanguages languages = source.ResourceLanguages();
  FileContent content;
  const auto report = GatherFileReport(source, path, path, languages, content);
  g_sink = report ? static_cast<std::uint8_t>(report->size) : 0;
}

int Run(int rounds) {
  ModuleScan scan;
  SystemProcessModuleSource processes;
  CollectModuleFiles(scan, processes);
  // Where the report phase reads each file.
  std::vector<std::u16string> files;
  for (std::size_t i = 0; i < scan.moduleFiles.size(); ++i) {
    files.push_back(i < scan.moduleReadPaths.size() && !scan.moduleReadPaths[i].empty()
                        ? scan.moduleReadPaths[i]
                        : scan.moduleFiles[i]);
  }
  std::printf("floor_module_files = %zu\n", files.size());
  std::fflush(stdout);
  const std::size_t workerCount = FileWorkerCount();
  double hash = 1e9, serial = 1e9, serialKept = 1e9, pool = 1e9;
  for (int round = 0; round < rounds; ++round) {
    hash = std::min(hash, ReadAndHash(files));
    serial = std::min(serial, TrustSerial(files, false));
    serialKept = std::min(serialKept, TrustSerial(files, true));
    pool = std::min(pool, TrustPool(files, workerCount));
  }
  std::printf("hash_floor_ms = %.1f\n", hash * 1e3);
  std::printf("trust_serial_ms = %.1f\n", serial * 1e3);
  std::printf("trust_serial_kept_ms = %.1f\n", serialKept * 1e3);
  std::printf("trust_pool_ms = %.1f\n", pool * 1e3);
  std::printf("trust_workers = %zu\n", workerCount);
  double hashPool = 1e9, computeSerial = 1e9, computePool = 1e9;
  for (int round = 0; round < rounds; ++round) {
    hashPool = std::min(hashPool, Pooled(files, workerCount, ReadHash));
    computeSerial = std::min(computeSerial, Pooled(files, 1, ComputeOnly));
    computePool = std::min(computePool, Pooled(files, workerCount, ComputeOnly));
  }
  std::printf("hash_floor_pool_ms = %.1f\n", hashPool * 1e3);
  std::printf("compute_serial_ms = %.1f\ncompute_pool_ms = %.1f\n", computeSerial * 1e3,
              computePool * 1e3);
  double signerSerial = 1e9, signerPool = 1e9, gatherSerial = 1e9, gatherPool = 1e9;
  for (int round = 0; round < rounds; ++round) {
    signerSerial = std::min(signerSerial, Pooled(files, 1, Signer));
    signerPool = std::min(signerPool, Pooled(files, workerCount, Signer));
    gatherSerial = std::min(gatherSerial, Pooled(files, 1, Gather));
    gatherPool = std::min(gatherPool, Pooled(files, workerCount, Gather));
  }
  std::printf("signer_serial_ms = %.1f\nsigner_pool_ms = %.1f\n", signerSerial * 1e3,
              signerPool * 1e3);
  std::printf("gather_serial_ms = %.1f\ngather_pool_ms = %.1f\n", gatherSerial * 1e3,
              gatherPool * 1e3);
  return 0;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2;
  return velmora::Run(rounds > 0 ? rounds : 1);
}
