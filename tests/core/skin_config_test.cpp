// Reading the skin configuration: every kind of key, the alignment words, font faces, the
// last-update stamp and its text, and the defaults of an empty configuration.
#include "shell/skin_config.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/exact_text.h"
#include "core/fake_date_time_formatter.h"

namespace velmora {
namespace {

using testing::ExactText;
using testing::FakeDateTimeFormatter;
using testing::Narrow;

// Starts from a fresh SkinConfig on each call, so whatever the text does not set shows its
// default. Tests that need the formatter to fail or to write long dates pass their own.
SkinConfig Read(std::u16string_view text, const DateTimeFormatter& formatter) {
  SkinConfig config;
  const ExactText exact(text);
  ReadSkinConfig(exact, formatter, config);
  return config;
}

SkinConfig Read(std::u16string_view text) { return Read(text, FakeDateTimeFormatter()); }

// Makes an owned string that EXPECT_EQ can compare and print.
std::u16string Text(const ConfigString& s) { return std::u16string(ConfigStringView(s)); }

TEST(ReadSkinConfig, EveryKindOfKey) {
  // One example or more of each kind of key rather than the full list. Keys left out on purpose,
  // such as the help button's image and the start button's alignment, show the defaults below. The
  // last line has no line break and must still be read.
  const SkinConfig c = Read(
      u"\uFEFF[General]\r\nRefer=quintaro\r\nLastUpdate=120227-001057\r\n\r\n[GUI]\r\n"
      u"MainImage=IDR_MAIN\r\nInfoBoxImageName=IDR_INFO_PANEL\r\nWarningImage=IDR_WARNING_PANEL\r\n"
      u"CloseButtonX=765\r\nCloseButtonY=1\r\nCloseButtonWidth=28\r\nCloseButtonHeight=16\r\n"
      u"WarningImageX=40\r\nWarningImageY=116\r\nWebsiteURLBoxWidth=170\r\n"
      u"HelpButtonX=649\r\nHelpButtonY=78\r\nRadioButtonWidth=12\r\nCheckBoxHeight=13\r\n"
      u"Radio4Y=416\r\nRadio3LabelBoxY=328\r\nRadio2InfoBoxHeight=32\r\n"
      u"InfoBoxTextX=33\r\nInfoBoxTextY=8\r\nInfoBoxTextWidth=720\r\nInfoBoxTextHeight=70\r\n"
      u"InfoBoxTextAlignment=Left\r\nWarningTextAlignment=Right\r\n"
      u"ResultsListViewHighRiskColor1R=255\r\nResultsListViewHighRiskColor1G=201\r\n"
      u"ResultsListViewHighRiskColor1B=175\r\n"
      u"SaveLogFontName=Tahoma\r\nSaveLogFontSize=16\r\nSaveLogFontWeight=700\r\n"
      u"SaveLogFontItalic=0\r\nSaveLogFontUnderline=1\r\nSaveLogFontColorR=0\r\n"
      u"SaveLogFontColorG=97\r\nSaveLogFontColorB=199\r\nWebsiteURLFontUnderline=1\r\n"
      u"DefaultExit=2");
  EXPECT_EQ(Text(c.refer), u"quintaro");
  EXPECT_EQ(Text(c.mainImage), u"IDR_MAIN");
  EXPECT_EQ(Text(c.infoBoxImageName), u"IDR_INFO_PANEL");
  EXPECT_EQ(Text(c.warningImage), u"IDR_WARNING_PANEL");
  EXPECT_EQ(Text(c.helpButtonImage), u"");
  EXPECT_EQ(c.closeButton.x, 765);
  EXPECT_EQ(c.closeButton.y, 1);
  EXPECT_EQ(c.closeButton.width, 28);
  EXPECT_EQ(c.closeButton.height, 16);
  EXPECT_EQ(c.warningImageBox.x, 40);
  EXPECT_EQ(c.warningImageBox.y, 116);
  EXPECT_EQ(c.websiteUrlBox.width, 170);
  EXPECT_EQ(c.helpButton.x, 649);
  EXPECT_EQ(c.helpButton.y, 78);
  EXPECT_EQ(c.radioButton.width, 12);
  EXPECT_EQ(c.checkBox.height, 13);
  // Radio4 is index 3, and likewise Radio3 is index 2 and Radio2 index 1 in the two lines below.
  EXPECT_EQ(c.radio[3].y, 416);
  EXPECT_EQ(c.radioLabelBox[2].y, 328);
  EXPECT_EQ(c.radioInfoBox[1].height, 32);
  EXPECT_EQ(c.infoBoxText.left, 33);
  EXPECT_EQ(c.infoBoxText.top, 8);
  // The width goes into right and the height into bottom exactly as written: left is 33 and right
  // stays 720, not 753.
  EXPECT_EQ(c.infoBoxText.right, 720);
  EXPECT_EQ(c.infoBoxText.bottom, 70);
  EXPECT_EQ(c.infoBoxText.alignment, TextAlignment::kLeft);
  EXPECT_EQ(c.warningText.alignment, TextAlignment::kRight);
  // No line names this alignment, so it shows the default.
  EXPECT_EQ(c.startButtonText.alignment, TextAlignment::kCenter);
  // Red sits in the lowest byte: 255, 201 and 175 give 0xAFC9FF.
  EXPECT_EQ(c.resultsListViewHighRiskColor1.Packed(), 255u + 201u * 256 + 175u * 65536);
  EXPECT_EQ(c.saveLogFont.Face(), u"Tahoma");
  EXPECT_EQ(c.saveLogFont.size, 16);
  EXPECT_EQ(c.saveLogFont.weight, 700);
  EXPECT_EQ(c.saveLogFont.italic, 0);
  EXPECT_EQ(c.saveLogFont.underline, 1);
  // Red is 0 and adds nothing; green 97 and blue 199 give 0xC76100.
  EXPECT_EQ(c.saveLogFont.colour.Packed(), 97u * 256 + 199u * 65536);
  // An attribute is taken even when the text gives neither face nor size for that font.
  EXPECT_EQ(c.websiteUrlFont.underline, 1);
  EXPECT_EQ(c.defaultExit, 2);
  // The stamp 120227-001057 after the fake formatter has written it out.
  EXPECT_EQ(c.lastUpdateText, u"2012-02-27 00:10:57");
}

TEST(ReadSkinConfig, AnEmptyTextKeepsEveryDefault) {
  SkinConfig c;
  c.refer[0] = u'x';  // Refer is cleared before it is read
  ReadSkinConfig(u"", FakeDateTimeFormatter(), c);
  EXPECT_EQ(Text(c.refer), u"");
  EXPECT_EQ(c.lastUpdateTime.year, 0);
  EXPECT_EQ(c.lastUpdateTime.second, 0);
  // A stamp of zeros is no date, so the text stays empty.
  EXPECT_EQ(c.lastUpdateText, u"");
  EXPECT_EQ(Text(c.mainImage), u"");
  EXPECT_EQ(c.closeButton.x, 0);
  EXPECT_EQ(c.resultsListView.height, 0);
  EXPECT_EQ(c.infoBoxText.alignment, TextAlignment::kCenter);
  // A face that is not named falls back to a default name, while the size stays 0.
  EXPECT_EQ(c.buttonFont.Face(), kDefaultFaceName);
  EXPECT_EQ(c.buttonFont.size, 0);
  // The one number checked here whose default is not 0.
  EXPECT_EQ(c.defaultExit, 1);
}

TEST(ReadSkinConfig, SectionsDecideWhereAKeyIsFound) {
  // [General] comes first: its keys are found when written in [GUI], not the other way.
  const SkinConfig c = Read(
      u"[General]\r\nMainImage=IDR_MAIN\r\nCloseButtonX=5\r\n[GUI]\r\nRefer=partner\r\n"
      u"CloseButtonY=6\r\nCloseButtonY=7");
  // The search for a [General] key runs on past the section's end, so a Refer line under [GUI] is
  // found.
  EXPECT_EQ(Text(c.refer), u"partner");
  // The search for a [GUI] key begins at that header, so the line above it is never seen and the
  // image name stays empty.
  EXPECT_EQ(Text(c.mainImage), u"");
  EXPECT_EQ(c.closeButton.x, 0);
  EXPECT_EQ(c.closeButton.y, 6);  // the first line wins
  // A line with a blank before "=" defines another key.
  EXPECT_EQ(Read(u"[GUI]\r\nCloseButtonX =765").closeButton.x, 0);
  // The text holds a backslash and the letter n, which the reader turns into a line feed. On the
  // next line a backslash before "=" is dropped and the "=" stays in the value.
  EXPECT_EQ(Text(Read(u"[General]\r\nRefer=a\\nb").refer), u"a\nb");
  EXPECT_EQ(Text(Read(u"[General]\r\nRefer=a\\=b").refer), u"a=b");
}

// Words and key names match without regard to case, but blanks are not trimmed: "Left " and "
// Left" are unknown words. An unknown or empty word leaves the text centred, which is also what a
// missing key gives.
TEST(ReadSkinConfig, AlignmentWords) {
  struct Case {
    std::u16string_view line;
    TextAlignment expected;
  } cases[] = {
      {u"WarningTextAlignment=CENTER", TextAlignment::kCenter},
      {u"WarningTextAlignment=Right", TextAlignment::kRight},
      {u"warningtextalignment=LEFT", TextAlignment::kLeft},
      {u"WarningTextAlignment=Centre", TextAlignment::kCenter},
      {u"WarningTextAlignment= Left", TextAlignment::kCenter},
      {u"WarningTextAlignment=Left ", TextAlignment::kCenter},
      {u"WarningTextAlignment=", TextAlignment::kCenter},
      {u"OtherTextAlignment=Left", TextAlignment::kCenter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(u"[GUI]\r\n" + std::u16string(c.line)).warningText.alignment, c.expected)
        << Narrow(c.line);
  }
}

TEST(ReadSkinConfig, FontFacesKeepTheirTerminator) {
  // Longer than the field, which has room for 31 characters and the terminator; 40 are cut to 31.
  const std::u16string longFace(40, u'F');
  const SkinConfig c =
      Read(u"[GUI]\r\nHelpFontName=" + longFace + u"\r\nWarningFontName=\r\nStatsFontName=Verdana");
  EXPECT_EQ(c.helpFont.Face(), std::u16string(31, u'F'));
  EXPECT_EQ(c.helpFont.face[31], u'\0');
  EXPECT_EQ(c.warningFont.Face(), u"");  // named empty: the system's choice
  EXPECT_EQ(c.statsFont.Face(), u"Verdana");
  // Differs from the warning font above: a face named empty stays empty, and the default is kept
  // only when the key is absent.
  EXPECT_EQ(c.infoFont.Face(), kDefaultFaceName);  // not named at all
}

// The value is read as pairs at set places: characters 0 to 5 are year, month and day, 6 is
// skipped, and 7 to 12 are hour, minute and second. A pair that is cut off gives 0. In "1a02 3"
// the pairs are "1a", read up to the letter as 1, then "02" and " 3", whose leading blank is
// passed over. "-1" becomes 255 when cut to 8 bits.
TEST(ParseLastUpdate, FixedPositions) {
  struct Case {
    std::u16string_view value;
    LastUpdateStamp expected;
  } cases[] = {
      {u"120227-001057", {12, 2, 27, 0, 10, 57}},
      {u"1202", {12, 2, 0, 0, 0, 0}},
      {u"12022", {12, 2, 0, 0, 0, 0}},  // a group needs both its characters
      {u"1", {0, 0, 0, 0, 0, 0}},
      {u"", {0, 0, 0, 0, 0, 0}},
      {u"991231x235959", {99, 12, 31, 23, 59, 59}},  // the separator is not looked at
      {u"1a02 3-001057", {1, 2, 3, 0, 10, 57}},      // each group converted like an integer
      {u"-1", {255, 0, 0, 0, 0, 0}},                 // kept to 8 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.value));
    const LastUpdateStamp s = ParseLastUpdate(c.value);
    EXPECT_EQ(s.year, c.expected.year);
    EXPECT_EQ(s.month, c.expected.month);
    EXPECT_EQ(s.day, c.expected.day);
    EXPECT_EQ(s.hour, c.expected.hour);
    EXPECT_EQ(s.minute, c.expected.minute);
    EXPECT_EQ(s.second, c.expected.second);
  }
  // The stamp keeps two digits of the year; the conversion adds 2000, so 12 becomes 2012.
  EXPECT_EQ(ParseLastUpdate(u"120227-001057").ToCalendarTime().year, 2012);
}

TEST(ReadSkinConfig, LastUpdateText) {
  FakeDateTimeFormatter formatter;
  // Holds the formatter by reference, so the changes made to it further down take effect in later
  // calls.
  auto text = [&](std::u16string_view stamp) {
    return Read(u"[General]\r\nLastUpdate=" + std::u16string(stamp), formatter).lastUpdateText;
  };
  EXPECT_EQ(text(u"120227-001057"), u"2012-02-27 00:10:57");
  EXPECT_EQ(text(u"120229-235959"), u"2012-02-29 23:59:59");
  // Not a date: no text rather than a made-up one.
  EXPECT_EQ(text(u"1202"), u"");
  // 2013 is not a leap year, so it has no 29 February, unlike 2012 above. The next two stamps fail
  // on month 13 and hour 24.
  EXPECT_EQ(text(u"130229-000000"), u"");
  EXPECT_EQ(text(u"121301-000000"), u"");
  EXPECT_EQ(text(u"120227-240000"), u"");
  EXPECT_EQ(Read(u"", formatter).lastUpdateText, u"");
  formatter.timeFails = true;
  // If the time cannot be written, the date is dropped too, so no half text is shown.
  EXPECT_EQ(text(u"120227-001057"), u"");
  // Put back so that the next case tests the length alone.
  formatter.timeFails = false;
  formatter.datePrefix = std::u16string(300, u'd');
  // The text is cut at 259 characters. The 300 letters use them up, so nothing of the date or time
  // after them remains.
  EXPECT_EQ(text(u"120227-001057"), std::u16string(259, u'd'));
}

// Collects the names in a set; insert() reports false for a name already there, which also catches
// one listed under both sections.
TEST(ForEachSkinConfigKey, NamesEveryKeyOnceInItsSection) {
  std::set<std::u16string> keys;
  std::size_t general = 0;
  std::size_t total = 0;
  ForEachSkinConfigKey([&](std::u16string_view section, std::u16string_view key) {
    ++total;
    if (section == u"General") ++general;
    EXPECT_TRUE(keys.insert(std::u16string(key)).second) << "twice: " << Narrow(key);
  });
  // Refer and LastUpdate are the two; the other keys belong to [GUI].
  EXPECT_EQ(general, 2u);
  EXPECT_EQ(total, keys.size());
  // The warning's picture and its text are placed by separate keys, so both names have to appear.
  EXPECT_TRUE(keys.count(u"WarningImageX"));
  EXPECT_TRUE(keys.count(u"WarningTextX"));
  EXPECT_TRUE(keys.count(u"Radio4InfoBoxHeight"));
  EXPECT_FALSE(keys.count(u"Radio1Width"));  // the option buttons share RadioButton's size
}

}  // namespace
}  // namespace velmora
