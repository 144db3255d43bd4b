// Where the lookup service is: a build setting of each executable (the shipped program and
// its test variants are built with their own), defined in a source file generated per build.
#pragma once

#include <cstdint>

namespace velmora {

struct LookupServiceAddress {
  const char16_t* host;  // a host name or an IPv4 address, resolved at every attempt
  const char16_t* port;  // a decimal service number
  // A connection that stays silent this long counts as lost.
  std::uint32_t silenceMilliseconds;
};

// The address this executable was built with.
const LookupServiceAddress& BuiltInLookupService();

}  // namespace velmora
