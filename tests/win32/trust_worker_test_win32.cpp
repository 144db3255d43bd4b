// The trust check's worker: a result in time is returned, a late one is dropped, and the
// late worker finishes on its own job, which it destroys when it is done.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "base/unique_handle_win32.h"
#include "fingerprint/certificate_info.h"
#include "fingerprint/trust_worker_win32.h"

namespace velmora {
namespace {

UniqueKernelObject Duplicate(HANDLE handle) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  return UniqueKernelObject(copy);
}

// Waits for `release`, then writes its result into itself; signals `destroyed` when deleted.
class GatedJob final : public TrustCheckJob {
 public:
  GatedJob(HANDLE release, HANDLE destroyed, std::uint32_t result)
      : release_(Duplicate(release)), destroyed_(Duplicate(destroyed)), result_(result) {}
  ~GatedJob() override { SetEvent(destroyed_.Get()); }

  std::uint32_t Run() override {
    if (release_) WaitForSingleObject(release_.Get(), INFINITE);
    written_ = result_;
    return written_;
  }

 private:
  UniqueKernelObject release_;
  UniqueKernelObject destroyed_;
  const std::uint32_t result_;
  std::uint32_t written_ = 0;
};

UniqueKernelObject Event(bool signalled) {
  return UniqueKernelObject(CreateEventW(nullptr, TRUE, signalled, nullptr));
}

TEST(TrustCheckWorker, ResultInTimeIsReturned) {
  const UniqueKernelObject release = Event(true);
  const UniqueKernelObject destroyed = Event(false);
  EXPECT_EQ(RunTrustCheck(std::make_unique<GatedJob>(release.Get(), destroyed.Get(),
                                                     kTrustCertificateExpired)),
            kTrustCertificateExpired);
  EXPECT_EQ(WaitForSingleObject(destroyed.Get(), 10000), WAIT_OBJECT_0);
}

TEST(TrustCheckWorker, LateResultIsDroppedAndTheWorkerCleansUp) {
  const UniqueKernelObject release = Event(false);
  const UniqueKernelObject destroyed = Event(false);
  EXPECT_EQ(RunTrustCheck(std::make_unique<GatedJob>(release.Get(), destroyed.Get(), 0), 50),
            kTrustSystemError);
  // The caller has let go; the job is still alive, held by its worker.
  EXPECT_EQ(WaitForSingleObject(destroyed.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(release.Get());
  EXPECT_EQ(WaitForSingleObject(destroyed.Get(), 10000), WAIT_OBJECT_0);
  // A check after a late one is unaffected by it.
  const UniqueKernelObject open = Event(true);
  const UniqueKernelObject destroyedToo = Event(false);
  EXPECT_EQ(RunTrustCheck(std::make_unique<GatedJob>(open.Get(), destroyedToo.Get(), 0)), 0u);
}

}  // namespace
}  // namespace velmora
