// A trust check on a worker thread, awaited for a bounded time. Each calling thread keeps its
// worker from check to check; a worker whose check overran is left to finish it alone.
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

// The job's status when it finishes within `timeoutMs`; kTrustSystemError when it does not
// or when no worker can be started. May be called from several threads at once.
std::uint32_t RunTrustCheck(std::unique_ptr<TrustCheckJob> job,
                            std::uint32_t timeoutMs = kTrustCheckTimeoutMs);

}  // namespace velmora
