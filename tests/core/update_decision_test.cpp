#include "shell/update_decision.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(UpdateDecision, StrictlyLaterValidStampOnly) {
  const LastUpdateStamp last{12, 2, 27, 0, 10, 57};
  struct Case {
    ServiceVersionStamp service;
    bool offered;
  };
  const Case cases[] = {
      {{12, 2, 27, 0, 10, 58}, true},   // one second later
      {{12, 2, 27, 0, 10, 57}, false},  // equal
      {{12, 2, 27, 0, 10, 56}, false},  // earlier
      {{13, 1, 1, 0, 0, 0}, true},      // next year
      {{12, 2, 30, 0, 0, 0}, false},    // 30 February: no date
      {{0, 0, 0, 0, 0, 0}, false},      // rejected answer
      {{12, 3, 15, 24, 0, 0}, false},   // hour 24
  };
  for (const Case& c : cases) EXPECT_EQ(IsUpdateOffered(c.service, last), c.offered);
  // A missing LastUpdate counts as the earliest time.
  EXPECT_TRUE(IsUpdateOffered({12, 3, 15, 8, 30, 0}, LastUpdateStamp{}));
  EXPECT_FALSE(IsUpdateOffered({}, LastUpdateStamp{}));
  // Leap day and the turn of a month order correctly.
  EXPECT_TRUE(IsUpdateOffered({12, 3, 1, 0, 0, 0}, {12, 2, 29, 23, 59, 59}));
}

}  // namespace
}  // namespace velmora
