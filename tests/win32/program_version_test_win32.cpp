// The version text from a file's fixed version block, as the log shows it: the four 16-bit
// parts in order (a test module of version 5.6.7.8, so that no part can stand for another),
// and nothing for a file without one.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "program_window_win32.h"
#include "shell/program_version_win32.h"

namespace velmora {
namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(ProgramVersion, FourPartsOfTheFixedBlock) {
  BuildProgramVersionText(Wide(WinePath(VELMORA_TEST_VERSIONED_MODULE)).c_str());
  EXPECT_EQ(ProgramVersionText(), u"5.6.7.8");
}

TEST(ProgramVersion, NoVersionBlockGivesNoText) {
  BuildProgramVersionText(Wide(WinePath(VELMORA_TEST_UNVERSIONED_MODULE)).c_str());
  EXPECT_EQ(ProgramVersionText(), u"");
}

}  // namespace
}  // namespace velmora
