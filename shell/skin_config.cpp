// Reading the skin configuration. One walk over the keys serves both the reader and the key
// list, so the two cannot disagree.
#include "shell/skin_config.h"

#include <string>

namespace velmora {

namespace {

constexpr std::u16string_view kGeneral = u"General";
constexpr std::u16string_view kGui = u"GUI";

// Pairs a key name, or the prefix of several keys, with the SkinConfig member it fills. The walk
// reaches the cell as c.*member, so a new element of a known shape needs only a row in its table.
template <typename T>
struct Field {
  std::u16string_view name;
  T SkinConfig::*member;
};

// These names are whole keys; the tables below hold prefixes that the walk completes with suffixes
// such as "X" or "FontName".
constexpr Field<ConfigString> kImages[] = {
    {u"MainImage", &SkinConfig::mainImage},
    {u"HelpButtonImage", &SkinConfig::helpButtonImage},
    {u"WarningImage", &SkinConfig::warningImage},
    {u"ProcessesScannedImage", &SkinConfig::processesScannedImage},
    {u"MalwareTracesScannedImage", &SkinConfig::malwareTracesScannedImage},
    {u"ObjectsDetectedImage", &SkinConfig::objectsDetectedImage},
    {u"IndicatorEmptyImage", &SkinConfig::indicatorEmptyImage},
    {u"IndicatorFullImage", &SkinConfig::indicatorFullImage},
    {u"NextButton1Image", &SkinConfig::nextButton1Image},
    {u"NextButton2Image", &SkinConfig::nextButton2Image},
    {u"PreviousButtonImage", &SkinConfig::previousButtonImage},
    {u"StartButtonImage", &SkinConfig::startButtonImage},
    {u"SelectedRadioButtonImage", &SkinConfig::selectedRadioButtonImage},
    {u"UnselectedRadioButtonImage", &SkinConfig::unselectedRadioButtonImage},
    {u"MinusBoxImage", &SkinConfig::minusBoxImage},
    {u"PlusBoxImage", &SkinConfig::plusBoxImage},
    {u"LocationIconImage", &SkinConfig::locationIconImage},
    {u"UncheckedCheckBoxImage", &SkinConfig::uncheckedCheckBoxImage},
    {u"CheckedCheckBoxImage", &SkinConfig::checkedCheckBoxImage},
    {u"BuyNowButtonImage", &SkinConfig::buyNowButtonImage},
    {u"CleanInfectionsButtonImage", &SkinConfig::cleanInfectionsButtonImage},
    {u"InfoBoxImageName", &SkinConfig::infoBoxImageName},
};

// A prefix may repeat a name from another table as long as the finished keys differ:
// "WarningImage" here becomes WarningImageX and so on, while the image table looks up plain
// WarningImage.
constexpr Field<SkinBox> kBoxes[] = {
    {u"CloseButton", &SkinConfig::closeButton},
    {u"MinimizeButton", &SkinConfig::minimizeButton},
    {u"HelpBox", &SkinConfig::helpBox},
    {u"WarningImage", &SkinConfig::warningImageBox},
    {u"ProcessesScanned", &SkinConfig::processesScanned},
    {u"MalwareTracesScanned", &SkinConfig::malwareTracesScanned},
    {u"ObjectsDetected", &SkinConfig::objectsDetected},
    {u"SaveLogButton", &SkinConfig::saveLogButton},
    {u"ResultsListView", &SkinConfig::resultsListView},
    {u"InfoBox", &SkinConfig::infoBox},
    {u"CopyrightBox", &SkinConfig::copyrightBox},
    {u"WebsiteURLBox", &SkinConfig::websiteUrlBox},
    {u"NextButton1", &SkinConfig::nextButton1},
    {u"NextButton2", &SkinConfig::nextButton2},
    {u"PreviousButton", &SkinConfig::previousButton},
    {u"ScanningStatic", &SkinConfig::scanningStatic},
    {u"ScannedFileNameStatic", &SkinConfig::scannedFileNameStatic},
    {u"LicenseAgreementLink", &SkinConfig::licenseAgreementLink},
    {u"StartButton", &SkinConfig::startButton},
    {u"BuyNowButton", &SkinConfig::buyNowButton},
    {u"CleanInfectionsButton", &SkinConfig::cleanInfectionsButton},
};

// Elements with a position only: no Width or Height key is looked up for them.
constexpr Field<SkinPoint> kPoints[] = {
    {u"HelpButton", &SkinConfig::helpButton},
    {u"IndicatorImage", &SkinConfig::indicatorImage},
    {u"LicenseAgreementCheckBox", &SkinConfig::licenseAgreementCheckBox},
};

constexpr Field<SkinSize> kSizes[] = {
    {u"RadioButton", &SkinConfig::radioButton},
    {u"CheckBox", &SkinConfig::checkBox},
};

// Several prefixes are shared with the boxes; the "Text" in each suffix keeps them apart, as in
// InfoBoxX and InfoBoxTextX.
constexpr Field<SkinTextBox> kTextBoxes[] = {
    {u"Warning", &SkinConfig::warningText},
    {u"ProcessesScanned", &SkinConfig::processesScannedText},
    {u"MalwareTracesScanned", &SkinConfig::malwareTracesScannedText},
    {u"ObjectsDetected", &SkinConfig::objectsDetectedText},
    {u"InfoBox", &SkinConfig::infoBoxText},
    {u"NextButton1", &SkinConfig::nextButton1Text},
    {u"NextButton2", &SkinConfig::nextButton2Text},
    {u"PreviousButton", &SkinConfig::previousButtonText},
    {u"StartButton", &SkinConfig::startButtonText},
    {u"BuyNowButton", &SkinConfig::buyNowButtonText},
    {u"CleanInfectionsButton", &SkinConfig::cleanInfectionsButtonText},
};

// The prefix already ends in "Color", with or without a number, and one letter completes it:
// ResultsListViewHeaderColor1 gives ResultsListViewHeaderColor1R, then G and B.
constexpr Field<SkinColour> kColours[] = {
    {u"ResultsListViewEdgeColor", &SkinConfig::resultsListViewEdgeColor},
    {u"ResultsListViewBackgroundColor", &SkinConfig::resultsListViewBackgroundColor},
    {u"ResultsListViewHeaderColor1", &SkinConfig::resultsListViewHeaderColor1},
    {u"ResultsListViewHeaderColor2", &SkinConfig::resultsListViewHeaderColor2},
    {u"ResultsListViewHighRiskColor1", &SkinConfig::resultsListViewHighRiskColor1},
    {u"ResultsListViewHighRiskColor2", &SkinConfig::resultsListViewHighRiskColor2},
    {u"ResultsListViewMediumRiskColor1", &SkinConfig::resultsListViewMediumRiskColor1},
    {u"ResultsListViewMediumRiskColor2", &SkinConfig::resultsListViewMediumRiskColor2},
    {u"ResultsListViewLowRiskColor1", &SkinConfig::resultsListViewLowRiskColor1},
    {u"ResultsListViewLowRiskColor2", &SkinConfig::resultsListViewLowRiskColor2},
};

constexpr Field<FontBlock> kFonts[] = {
    {u"Help", &SkinConfig::helpFont},
    {u"Warning", &SkinConfig::warningFont},
    {u"SaveLog", &SkinConfig::saveLogFont},
    {u"Stats", &SkinConfig::statsFont},
    {u"ObjectsDetected", &SkinConfig::objectsDetectedFont},
    {u"Scanning", &SkinConfig::scanningFont},
    {u"ScannedFileName", &SkinConfig::scannedFileNameFont},
    {u"ListViewHeader", &SkinConfig::listViewHeaderFont},
    {u"ListViewMalwareName", &SkinConfig::listViewMalwareNameFont},
    {u"ListViewLocations", &SkinConfig::listViewLocationsFont},
    {u"ListViewRisk", &SkinConfig::listViewRiskFont},
    {u"Info", &SkinConfig::infoFont},
    {u"Copyright", &SkinConfig::copyrightFont},
    {u"WebsiteURL", &SkinConfig::websiteUrlFont},
    {u"Button", &SkinConfig::buttonFont},
    {u"Radio", &SkinConfig::radioFont},
    {u"RadioDetails", &SkinConfig::radioDetailsFont},
    {u"BuyNowButton", &SkinConfig::buyNowButtonFont},
    {u"CleanInfectionsButton", &SkinConfig::cleanInfectionsButtonFont},
    {u"Indicator", &SkinConfig::indicatorFont},
    {u"LicenseAgreementLink", &SkinConfig::licenseAgreementLinkFont},
};

std::u16string Key(std::u16string_view prefix, std::u16string_view suffix) {
  std::u16string key(prefix);
  key += suffix;
  return key;
}

// Writes the number as a single character, so it must be 0 to 9. Stem "Radio", number 2 and suffix
// "LabelBox" give "Radio2LabelBox".
std::u16string NumberedKey(std::u16string_view stem, int number, std::u16string_view suffix) {
  std::u16string key(stem);
  key += static_cast<char16_t>(u'0' + number);
  key += suffix;
  return key;
}

// Visits every key of the configuration in reading order. The walker gets the key and the
// cell it fills: String(section, key, text), Int(key, number), Alignment(key, alignment),
// Face(key, block).
template <typename Walker>
void WalkSkinKeys(SkinConfig& c, Walker& walk) {
  walk.String(kGeneral, u"Refer", c.refer);
  // No cell is passed: the value is text that has to be parsed into several fields, which the
  // reader stores in its own configuration.
  walk.LastUpdate(kGeneral, u"LastUpdate");

  for (const auto& image : kImages) walk.String(kGui, image.name, c.*image.member);

  // Shared by the table of boxes and the numbered radio boxes, whose prefixes are built at run
  // time.
  auto box = [&](std::u16string_view prefix, SkinBox& b) {
    walk.Int(Key(prefix, u"X"), b.x);
    walk.Int(Key(prefix, u"Y"), b.y);
    walk.Int(Key(prefix, u"Width"), b.width);
    walk.Int(Key(prefix, u"Height"), b.height);
  };
  for (const auto& field : kBoxes) box(field.name, c.*field.member);
  for (const auto& field : kPoints) {
    walk.Int(Key(field.name, u"X"), (c.*field.member).x);
    walk.Int(Key(field.name, u"Y"), (c.*field.member).y);
  }
  for (const auto& field : kSizes) {
    walk.Int(Key(field.name, u"Width"), (c.*field.member).width);
    walk.Int(Key(field.name, u"Height"), (c.*field.member).height);
  }
  // Keys count from 1 and the arrays from 0: Radio1X fills radio[0].x.
  for (int i = 0; i < 4; ++i) {
    walk.Int(NumberedKey(u"Radio", i + 1, u"X"), c.radio[i].x);
    walk.Int(NumberedKey(u"Radio", i + 1, u"Y"), c.radio[i].y);
  }
  for (int i = 0; i < 4; ++i) {
    // The numbered key serves as a prefix in turn, so "Radio1LabelBox" leads to Radio1LabelBoxX,
    // Radio1LabelBoxY and the two sizes.
    box(NumberedKey(u"Radio", i + 1, u"LabelBox"), c.radioLabelBox[i]);
    box(NumberedKey(u"Radio", i + 1, u"InfoBox"), c.radioInfoBox[i]);
  }

  for (const auto& field : kTextBoxes) {
    SkinTextBox& t = c.*field.member;
    walk.Int(Key(field.name, u"TextX"), t.left);
    walk.Int(Key(field.name, u"TextY"), t.top);
    // Stored as read, without adding `left`: TextX 10 with TextWidth 90 gives an area 80 wide.
    walk.Int(Key(field.name, u"TextWidth"), t.right);
    walk.Int(Key(field.name, u"TextHeight"), t.bottom);
    walk.Alignment(Key(field.name, u"TextAlignment"), t.alignment);
  }

  for (const auto& field : kColours) {
    SkinColour& colour = c.*field.member;
    walk.Int(Key(field.name, u"R"), colour.r);
    walk.Int(Key(field.name, u"G"), colour.g);
    walk.Int(Key(field.name, u"B"), colour.b);
  }

  for (const auto& field : kFonts) {
    FontBlock& font = c.*field.member;
    walk.Face(Key(field.name, u"FontName"), font);
    walk.Int(Key(field.name, u"FontSize"), font.size);
    walk.Int(Key(field.name, u"FontWeight"), font.weight);
    walk.Int(Key(field.name, u"FontItalic"), font.italic);
    walk.Int(Key(field.name, u"FontUnderline"), font.underline);
    walk.Int(Key(field.name, u"FontColorR"), font.colour.r);
    walk.Int(Key(field.name, u"FontColorG"), font.colour.g);
    walk.Int(Key(field.name, u"FontColorB"), font.colour.b);
  }

  walk.Int(u"DefaultExit", c.defaultExit);
}

// The "[GUI]" keys, several hundred, come from one index of that section; each search of its
// own would be a pass over the text.
class Reader {
 public:
  // Finds the "[GUI]" section and indexes it once, before any key is asked for. The reader keeps a
  // view of the text and a reference to the configuration, so both must outlive it.
  Reader(std::u16string_view text, SkinConfig& config)
      : text_(text), gui_(text, FindSection(text, kGui)), config_(config) {}

