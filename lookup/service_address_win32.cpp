/*
 * Stores an optional replacement for the built-in service address and chooses between the two at
 * each query.
 */
#include "lookup/service_address_win32.h"

#include <string>

namespace velmora {

namespace {

// Written once at start-up, before the scan thread exists; read-only afterwards.
std::u16string overrideHost;
std::u16string overridePort;
LookupServiceAddress overrideAddress{nullptr, nullptr, 0};

}  // namespace

void UseLookupService(std::u16string_view host, std::uint16_t port) {
  overrideHost = std::u16string(host);
  const std::string digits = std::to_string(port);
  overridePort.assign(digits.begin(), digits.end());
  // Set last: these pointers lead into the two strings' buffers, which a later assignment could
  // move.
  overrideAddress = {overrideHost.c_str(), overridePort.c_str(),
                     BuiltInLookupService().silenceMilliseconds};
}

const LookupServiceAddress& LookupService() {
  // A null host means no override; an empty one still counts, as c_str() is never null.
  return overrideAddress.host != nullptr ? overrideAddress : BuiltInLookupService();
}

}  // namespace velmora
