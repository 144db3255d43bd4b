// The worker thread of a trust check and the bounded wait for it.
#include "fingerprint/trust_worker_win32.h"

#include <process.h>
#include <windows.h>

#include <atomic>
#include <new>

#include "base/unique_handle_win32.h"
#include "fingerprint/certificate_info.h"

namespace velmora {

namespace {

// Shared by a caller's thread and its worker; whoever lets go last frees it. The worker
// waits for `start`, runs the job, signals `done`, and waits again, until it finds `quit`.
struct TrustWorkerShared {
  UniqueKernelObject start{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  UniqueKernelObject done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::unique_ptr<TrustCheckJob> job;
  std::uint32_t status = kTrustSystemError;  // read by the caller only after `done`
  std::atomic<bool> quit{false};
  LONG references = 2;
};

void Release(TrustWorkerShared* shared) {
  if (InterlockedDecrement(&shared->references) == 0) delete shared;
}

unsigned __stdcall TrustWorkerThread(void* argument) {
  auto* shared = static_cast<TrustWorkerShared*>(argument);
  for (;;) {
    WaitForSingleObject(shared->start.Get(), INFINITE);
    if (shared->quit) break;
    shared->status = shared->job->Run();
    // The job goes with the check: nothing of it outlives it.
    shared->job.reset();
    SetEvent(shared->done.Get());
  }
  Release(shared);
  return 0;
}

}  // namespace

// Hands each check to its worker thread and waits for it at most the check's time.
class TrustWorker {
 public:
  TrustWorker() = default;
  TrustWorker(const TrustWorker&) = delete;
  TrustWorker& operator=(const TrustWorker&) = delete;
  ~TrustWorker() { LetGo(); }

  std::uint32_t Run(std::unique_ptr<TrustCheckJob> job, std::uint32_t timeoutMs) {
    if (shared_ == nullptr && !Start()) return kTrustSystemError;
    shared_->job = std::move(job);
    SetEvent(shared_->start.Get());
    if (WaitForSingleObject(shared_->done.Get(), timeoutMs) == WAIT_OBJECT_0)
      return shared_->status;
    LetGo();
    return kTrustSystemError;
  }

 private:
  bool Start() {
    auto* shared = new (std::nothrow) TrustWorkerShared;
    if (shared == nullptr) return false;
    if (!shared->start || !shared->done) {
      delete shared;
      return false;
    }
    thread_.Reset(reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, &TrustWorkerThread, shared, 0, nullptr)));
    if (!thread_) {
      delete shared;
      return false;
    }
    shared_ = shared;
    return true;
  }

  // The worker ends after the job it may still be running; nothing waits for it.
  void LetGo() {
    if (shared_ == nullptr) return;
    shared_->quit = true;
    SetEvent(shared_->start.Get());
    Release(shared_);
    shared_ = nullptr;
    thread_.Reset();
  }

  TrustWorkerShared* shared_ = nullptr;
  UniqueKernelObject thread_;
};

namespace {

// The kept worker of this thread, while a KeptTrustWorker is alive on it. A plain pointer:
// the thread-local storage of this runtime does not run destructors reliably.
thread_local TrustWorker* keptWorker = nullptr;

}  // namespace

KeptTrustWorker::KeptTrustWorker() : worker_(new (std::nothrow) TrustWorker) {
  if (keptWorker == nullptr) {
    keptWorker = worker_.get();
    installed_ = keptWorker != nullptr;
  }
}

KeptTrustWorker::~KeptTrustWorker() {
  if (installed_) keptWorker = nullptr;
}

std::uint32_t RunTrustCheck(std::unique_ptr<TrustCheckJob> job, std::uint32_t timeoutMs) {
  if (keptWorker != nullptr) return keptWorker->Run(std::move(job), timeoutMs);
  TrustWorker once;
  return once.Run(std::move(job), timeoutMs);
}

}  // namespace velmora
