// The location token sources of a real machine: three registry keys, the temporary folder
// and the user profile.
#pragma once

#include "traces/location_tokens.h"

namespace velmora {

class RegistryLocationTokenSource final : public LocationTokenSource {
 public:
  std::uint32_t CountStringValues(TokenKey key) override;
  void ReadValues(TokenKey key,
                  const std::function<bool(const TokenRegistryValue&)>& visit) override;
  std::optional<std::u16string> TempPath() override;
  std::optional<std::u16string> UserProfile() override;
};

}  // namespace velmora
