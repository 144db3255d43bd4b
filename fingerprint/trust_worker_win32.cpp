// The worker thread of a trust check and the bounded wait for it.
#include "fingerprint/trust_worker_win32.h"

#include <process.h>
#include <windows.h>

#include <new>

#include "base/unique_handle_win32.h"
#include "fingerprint/certificate_info.h"

namespace velmora {

namespace {

// Shared by the caller and the worker; whoever lets go last frees it.
struct TrustCheckShared {
  std::unique_ptr<TrustCheckJob> job;
  std::uint32_t status = kTrustSystemError;  // read by the caller only once the worker ended
  LONG references = 2;
};

void Release(TrustCheckShared* shared) {
  if (InterlockedDecrement(&shared->references) == 0) delete shared;
}

unsigned __stdcall TrustCheckThread(void* argument) {
  auto* shared = static_cast<TrustCheckShared*>(argument);
  shared->status = shared->job->Run();
  // The job goes with the worker: nothing of it outlives the check.
  shared->job.reset();
  Release(shared);
  return 0;
}

}  // namespace

std::uint32_t RunTrustCheck(std::unique_ptr<TrustCheckJob> job, std::uint32_t timeoutMs) {
  auto* shared = new (std::nothrow) TrustCheckShared;
  if (shared == nullptr) return kTrustSystemError;
  shared->job = std::move(job);
  const UniqueKernelObject thread(
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &TrustCheckThread, shared, 0, nullptr)));
  if (!thread) {
    delete shared;
    return kTrustSystemError;
  }
  std::uint32_t status = kTrustSystemError;
  // The worker's last write to the status comes before its thread ends.
  if (WaitForSingleObject(thread.Get(), timeoutMs) == WAIT_OBJECT_0) status = shared->status;
  Release(shared);
  return status;
}

}  // namespace velmora
