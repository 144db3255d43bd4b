// Running the embedded 64-bit module lister (lister64/) for the processes this 32-bit program
// cannot read. An executable written to disk and run is a way in for anyone who can change it
// in between, so the lister is written into a new folder that only this account and the
// administrators may write, under a random name, checked byte for byte against the embedded
// image through a handle that lets nobody write or delete it, started while that handle is
// held, and deleted afterwards. Its answer is outside input: read within a deadline and a size
// cap, and taken only when it is well formed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/unique_handle_win32.h"
#include "fingerprint/module_list_answer.h"

namespace velmora {

// The lister as embedded in this program (resource IDR_MODULE_LISTER of type MODULE_LISTER);
// empty when the program has none.
std::span<const std::uint8_t> EmbeddedModuleLister();

enum class ListerOutcome {
  kListed,      // the answer was read and well formed
  kNoImage,     // no lister embedded
  kNoFolder,    // the private folder could not be made (or the name was taken)
  kNoFile,      // the file could not be made (or the name was taken) or written
  kChanged,     // the file on disk is not the embedded image: not run
  kNotStarted,  // CreateProcess failed
  kTimedOut,    // no complete answer within the deadline: the lister was ended
  kOversized,   // more than kMaxModuleListAnswerSize bytes
  kMalformed,   // the answer broke the framing, or the lister failed
};

// The diagnostic line for an outcome, such as "64-bit modules: listed".
std::u16string ListerOutcomeText(ListerOutcome outcome);

// For tests only: fixed names instead of random ones, a look at the steps, and arguments for
// a stand-in program. The program itself passes none.
struct ListerTestHooks {
  std::wstring folder;    // full path of the folder to create
  std::wstring fileName;  // name of the lister inside it
  void (*afterFolderCreated)(const std::wstring& folder) = nullptr;
  void (*afterWrite)(HANDLE file) = nullptr;  // the write handle, before the check
  void (*beforeStart)() = nullptr;            // checked and held, before CreateProcessW
  DWORD deadlineMs = 0;                       // 0: kListerDeadlineMs
  std::wstring arguments;                     // appended to the command line
};

struct ListerResult {
  ListerOutcome outcome = ListerOutcome::kNoImage;
  // With kListed: one per process asked about, in order (not the lister's own).
  std::vector<ProcessModuleList> lists;
};

// At most this long from sending the request to the complete answer.
inline constexpr DWORD kListerDeadlineMs = 10000;

// A lister placed, checked and started ahead of need (it costs a process start), waiting for
// its request. The file and the folder are gone when this ends (deleted at the next start of
// Windows if they cannot be deleted then), and so is the lister.
class StartedModuleLister {
 public:
  explicit StartedModuleLister(std::span<const std::uint8_t> image,
                               const ListerTestHooks* hooks = nullptr);
  StartedModuleLister(const StartedModuleLister&) = delete;
  StartedModuleLister& operator=(const StartedModuleLister&) = delete;
  ~StartedModuleLister();

  // kListed while the lister waits for its request; why it does not otherwise.
  ListerOutcome StartOutcome() const { return startOutcome_; }

  // Sends the request and reads the answer within the deadline; the lister ends with it. Only
  // the first call lists anything. The lister's own process is left out of the request, and
  // so out of the lists.
  ListerResult List(std::span<const std::uint32_t> processIds);

 private:
  ListerOutcome Start(std::span<const std::uint8_t> image, const ListerTestHooks* hooks);
  void Remove();

  ListerOutcome startOutcome_ = ListerOutcome::kNoImage;
  DWORD deadlineMs_ = kListerDeadlineMs;
  std::wstring folder_;  // ours to remove, when set
  std::wstring file_;
  UniqueKernelObject process_;
  UniqueKernelObject requestWrite_;
  UniqueKernelObject answerRead_;
};

// Starts the lister and lists the processes at once.
ListerResult RunModuleLister(std::span<const std::uint8_t> image,
                             std::span<const std::uint32_t> processIds,
                             const ListerTestHooks* hooks = nullptr);

}  // namespace velmora
