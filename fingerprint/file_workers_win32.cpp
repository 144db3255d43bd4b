// Worker threads for the report phase.
#include "fingerprint/file_workers_win32.h"

#include <process.h>
#include <windows.h>

#include "fingerprint/trust_worker_win32.h"

namespace velmora {

std::size_t FileWorkerCount() {
  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  const std::size_t processors = system.dwNumberOfProcessors;
  if (processors == 0) return 1;
  return processors < kMaxFileWorkers ? processors : kMaxFileWorkers;
}

unsigned __stdcall ThreadFileWorkers::Run(void* self) {
  // The trust checks of this worker go to one thread of their own, kept from file to file.
  const KeptTrustWorker trust;
  static_cast<ThreadFileWorkers*>(self)->body_();
  return 0;
}

std::size_t ThreadFileWorkers::Start(std::size_t count, std::function<void()> body) {
  Join();
  body_ = std::move(body);
  threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    UniqueKernelObject thread(
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Run, this, 0, nullptr)));
    if (!thread) break;
    threads_.push_back(std::move(thread));
  }
  return threads_.size();
}

void ThreadFileWorkers::Join() {
  for (const UniqueKernelObject& thread : threads_) WaitForSingleObject(thread.Get(), INFINITE);
  threads_.clear();
}

}  // namespace velmora
