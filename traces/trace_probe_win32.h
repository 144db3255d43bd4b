// The trace checks' questions answered by the file system and the registry of this machine.
#pragma once

#include "traces/trace_check.h"

namespace velmora {

class MachineTraceProbe final : public TraceProbe {
 public:
  bool FileOpens(std::u16string_view path) override;
  bool KeyOpens(RegistryRoot root, std::u16string_view subkey, bool view64) override;
  bool ValuePresent(RegistryRoot root, std::u16string_view subkey, std::u16string_view valueName,
                    bool view64) override;
};

// isWow64 from IsWow64Process where kernel32 has it, and the OsClass of this Windows.
TraceCheckSettings ThisMachineTraceSettings();

}  // namespace velmora
