// The report phase's worker threads.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "base/unique_handle_win32.h"
#include "fingerprint/file_sections.h"

namespace velmora {

// As many workers as the machine has processors, at most kMaxFileWorkers.
inline constexpr std::size_t kMaxFileWorkers = 8;
std::size_t FileWorkerCount();

// Threads started with the C runtime's thread start, each running the body once; Join (or
// the destructor) waits for all of them.
class ThreadFileWorkers final : public FileWorkers {
 public:
  ThreadFileWorkers() = default;
  ThreadFileWorkers(const ThreadFileWorkers&) = delete;
  ThreadFileWorkers& operator=(const ThreadFileWorkers&) = delete;
  ~ThreadFileWorkers() override { Join(); }

  std::size_t Start(std::size_t count, std::function<void()> body) override;
  void Join() override;

 private:
  static unsigned __stdcall Run(void* self);

  std::function<void()> body_;
  std::vector<UniqueKernelObject> threads_;
};

}  // namespace velmora
