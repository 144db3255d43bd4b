/*
 * Rewrites device paths such as "\Device\HarddiskVolume3\x.exe" into drive paths and compares the
 * results. The mappings are written out by hand, so the outcome does not depend on the volumes of
 * the machine. The table fixes the order of matching: an entry equal to the device part goes
 * before a prefix match, and a path that nothing matches stays as it was. A second test covers the
 * length of the result.
 */
#include "fingerprint/drive_path.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// The mapping pairs a device name with the drive path that replaces it. That path ends in a
// backslash of its own, or is empty for a volume without a drive letter.
struct DriveCase {
  const char* name;
  DriveMapping mapping;
  std::u16string path;
  std::u16string expected;
};

TEST(DeviceToDrivePath, MatchingCases) {
  const DriveMapping system = {{u"\\Device\\HarddiskVolume1", u"C:\\"},
                               {u"\\Device\\HarddiskVolume3", u"D:\\"}};
  const DriveCase cases[] = {
      {"device part names an entry", system, u"\\Device\\HarddiskVolume3\\Program Files\\x.exe",
       u"D:\\Program Files\\x.exe"},
      {"volume 1 does not take volume 10 when volume 10 has an entry",
       {{u"\\Device\\HarddiskVolume1", u"C:\\"}, {u"\\Device\\HarddiskVolume10", u"E:\\"}},
       u"\\Device\\HarddiskVolume10\\Windows\\x.exe",
       u"E:\\Windows\\x.exe"},
      // Without an entry of its own, volume 10 falls to the prefix match of volume 1, which
      // skips the one character after its name (the 0) and keeps the rest.
      {"volume 1 takes volume 10 by prefix when nothing names it", system,
       u"\\Device\\HarddiskVolume10\\Windows\\x.exe", u"C:\\\\Windows\\x.exe"},
      {"the first of two exact entries wins",
       {{u"\\Device\\HarddiskVolume2", u"F:\\"}, {u"\\Device\\HarddiskVolume2", u"G:\\"}},
       u"\\Device\\HarddiskVolume2\\a.dll",
       u"F:\\a.dll"},
      {"letter case counts", system, u"\\device\\harddiskvolume1\\a.dll",
       u"\\device\\harddiskvolume1\\a.dll"},
      {"no drive letter loses the device part",
       {{u"\\Device\\HarddiskVolume4", u""}},
       u"\\Device\\HarddiskVolume4\\Windows\\x.exe",
       u"Windows\\x.exe"},
      {"a mount folder as drive path",
       {{u"\\Device\\HarddiskVolume5", u"C:\\mnt\\data\\"}},
       u"\\Device\\HarddiskVolume5\\tools\\x.exe",
       u"C:\\mnt\\data\\tools\\x.exe"},
      {"network share stays in device form", system, u"\\Device\\Mup\\server\\share\\x.exe",
       u"\\Device\\Mup\\server\\share\\x.exe"},
      {"drive path longer than the device name is not applied",
       {{u"\\Device\\Vol", u"C:\\a long mount folder\\"}},
       u"\\Device\\Vol\\x.exe",
       u"\\Device\\Vol\\x.exe"},
      {"fewer than three backslashes still match by prefix", system, u"\\Device\\HarddiskVolume3",
       u"D:\\"},
      {"the device name alone plus its backslash", system, u"\\Device\\HarddiskVolume3\\", u"D:\\"},
      {"already a drive path", system, u"C:\\Windows\\x.exe", u"C:\\Windows\\x.exe"},
      {"no entries", {}, u"\\Device\\HarddiskVolume1\\x.exe", u"\\Device\\HarddiskVolume1\\x.exe"},
      {"empty path", system, u"", u""},
  };
  for (const DriveCase& c : cases) {
    // The rewrite works in place, so it gets a copy and the table stays constant.
    std::u16string path = c.path;
    DeviceToDrivePath(path, c.mapping);
    EXPECT_EQ(path, c.expected) << c.name;
  }
}

TEST(DeviceToDrivePath, ResultNeverOutgrowsTheBuffer) {
  // A 259-character device path stays within 259 characters after the rewrite.
  const DriveMapping mapping = {{u"\\Device\\HarddiskVolume1", u"C:\\"}};
  // The device part with its closing backslash is 24 characters long, which leaves 235 for the
  // filler. The result is "C:\" plus those 235, 238 in all, so the path gets shorter.
  std::u16string path = u"\\Device\\HarddiskVolume1\\";
  path.append(259 - path.size(), u'x');
  DeviceToDrivePath(path, mapping);
  EXPECT_EQ(path, u"C:\\" + std::u16string(259 - 24, u'x'));
}

}  // namespace
}  // namespace velmora
