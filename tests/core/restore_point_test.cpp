/*
 * Checks the offer of a system restore point against a scripted platform. The platform hands out
 * prepared answers and statuses in order and records its calls; a table then compares that record,
 * and the returned go-on value, for each path. The order of calls is part of the check: a loaded
 * client library is freed last in each round, after the point has been ended or the last prompt
 * answered. A second test covers the length of the description.
 */
#include "clean/restore_point.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Answers the prompts from a script and records every call.
class ScriptedRestorePlatform final : public RestorePointPlatform {
 public:
  bool clientPresent = true;
  bool callPresent = true;
  // Once this runs out every further BeginRestorePoint succeeds, so a case lists just the
  // refusals.
  std::deque<std::uint32_t> refusals;  // status of each BeginRestorePoint; 0 succeeds
  std::deque<bool> answers;            // Yes/OK = true, in the order the prompts come
  std::vector<std::string> calls;
  std::u16string description;

  bool LoadClient() override {
    calls.push_back("load");
    return clientPresent;
  }
  void FreeClient() override { calls.push_back("free"); }
  bool HasSetRestorePoint() override { return callPresent; }
  bool Ask(RestorePrompt prompt) override {
    // Indexed by the prompt's value, so the names must keep the order of the RestorePrompt
    // enumerators.
    static const char* const kNames[] = {"question", "disabled", "error"};
    calls.push_back(kNames[static_cast<int>(prompt)]);
    // false ends the offer at each of the three prompts, so a missing answer fails the test
    // without looping.
    if (answers.empty()) {
      ADD_FAILURE() << "no answer scripted";
      return false;
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool BeginRestorePoint(std::u16string_view text, std::uint32_t& status,
                         std::int64_t& sequence) override {
    calls.push_back("begin");
    description = std::u16string(text);
    status = refusals.empty() ? 0 : refusals.front();
    if (!refusals.empty()) refusals.pop_front();
    // Set on a refusal as well; the expected calls have an "end 42" for a made point alone.
    sequence = 42;
    return status == 0;
  }
  void EndRestorePoint(std::int64_t sequence) override {
    calls.push_back("end " + std::to_string(sequence));
  }
};

TEST(SystemRestorePoint, EveryPathOfTheOffer) {
  struct Case {
    const char* what;
    bool client, call;
    std::deque<std::uint32_t> refusals;
    std::deque<bool> answers;
    bool goOn;
    std::vector<std::string> calls;
  };
  // Status 1058 leads to the "disabled" prompt, where Cancel still goes on and OK starts over from
  // loading the client; 5 leads to "error", where Cancel stops. In the case made at the third try,
  // the answers are Yes, OK, Yes, OK, Yes, and the third begin finds no refusal left.
  const Case cases[] = {
      {"no client library", false, true, {}, {}, true, {"load"}},
      {"No", true, true, {}, {false}, true, {"load", "question", "free"}},
      {"Yes, made", true, true, {}, {true}, true, {"load", "question", "begin", "end 42", "free"}},
      {"call missing, OK",
       true,
       false,
       {},
       {true, true},
       true,
       {"load", "question", "error", "free"}},
      {"call missing, Cancel",
       true,
       false,
       {},
       {true, false},
       false,
       {"load", "question", "error", "free"}},
      {"refused, OK",
       true,
       true,
       {5},
       {true, true},
       true,
       {"load", "question", "begin", "error", "free"}},
      {"refused, Cancel stops",
       true,
       true,
       {5},
       {true, false},
       false,
       {"load", "question", "begin", "error", "free"}},
      {"disabled, Cancel goes on",
       true,
       true,
       {1058},
       {true, false},
       true,
       {"load", "question", "begin", "disabled", "free"}},
      {"disabled, OK asks again, then made",
       true,
       true,
       {1058, 1058},
       {true, true, true, true, true},
       true,
       {"load", "question", "begin", "disabled", "free", "load", "question", "begin", "disabled",
        "free", "load", "question", "begin", "end 42", "free"}},
      {"disabled, OK, then No",
       true,
       true,
       {1058},
       {true, true, false},
       true,
       {"load", "question", "begin", "disabled", "free", "load", "question", "free"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedRestorePlatform platform;
    platform.clientPresent = c.client;
    platform.callPresent = c.call;
    platform.refusals = c.refusals;
    platform.answers = c.answers;
    EXPECT_EQ(SystemRestorePoint(platform, u"Quintaro Velmora Cleaning"), c.goOn);
    EXPECT_EQ(platform.calls, c.calls);
    // An answer left over means that an expected prompt never came.
    EXPECT_TRUE(platform.answers.empty());
  }
}

TEST(SystemRestorePoint, DescriptionCutTo255Characters) {
  ScriptedRestorePlatform platform;
  platform.answers = {true};
  const std::u16string name(300, u'n');
  EXPECT_TRUE(SystemRestorePoint(platform, name));
  EXPECT_EQ(platform.description, std::u16string(255, u'n'));
  EXPECT_EQ(RestorePointDescription(u"short"), u"short");
}

}  // namespace
}  // namespace velmora
