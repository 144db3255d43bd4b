/*
 * Checks which lookup service wins when several sources could name one, how a malformed policy
 * value is reported, and how a null-separated string list is split.
 */
#include "shell/administration.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(LookupServiceChoice, TheCommandLineThenThePolicyThenTheBuiltInOne) {
  AdministrationPolicy policy;
  policy.lookupService.data = u"lookup.corp:8080";
  const ServiceAddress own{u"10.0.0.5", 81};

  ServiceChoice choice = ChooseLookupService(own, policy);
  EXPECT_EQ(choice.source, ServiceSource::kCommandLine);
  EXPECT_EQ(choice.address->host, u"10.0.0.5");

  choice = ChooseLookupService(std::nullopt, policy);
  EXPECT_EQ(choice.source, ServiceSource::kPolicy);
  EXPECT_EQ(choice.address->host, u"lookup.corp");
  EXPECT_EQ(choice.address->port, 8080);
  EXPECT_EQ(choice.error, u"");

  // With the policy unset no address comes back; the source alone says that the built-in service
  // is used.
  choice = ChooseLookupService(std::nullopt, {});
  EXPECT_EQ(choice.source, ServiceSource::kBuiltIn);
  EXPECT_FALSE(choice.address.has_value());
  EXPECT_EQ(choice.error, u"");
}

TEST(LookupServiceChoice, AMalformedPolicyValueIsAnErrorUnlessTheCommandLineNamesOne) {
  // An empty value that is set counts as malformed, unlike the unset one in the test above.
  for (const std::u16string_view bad : {u"", u"lookup corp", u"host:0", u"http://host/"}) {
    AdministrationPolicy policy;
    policy.lookupService.data = std::u16string(bad);
    EXPECT_NE(ChooseLookupService(std::nullopt, policy).error, u"");
    // The command line's address wins, so the same bad policy value gives no error.
    EXPECT_EQ(ChooseLookupService(ServiceAddress{u"h", 80}, policy).error, u"");
  }
  AdministrationPolicy wrongType;
  wrongType.lookupService.wrongType = true;
  EXPECT_NE(ChooseLookupService(std::nullopt, wrongType).error, u"");
}

TEST(MultiString, StringsUpToTheEmptyOneOrTheEnd) {
  using Strings = std::vector<std::u16string>;
  // The explicit length keeps the embedded nulls, at which a plain literal would be cut: six
  // characters give two strings and the empty one that ends the list.
  EXPECT_EQ(SplitMultiString(std::u16string(u"a\0bc\0\0", 6)), (Strings{u"a", u"bc"}));
  EXPECT_EQ(SplitMultiString(std::u16string(u"a\0bc", 4)), (Strings{u"a", u"bc"}));  // no end
  EXPECT_EQ(SplitMultiString(std::u16string(u"a\0\0b\0", 5)), (Strings{u"a"}));
  EXPECT_EQ(SplitMultiString(u""), Strings{});
}

}  // namespace
}  // namespace velmora
