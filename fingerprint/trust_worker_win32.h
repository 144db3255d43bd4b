// A trust check on a worker thread, awaited for a bounded time. A worker whose check overran
// is left to finish it alone.
#pragma once

#include <cstdint>
#include <memory>

namespace velmora {

// The work of one check. The job owns everything it reads or writes: when the caller stops
// waiting, the worker still holds the job and destroys it when it is done, so a late result
// lands in the job's own memory and nowhere else.
class TrustCheckJob {
 public:
  virtual ~TrustCheckJob() = default;
  virtual std::uint32_t Run() = 0;
};

inline constexpr std::uint32_t kTrustCheckTimeoutMs = 3000;

class TrustWorker;

// While one lives on a thread, the checks of that thread go to one worker that stays from
// check to check: a thread start and end cost far more than a check's hand-over (every loaded
// DLL hears of both, one thread at a time). Without one, each check has a worker of its own.
// A worker that overran is let go and the next check gets a new one. Nested: the outer wins.
class KeptTrustWorker {
 public:
  KeptTrustWorker();
  KeptTrustWorker(const KeptTrustWorker&) = delete;
  KeptTrustWorker& operator=(const KeptTrustWorker&) = delete;
  ~KeptTrustWorker();

 private:
  std::unique_ptr<TrustWorker> worker_;
  bool installed_ = false;
};

// The job's status when it finishes within `timeoutMs`; kTrustSystemError when it does not
// or when no worker can be started. May be called from several threads at once.
std::uint32_t RunTrustCheck(std::unique_ptr<TrustCheckJob> job,
                            std::uint32_t timeoutMs = kTrustCheckTimeoutMs);

}  // namespace velmora