  void String(std::u16string_view section, std::u16string_view key, ConfigString& cell) {
    ReadConfigStringAt(cell, text_, Find(section, key));
  }
  void LastUpdate(std::u16string_view section, std::u16string_view key) {
    // Read into a temporary, so that an absent key leaves the stamp as it was.
    ConfigString value{};
    if (ReadConfigStringAt(value, text_, Find(section, key))) {
      config_.lastUpdateTime = ParseLastUpdate(ConfigStringView(value));
    }
  }
  void Int(std::u16string_view key, std::int32_t& cell) {
    ReadConfigIntAt(cell, text_, gui_.Find(key));
  }
  // An absent key keeps the alignment already in the cell, whereas a present but unknown word sets
  // it to centre.
  void Alignment(std::u16string_view key, TextAlignment& cell) {
    ConfigString word{};
    if (ReadConfigStringAt(word, text_, gui_.Find(key)))
      cell = ParseTextAlignment(ConfigStringView(word));
  }
  void Face(std::u16string_view key, FontBlock& block) {
    ConfigString face{};
    const std::optional<std::size_t> length = ReadConfigStringAt(face, text_, gui_.Find(key));
    // With no FontName key the block keeps the face it had, which is the default face in a fresh
    // configuration.
    if (!length) return;
    // The face-name field keeps its terminator: a longer name is cut to 31 units.
    const std::size_t kept = *length < kFaceNameUnits - 1 ? *length : kFaceNameUnits - 1;
    // Clearing the whole field removes the tail of the previous name and supplies the terminator:
    // "Arial" written over "Tahoma" would otherwise read "Ariala".
    block.face.fill(u'\0');
    for (std::size_t i = 0; i < kept; ++i) block.face[i] = face[i];
  }

