// A LocationTokenSource holding registry values in memory, for tests of the core.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "traces/location_tokens.h"

namespace velmora::testing {

// Serves registry values, the temp path and the user profile from public members that a test sets
// before the code under test asks. A value can be marked as unread, and visitors receive that flag
// along with its name, type and data. Order matters: the first count arms the late values, which
// reading then adds.
struct FakeValue {
  std::u16string name;
  std::uint32_t type = kRegSz;
  std::u16string data;
  bool dataRead = true;
};

class FakeTokenSource final : public LocationTokenSource {
 public:
  std::map<TokenKey, std::vector<FakeValue>> keys;
  std::optional<std::u16string> temp = u"C:\\Temp\\";
  std::optional<std::u16string> profile = u"C:\\Users\\me";
  // Values that appear only after the counting pass, as if written meanwhile.
  std::vector<FakeValue> addedAfterCount;

  std::uint32_t CountStringValues(TokenKey key) override {
    std::uint32_t count = 0;
    for (const FakeValue& v : keys[key]) count += (v.type == kRegSz || v.type == kRegExpandSz);
    counted_ = true;
    return count;
  }
  void ReadValues(TokenKey key,
                  const std::function<bool(const TokenRegistryValue&)>& visit) override {
    std::vector<FakeValue> values = keys[key];
    // The extra values go in front, so a visitor that stops at the counted number misses values
    // from the end of the list.
    if (counted_ && key == TokenKey::kWindowsCurrentVersion)
      values.insert(values.begin(), addedAfterCount.begin(), addedAfterCount.end());
    for (const FakeValue& v : values) {
      if (!visit({v.name, v.type, v.dataRead, v.data})) return;
    }
  }
  std::optional<std::u16string> TempPath() override { return temp; }
  std::optional<std::u16string> UserProfile() override { return profile; }

 private:
  bool counted_ = false;
};

}  // namespace velmora::testing
