/*
 * Checks the reader of module list answers against bytes made by the matching writer functions: a
 * header, then one record per process. The tests build an answer, hand it to ReadModuleListAnswer
 * with the process ids that were asked for, and look at the lists that come back or at the
 * refusal. Records must stand in the order of those ids, so kLists and kIds, which several tests
 * share, have to be changed together.
 */
#include "fingerprint/module_list_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fingerprint/module_files.h"

namespace velmora {
namespace {

std::vector<std::uint8_t> Answer(const std::vector<ProcessModuleList>& lists) {
  std::vector<std::uint8_t> answer;
  AppendModuleListHeader(answer);
  for (const ProcessModuleList& list : lists)
    AppendModuleListRecord(answer, list.processId, list.paths);
  return answer;
}

// Covers ordinary paths, a process without paths, and an id near the top of the 32-bit range with
// letters outside ASCII in a path.
const std::vector<ProcessModuleList> kLists = {
    {4, {u"\\Device\\HarddiskVolume1\\Windows\\explorer.exe", u"C:\\Windows\\SYSTEM32\\ntdll.dll"}},
    {8, {}},
    {0xFFFFFFFCu, {u"<unknown>", u"C:\\Program Files\\Ünïcode\\x.dll"}},
};
const std::vector<std::uint32_t> kIds = {4, 8, 0xFFFFFFFCu};

void ExpectSameLists(const std::vector<ProcessModuleList>& got,
                     const std::vector<ProcessModuleList>& want) {
  // An ASSERT, so that the loop never indexes want past its end. It leaves only this helper; the
  // calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].processId, want[i].processId);
    EXPECT_EQ(got[i].paths, want[i].paths);
  }
}

TEST(ModuleListAnswer, ReadsBackWhatTheListerWrites) {
  const auto read = ReadModuleListAnswer(Answer(kLists), kIds);
  ASSERT_TRUE(read);
  ExpectSameLists(*read, kLists);
  // No processes asked: the magic alone.
  EXPECT_TRUE(ReadModuleListAnswer(Answer({}), {}));
}

TEST(ModuleListAnswer, EveryCutAnswerIsRefused) {
  const std::vector<std::uint8_t> whole = Answer(kLists);
  // Tries each proper prefix, from no bytes at all to one byte short. Some end exactly between two
  // records, and there only the ids asked for tell that something is missing.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    EXPECT_FALSE(ReadModuleListAnswer(std::span(whole.data(), size), kIds)) << size;
  }
}

TEST(ModuleListAnswer, MalformedAnswersAreRefused) {
  const std::vector<std::uint8_t> whole = Answer(kLists);
  std::vector<std::uint8_t> trailing = whole;
  trailing.push_back(0);
  std::vector<std::uint8_t> magic = whole;
  magic[3] = '2';
  // Record for 8 before the one for 4.
  const std::vector<std::uint8_t> swapped = Answer({kLists[1], kLists[0], kLists[2]});
  std::vector<std::uint8_t> tooMany;
  AppendModuleListHeader(tooMany);
  // Written by hand because the writer caps the paths. Numbers are stored low byte first: id 4 in
  // four bytes, then the count 0x01 + 0x04 * 256 = 1025.
  tooMany.insert(tooMany.end(), {4, 0, 0, 0, 0x01, 0x04});  // 1025 paths announced
  for (int i = 0; i < 1025; ++i) tooMany.insert(tooMany.end(), {1, 0, 'a', 0});
  const std::vector<ProcessModuleList> fewer(kLists.begin(), kLists.begin() + 2);
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"a byte after the last record", trailing}, {"another magic", magic},
      {"records out of order", swapped},          {"more paths than one process may give", tooMany},
      {"a record missing", Answer(fewer)},
  };
  for (const auto& c : cases) EXPECT_FALSE(ReadModuleListAnswer(c.bytes, kIds)) << c.what;
  // An answer past the cap is refused before it is looked at.
  std::vector<std::uint8_t> huge = whole;
  huge.resize(kMaxModuleListAnswerSize + 1);
  EXPECT_FALSE(ReadModuleListAnswer(huge, kIds));
}

TEST(ModuleListAnswer, PathsKeepTheRulesOfTheThirtyTwoBitCalls) {
  const std::u16string longest(259, u'a');
  const std::u16string tooLong(260, u'a');
  // The explicit length 10 keeps the zero inside the string; without it the text would end after
  // "C:\a".
  const std::u16string withZero(u"C:\\a\0b.dll", 10);
  const auto read = ReadModuleListAnswer(
      Answer({{4, {tooLong, longest, u"", withZero, u"C:\\kept.dll"}}, {8, {withZero}}}),
      std::vector<std::uint32_t>{4, 8});
  ASSERT_TRUE(read);
  // A main image that breaks them is unknown; any other such path is left out.
  EXPECT_EQ((*read)[0].paths,
            (std::vector<std::u16string>{u"<unknown>", longest, u"C:\\kept.dll"}));
  EXPECT_EQ((*read)[1].paths, (std::vector<std::u16string>{u"<unknown>"}));
}

TEST(ModuleListAnswer, WriterKeepsTheCapPerProcess) {
  std::vector<std::u16string> paths(kMaxModulesPerProcess + 100, u"C:\\m.dll");
  const auto read = ReadModuleListAnswer(Answer({{4, paths}}), std::vector<std::uint32_t>{4});
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[0].paths.size(), kMaxModulesPerProcess);
}

}  // namespace
}  // namespace velmora
