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

// For tests only: fixed names instead of random ones, and a look at the steps. The program
// itself passes none.
struct ListerTestHooks {
  std::wstring folder;    // full path of the folder to create
  std::wstring fileName;  // name of the lister inside it
  void (*afterFolderCreated)(const std::wstring& folder) = nullptr;
  void (*afterWrite)(HANDLE file) = nullptr;  // the write handle, before the check
  DWORD deadlineMs = 0;                       // 0: kListerDeadlineMs
};

struct ListerResult {
  ListerOutcome outcome = ListerOutcome::kNoImage;
  std::vector<ProcessModuleList> lists;  // with kListed: one per process id, in order
};

// At most this long from the lister's start to its complete answer.
inline constexpr DWORD kListerDeadlineMs = 10000;

// Runs the lister image for the processes and reads its answer. The file and the folder are
// gone afterwards (deleted at the next start of Windows if they cannot be deleted now).
ListerResult RunModuleLister(std::span<const std::uint8_t> image,
                             std::span<const std::uint32_t> processIds,
                             const ListerTestHooks* hooks = nullptr);

}  // namespace velmora