 private:
  // Keys outside "[GUI]" are searched in the text on each call. The walk asks for only two of
  // them, Refer and LastUpdate, so they get no index.
  std::optional<std::size_t> Find(std::u16string_view section, std::u16string_view key) const {
    if (section == kGui) return gui_.Find(key);
    return FindKeyValue(text_, FindSection(text_, section), key);
  }

  std::u16string_view text_;
  ConfigKeyIndex gui_;
  SkinConfig& config_;
};

// The walker that reads nothing. It has the same method names as Reader, which is all the walk
// template binds to, and passes on the section and key while ignoring the cell. A call added to
// the walk therefore needs a method in both classes.
class KeyLister {
 public:
  using Visit = std::function<void(std::u16string_view, std::u16string_view)>;
  explicit KeyLister(const Visit& visit) : visit_(visit) {}

  void String(std::u16string_view section, std::u16string_view key, ConfigString&) {
    visit_(section, key);
  }
  void LastUpdate(std::u16string_view section, std::u16string_view key) { visit_(section, key); }
  void Int(std::u16string_view key, std::int32_t&) { visit_(kGui, key); }
  void Alignment(std::u16string_view key, TextAlignment&) { visit_(kGui, key); }
  void Face(std::u16string_view key, FontBlock&) { visit_(kGui, key); }

