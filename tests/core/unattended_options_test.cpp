/*
 * Checks how a command line is split into slash switches, an error text and the rest, which goes
 * on to the interface option reader. An accepted line leaves the error empty; for a refused one
 * the tests ask only that some text is there, not which. One test passes the rest to
 * ChooseInterfaceLanguage, so that the two parsers are checked as a chain. The last test calls
 * ParseServiceAddress directly for the host and port rules.
 */
#include "shell/unattended_options.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/language.h"

namespace velmora {
namespace {

TEST(UnattendedOptions, SwitchesValuesAndTheRestOfTheLine) {
  // Quotes may enclose just the value, as in /log, or the whole switch, as in /report. Both forms
  // yield the path with its blanks and without the quotes. "/Scan" also shows that case does not
  // matter.
  const ParsedCommandLine parsed = ParseUnattendedCommandLine(
      u"-l=DEU /Scan /clean /restorepoint /log=\"C:\\My Logs\\scan.log\" "
      u"\"/report=C:\\data\\r p.json\" /quiet /service=lookup.example.org:8080 -d");
  EXPECT_EQ(parsed.error, u"");
  const UnattendedOptions& o = parsed.options;
  EXPECT_TRUE(o.scan && o.clean && o.restorePoint && o.quiet);
  EXPECT_EQ(o.logPath, u"C:\\My Logs\\scan.log");
  EXPECT_EQ(o.reportPath, u"C:\\data\\r p.json");
  // The assertion ends the test here if there is no service, before the optional is dereferenced
  // below.
  ASSERT_TRUE(o.service.has_value());
  EXPECT_EQ(o.service->host, u"lookup.example.org");
  EXPECT_EQ(o.service->port, 8080);
  // The option reader sees no switch, so "\d" of C:\data cannot turn diagnostics on.
  EXPECT_EQ(parsed.rest.find(u'/'), std::u16string::npos);
  // A value must leave the line together with its switch; looking for the slash alone would miss a
  // leftover piece of the path.
  EXPECT_EQ(parsed.rest.find(u"data"), std::u16string::npos);
  EXPECT_NE(parsed.rest.find(u"-l=DEU"), std::u16string::npos);
  EXPECT_NE(parsed.rest.find(u"-d"), std::u16string::npos);
}

TEST(UnattendedOptions, NothingOrOnlyInterfaceOptions) {
  // Without switches the line comes back unchanged, even when it is only blanks.
  for (const std::u16string_view line : {u"", u"   ", u"-l=FRA -d"}) {
    const ParsedCommandLine parsed = ParseUnattendedCommandLine(line);
    EXPECT_FALSE(parsed.options.scan);
    EXPECT_EQ(parsed.error, u"");
    EXPECT_EQ(parsed.rest, line);
  }
}

// The interface options work wherever they stand among the switches: the reader sees the
// line as if the switches had never been there.
TEST(UnattendedOptions, InterfaceOptionsInAnyPosition) {
  // This is the language expected when the option names none. It differs from the German and
  // French identifiers in the table, so a fallback cannot pass for a match.
  constexpr std::uint16_t kUser = 0x0409;
  struct Case {
    std::u16string_view line;
    std::u16string_view rest;
    std::uint16_t language;
    bool diagnostic;
  } cases[] = {
      {u"-l=DEU /service=127.0.0.1:8080", u"-l=DEU", 0x0407, false},
      {u"-l=DEU\t /scan /quiet", u"-l=DEU", 0x0407, false},
      {u"/service=h -l=FRA", u" -l=FRA", 0x040C, false},
      {u"/scan -l=DEU /clean", u" -l=DEU", 0x0407, false},
      {u"-d /scan -l=DEU /report=r.json", u"-d -l=DEU", 0x0407, true},
      {u"/scan -d /log=\"C:\\data\\x.log\"", u" -d", kUser, true},
      // What the reader makes of the same options without switches: the five characters
      // "DEU -" name no language, and the dash went into them.
      {u"-l=DEU /scan -d", u"-l=DEU -d", kUser, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(c.line)));
    const ParsedCommandLine parsed = ParseUnattendedCommandLine(c.line);
    EXPECT_EQ(parsed.error, u"");
    // The blanks before a switch are removed with it and those after it stay. So "/scan -l=DEU
    // /clean" keeps its leading blank but has none at the end, and the reader never gets a
    // trailing blank or tab as part of an option.
    EXPECT_EQ(parsed.rest, c.rest);
    std::string ansi;
    // The narrowing loses nothing, since the rest holds only ASCII in these cases.
    for (const char16_t unit : parsed.rest) ansi += static_cast<char>(unit);
    const InterfaceLanguage language = ChooseInterfaceLanguage(kUser, ansi);
    EXPECT_EQ(language.uiLanguage, c.language);
    EXPECT_EQ(language.diagnosticOutput, c.diagnostic);
  }
}

// The lines cover unknown names, missing or empty values, values on switches that take none, ports
// outside 1 to 65535, bad host characters, and combinations. /log, /report and /quiet are refused
// on their own, /restorepoint is refused with /scan but no /clean, and /force is refused without
// /restore. The quarantine commands cannot be mixed with a scan, with cleaning or with each other.
TEST(UnattendedOptions, RefusedSwitches) {
  for (const std::u16string_view line : {u"/scna",
                                         u"/scan /log=",
                                         u"/scan /log",
                                         u"/scan=1",
                                         u"/report",
                                         u"/service=",
                                         u"/service=host:0",
                                         u"/service=host:65536",
                                         u"/service=\"ho st\"",
                                         u"/service=a:b",
                                         u"/service=h;calc",
                                         u"/restorepoint /scan",
                                         u"/log=x.log",
                                         u"/quiet",
                                         u"/report=r.json -l=DEU",
                                         u"/restore=",
                                         u"/restore",
                                         u"/force",
                                         u"/scan /force",
                                         u"/quarantine /scan",
                                         u"/restore=all /clean",
                                         u"/quarantine /restore=all",
                                         u"/restore=all /log=x.log",
                                         u"/quarantine=1"}) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(line)));
    EXPECT_NE(ParseUnattendedCommandLine(line).error, u"");
  }
}

