// The offer of a system restore point before a cleaning run removes anything: the question,
// the two calls that open and close the restore point, and the prompts when it cannot be
// made. The flow is decided here; the library, the calls and the message boxes are behind
// RestorePointPlatform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

enum class RestorePrompt : std::uint32_t {
  kQuestion,  // Yes / No
  kDisabled,  // OK / Cancel: system restore is switched off
  kError,     // OK / Cancel: the restore point could not be made
};

class RestorePointPlatform {
 public:
  virtual ~RestorePointPlatform() = default;
  // Loads the system restore client library; false when the system has none.
  virtual bool LoadClient() = 0;
  virtual void FreeClient() = 0;
  // False when the loaded library lacks the restore-point call.
  virtual bool HasSetRestorePoint() = 0;
  // True for Yes or OK.
  virtual bool Ask(RestorePrompt prompt) = 0;
  // Opens the restore point (the description is at most 255 characters). The status code
  // of a refusal in `status`, the sequence number of a success in `sequence`.
  virtual bool BeginRestorePoint(std::u16string_view description, std::uint32_t& status,
                                 std::int64_t& sequence) = 0;
  virtual void EndRestorePoint(std::int64_t sequence) = 0;
};

// The status of a restore point refused because system restore is switched off.
inline constexpr std::uint32_t kRestoreServiceDisabled = 1058;

// The description as the request holds it: at most 255 characters.
std::u16string RestorePointDescription(std::u16string_view name);

// True: go on with the cleaning, with or without a restore point. False: the user chose to
// stop; nothing may be removed. With system restore switched off, OK asks the whole question
// again, as often as the user wants.
bool SystemRestorePoint(RestorePointPlatform& platform, std::u16string_view pointName);

}  // namespace velmora
