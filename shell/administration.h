// What an administrator sets for every run on a machine: the machine policy (values under
// HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Quintaro\Velmora, read in the 64-bit view) and the
// command line, which wins. Two settings: the lookup service to ask, and exclusion rules,
// which the policy and the files given with /exclude= contribute together.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/unattended_options.h"

namespace velmora {

inline constexpr std::u16string_view kPolicyKeyPath = u"SOFTWARE\\Policies\\Quintaro\\Velmora";

// One policy value as read: absent, present with its data, or present with another type
// than the one it must have.
template <typename T>
struct PolicyValue {
  std::optional<T> data;
  bool wrongType = false;
};

struct AdministrationPolicy {
  PolicyValue<std::u16string> lookupService;            // REG_SZ "host[:port]"
  PolicyValue<std::vector<std::u16string>> exclusions;  // REG_MULTI_SZ, one rule a string
};

enum class ServiceSource { kCommandLine, kPolicy, kBuiltIn };

struct ServiceChoice {
  ServiceSource source = ServiceSource::kBuiltIn;
  std::optional<ServiceAddress> address;  // nothing: the built-in one
  std::u16string error;                   // a policy value that is not an address
};

// The first found wins: the command line, the policy, the built-in address. A malformed
// policy value is an error, not a reason to fall back: the administrator meant a service.
ServiceChoice ChooseLookupService(const std::optional<ServiceAddress>& commandLine,
                                  const AdministrationPolicy& policy);

// The strings of REG_MULTI_SZ data (units, without the terminator rule being trusted): each
// ends at a NUL, the list at an empty string or at the end of the data.
std::vector<std::u16string> SplitMultiString(std::u16string_view data);

// "host:port" as -d and the error messages show it.
std::u16string ServiceAddressText(std::u16string_view host, std::u16string_view port);

}  // namespace velmora
