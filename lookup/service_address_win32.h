// Where the lookup service is: a build setting of each executable (the shipped program and
// its test variants are built with their own), defined in a source file generated per build.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

struct LookupServiceAddress {
  const char16_t* host;  // a host name or an IPv4 address, resolved at every attempt
  const char16_t* port;  // a decimal service number
  // A connection that stays silent this long counts as lost.
  std::uint32_t silenceMilliseconds;
};

// The address this executable was built with.
const LookupServiceAddress& BuiltInLookupService();

// For this run, the service given on the command line instead of the built-in one (with the
// built-in silence limit). Called at most once, at start-up, before any exchange.
void UseLookupService(std::u16string_view host, std::uint16_t port);

// The service this run talks to: the one given with UseLookupService, or the built-in one.
const LookupServiceAddress& LookupService();

}  // namespace velmora
