// The registry view rules: which trace locations are looked up again in the 64-bit view.
#include "scan/registry_views.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(RegistryViews, NeedsWow64View) {
  constexpr auto kHklm = RegistryRoot::kLocalMachine;
  constexpr auto kHkcu = RegistryRoot::kCurrentUser;
  struct Case {
    RegistryRoot root;
    std::u16string_view subkey;
    OsClass osClass;
    bool shared, redirected, needs;
  };
  const Case cases[] = {
      {kHklm, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 4, false, true, true},
      {kHklm, u"SYSTEM\\CurrentControlSet\\Services\\x", 4, false, false, false},
      // Windows 7 shares the classes ("software\classes" is tried first); Vista redirects them.
      {kHklm, u"SOFTWARE\\Classes\\CLSID\\{x}", 4, true, true, false},
      {kHklm, u"SOFTWARE\\Classes\\CLSID\\{x}", 3, false, true, true},
      {kHklm, u"SOFTWARE\\Classes\\CLSID\\{x}", 5, true, true, false},
      {kHklm, u"SOFTWARE\\Classes\\CLSID\\{x}", 0, false, true, true},
      // No separator needed after the matched prefix.
      {kHklm, u"software\\classesXYZ", 4, true, true, false},
      {kHklm, u"Software\\Microsoft\\OLE", 3, false, true, true},
      {kHklm, u"Software\\Microsoft\\OLE", 4, true, true, false},
      {kHklm, u"software\\microsoft\\windows nt\\currentversion\\fontmappper\\x", 0, true, true,
       false},
      {kHklm, u"SOFTWARE\\Policies\\x", 1, true, true, false},
      {kHkcu, u"Software\\Classes\\CLSID\\{x}", 4, true, true, false},
      {kHkcu, u"Software\\Classes\\CLSID\\{x}", 2, true, true, false},
      {kHkcu, u"Software\\Bad", 0, true, false, false},
      {kHkcu, u"Environment", 4, false, false, false},
      // Another version uses the group of Windows 7.
      {kHklm, u"SOFTWARE\\Classes\\CLSID\\{x}", std::nullopt, true, true, false},
      {kHklm, u"SOFTWARE\\Bad", std::nullopt, false, true, true},
      {RegistryRoot::kClassesRoot, u"CLSID\\{x}", 3, false, false, false},
      {RegistryRoot::kUsers, u"S-1-5-18\\Software", 3, false, false, false},
  };
  for (const Case& c : cases) {
    const std::string label(c.subkey.begin(), c.subkey.end());
    EXPECT_EQ(IsSharedRegistryLocation(c.root, c.subkey, c.osClass), c.shared) << label;
    EXPECT_EQ(IsRedirectedRegistryLocation(c.root, c.subkey, c.osClass), c.redirected) << label;
    EXPECT_EQ(NeedsWow64View(c.root, c.subkey, c.osClass), c.needs) << label;
  }
}

TEST(RegistryViews, VersionClasses) {
  EXPECT_EQ(ClassifyWindowsVersion(5, 1, true), 0);
  EXPECT_EQ(ClassifyWindowsVersion(5, 2, false), 1);
  EXPECT_EQ(ClassifyWindowsVersion(6, 0, false), 2);
  EXPECT_EQ(ClassifyWindowsVersion(6, 0, true), 3);
  EXPECT_EQ(ClassifyWindowsVersion(6, 1, true), 4);
  EXPECT_EQ(ClassifyWindowsVersion(6, 1, false), 5);
  EXPECT_EQ(ClassifyWindowsVersion(6, 2, true), std::nullopt);
  EXPECT_EQ(ClassifyWindowsVersion(10, 0, true), std::nullopt);
}

}  // namespace
}  // namespace velmora
