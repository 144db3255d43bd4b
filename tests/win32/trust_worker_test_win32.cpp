// The trust check's worker: a result in time is returned, a late one is dropped, and the
// late worker finishes on its own job, which it destroys when it is done.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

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
  // The next check does not wait behind the late one: it gets a worker of its own.
  const UniqueKernelObject meanwhile = Event(true);
  const UniqueKernelObject destroyedMeanwhile = Event(false);
  EXPECT_EQ(RunTrustCheck(std::make_unique<GatedJob>(meanwhile.Get(), destroyedMeanwhile.Get(),
                                                     kTrustCertificateExpired),
                          2000),
            kTrustCertificateExpired);
  EXPECT_EQ(WaitForSingleObject(destroyed.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(release.Get());
  EXPECT_EQ(WaitForSingleObject(destroyed.Get(), 10000), WAIT_OBJECT_0);
  // A check after a late one is unaffected by it.
  const UniqueKernelObject open = Event(true);
  const UniqueKernelObject destroyedToo = Event(false);
  EXPECT_EQ(RunTrustCheck(std::make_unique<GatedJob>(open.Get(), destroyedToo.Get(), 0)), 0u);
}

// On the report phase's workers each thread has its own limit: a check that overruns on one
// gives up there alone, and every thread's next check gets its answer.
TEST(TrustCheckWorker, EachThreadHoldsItsOwnLimit) {
  constexpr int kThreads = 4;
  const UniqueKernelObject release = Event(false);
  const UniqueKernelObject open = Event(true);
  std::vector<UniqueKernelObject> destroyed;
  for (int i = 0; i < 2 * kThreads; ++i) destroyed.push_back(Event(false));
  std::uint32_t late[kThreads] = {};
  std::uint32_t next[kThreads] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      const KeptTrustWorker kept;
      late[i] =
          RunTrustCheck(std::make_unique<GatedJob>(release.Get(), destroyed[2 * i].Get(), 0), 50);
      next[i] = RunTrustCheck(std::make_unique<GatedJob>(open.Get(), destroyed[2 * i + 1].Get(),
                                                         kTrustCertificateExpired));
    });
  }
  for (std::thread& thread : threads) thread.join();
  SetEvent(release.Get());
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(late[i], kTrustSystemError) << i;
    EXPECT_EQ(next[i], kTrustCertificateExpired) << i;
  }
  for (const UniqueKernelObject& event : destroyed)
    EXPECT_EQ(WaitForSingleObject(event.Get(), 10000), WAIT_OBJECT_0);
}

}  // namespace
}  // namespace velmora