TEST(UnattendedOptions, QuarantineCommandsStandAlone) {
  struct Case {
    std::u16string_view line;
    bool list;
    std::u16string_view restore;
    bool force;
  };
  const Case cases[] = {
      {u"/quarantine", true, u"", false},
      {u"/QUARANTINE /quiet", true, u"", false},
      {u"/restore=all", false, u"all", false},
      {u"/restore=20270102-031500-1a2b3c4d-7 /force", false, u"20270102-031500-1a2b3c4d-7", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(c.line)));
    const ParsedCommandLine parsed = ParseUnattendedCommandLine(c.line);
    EXPECT_EQ(parsed.error, u"");
    EXPECT_TRUE(IsQuarantineCommand(parsed.options));
    EXPECT_FALSE(parsed.options.scan);
    EXPECT_EQ(parsed.options.listQuarantine, c.list);
    // An absent /restore is compared as empty text. That cannot hide a real value, because
    // "/restore=" is refused.
    EXPECT_EQ(parsed.options.restore.value_or(u""), c.restore);
    EXPECT_EQ(parsed.options.force, c.force);
  }
}

TEST(UnattendedOptions, TheServiceAndExclusionsAloneKeepTheWindow) {
  // An organisation's own service and its exclusions serve the windowed scan too; several
  // exclusion files add up, in order.
  const ParsedCommandLine parsed = ParseUnattendedCommandLine(
      u"/service=10.0.0.5:8080 /exclude=C:\\a.txt \"/exclude=C:\\My Rules\\b.txt\"");
  EXPECT_EQ(parsed.error, u"");
  EXPECT_FALSE(parsed.options.scan);
  EXPECT_EQ(parsed.options.service->port, 8080);
  // The extra parentheses are needed: without them the preprocessor would split the braced list at
  // its comma into separate macro arguments.
  EXPECT_EQ(parsed.options.exclusionFiles,
            (std::vector<std::u16string>{u"C:\\a.txt", u"C:\\My Rules\\b.txt"}));
  EXPECT_EQ(parsed.rest.find(u"Rules"), std::u16string::npos);
  EXPECT_NE(ParseUnattendedCommandLine(u"/exclude=").error, u"");
  EXPECT_NE(ParseUnattendedCommandLine(u"/exclude").error, u"");
}

// Without a port, 80 is used; 1 and 65535 are the accepted ends of the range. A port with no host
// before it gives no address at all.
TEST(ServiceAddress, HostAndPort) {
  EXPECT_EQ(ParseServiceAddress(u"127.0.0.7")->port, 80);
  EXPECT_EQ(ParseServiceAddress(u"127.0.0.7:1")->port, 1);
  EXPECT_EQ(ParseServiceAddress(u"svc-1.corp:65535")->host, u"svc-1.corp");
  EXPECT_FALSE(ParseServiceAddress(u":80").has_value());
}

}  // namespace
}  // namespace velmora
