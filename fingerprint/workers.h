// Threads of the platform's for the per-process and per-file work of the module phases.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace velmora {

class FileWorkers {
 public:
  virtual ~FileWorkers() = default;
  // Starts up to `count` threads, each running `body` once; returns how many started.
  virtual std::size_t Start(std::size_t count, std::function<void()> body) = 0;
  // Waits until every started thread has ended.
  virtual void Join() = 0;
};

// Starts `work(i)` for every i below `count` on up to `workerCount` of the workers, each
// taking the next index as it becomes free; returns false, having done nothing, when there
// are no workers to start (the caller then does the work itself). The workers are running
// when it returns: Join waits for them. `next` must outlive them.
inline bool StartEach(FileWorkers* workers, std::size_t workerCount, std::size_t count,
                      std::atomic<std::size_t>& next,
                      const std::function<void(std::size_t)>& work) {
  if (workers == nullptr || workerCount <= 1 || count <= 1) return false;
  return workers->Start(workerCount < count ? workerCount : count, [&next, count, work] {
    for (std::size_t index; (index = next.fetch_add(1)) < count;) work(index);
  }) > 0;
}

}  // namespace velmora
