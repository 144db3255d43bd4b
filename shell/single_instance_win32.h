// One window, and one scan or cleaning at a time, in the user's session. Two named mutexes
// in the session namespace serve as markers: a marker is held while its handle is open in
// some process, whichever thread opened it (nobody waits on them or owns them), so it goes
// with the process however that ends.
//
//   Local\Quintaro.Velmora.Window  the windowed copy, from start to end
//   Local\Quintaro.Velmora.Busy    a copy that is scanning or cleaning, while it does
#pragma once

#include <windows.h>

#include <optional>

#include "base/unique_handle_win32.h"

namespace velmora {

class SessionMarker {
 public:
  // The marker, or nothing when another process holds it already. A marker the system
  // refuses to make for another reason (no memory) is granted: the user is not kept from
  // scanning by that.
  static std::optional<SessionMarker> Take(const wchar_t* name);

 private:
  explicit SessionMarker(UniqueKernelObject handle) : handle_(std::move(handle)) {}
  UniqueKernelObject handle_;
};

inline constexpr wchar_t kWindowMarker[] = L"Local\\Quintaro.Velmora.Window";
inline constexpr wchar_t kBusyMarker[] = L"Local\\Quintaro.Velmora.Busy";

// Brings the running copy's window to the front (restored when minimised). It may still be
// starting, so it is looked for during up to two seconds. False when none was found.
bool BringRunningWindowForward();

}  // namespace velmora