 private:
  // Held by reference: the callback must outlive the lister, as it does in ForEachSkinConfigKey,
  // where both last for one call.
  const Visit& visit_;
};

}  // namespace

// The member initializer has already zeroed `face`, so the units after the copied name act as its
// terminator.
FontBlock::FontBlock() {
  for (std::size_t i = 0; i < kDefaultFaceName.size(); ++i) face[i] = kDefaultFaceName[i];
}

// The scan stops at the first zero or at the end of the array. The result is a view into this
// block: it is valid only while the block lives, and later changes to `face` show through it.
std::u16string_view FontBlock::Face() const {
  std::size_t length = 0;
  while (length < face.size() && face[length] != u'\0') ++length;
  return {face.data(), length};
}

// "120305-142530" gives 12, 3, 5, 14, 25 and 30, that is 5 March 2012, 14:25:30. A short "1203"
// fills year and month and leaves the other fields at 0.
LastUpdateStamp ParseLastUpdate(std::u16string_view value) {
  LastUpdateStamp stamp;
  auto group = [&](std::size_t position, std::uint8_t& field) {
    // Besides skipping groups that are cut short, this keeps substr from throwing on a start
    // beyond the end of the value.
    if (value.size() < position + 2) return;
    field = static_cast<std::uint8_t>(ConvertDecimal(value.substr(position, 2)));
  };
  group(0, stamp.year);
  group(2, stamp.month);
  group(4, stamp.day);
  // Starts at 7, not 6, to step over the separator.
  group(7, stamp.hour);
  group(9, stamp.minute);
  group(11, stamp.second);
  return stamp;
}

TextAlignment ParseTextAlignment(std::u16string_view word) {
  // Folding works in place, so it needs a copy; the view does not allow writing.
  std::u16string folded(word);
  for (char16_t& c : folded) c = FoldAsciiCase(c);
  if (folded == u"right") return TextAlignment::kRight;
  if (folded == u"left") return TextAlignment::kLeft;
  // "center" has no test of its own and lands here with the empty word and unknown ones.
  return TextAlignment::kCenter;
}

void ReadSkinConfig(std::u16string_view text, const DateTimeFormatter& formatter,
                    SkinConfig& config) {
  // Refer alone is emptied beforehand, so a reference from an earlier read cannot survive a text
  // that has none.
  config.refer.fill(u'\0');
  Reader reader(text, config);
  WalkSkinKeys(config, reader);
  // Has to follow the walk, which is what fills lastUpdateTime. When LastUpdate is absent, the
  // text is derived from the stamp already there.
  config.lastUpdateText = DateAndTimeText(config.lastUpdateTime.ToCalendarTime(), formatter);
}

// Runs the same walk as ReadSkinConfig, but needs no configuration text. Most keys are temporary
// strings that end with the walker's call, so a callback that wants to keep a key must copy it and
// not store the view.
void ForEachSkinConfigKey(
    const std::function<void(std::u16string_view section, std::u16string_view key)>& visit) {
  // Exists only because the walk needs cells to refer to; the lister leaves them untouched.
  SkinConfig scratch;
  KeyLister lister(visit);
  WalkSkinKeys(scratch, lister);
}

}  // namespace velmora
