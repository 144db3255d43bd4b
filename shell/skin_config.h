// The skin configuration: where every element of the window sits, which image, font and text
// colour it uses, how its text is aligned, the results list's colours, the preselected exit
// action, and two general values: the partner reference and the date of the built-in data.
//
// The configuration is read once from a CONFIG resource ("[General]", then "[GUI]") with the
// reader of shell/config_reader.h. Every member is named after its key: the box
// `closeButton` holds CloseButtonX, CloseButtonY, CloseButtonWidth and CloseButtonHeight; the
// font block `warningFont` holds WarningFontName, WarningFontSize and so on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/date_time_text.h"
#include "shell/config_reader.h"

namespace velmora {

enum class TextAlignment : std::int32_t { kCenter = 1, kRight = 2, kLeft = 3 };

struct SkinPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct SkinSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};
// The element's window in the main window's client area.
struct SkinBox {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};
// The rectangle inside the element's own window that its text is drawn into. The keys
// TextWidth and TextHeight hold the right and bottom edges, not extents.
struct SkinTextBox {
  std::int32_t left = 0;    // <prefix>TextX
  std::int32_t top = 0;     // <prefix>TextY
  std::int32_t right = 0;   // <prefix>TextWidth
  std::int32_t bottom = 0;  // <prefix>TextHeight
  TextAlignment alignment = TextAlignment::kCenter;
};
struct SkinColour {
  std::int32_t r = 0;
  std::int32_t g = 0;
  std::int32_t b = 0;
  // R + 256 G + 65536 B, each component cut to its low 8 bits (a COLORREF).
  std::uint32_t Packed() const {
    return (static_cast<std::uint32_t>(r) & 0xFF) | (static_cast<std::uint32_t>(g) & 0xFF) << 8 |
           (static_cast<std::uint32_t>(b) & 0xFF) << 16;
  }
};

// The system's face-name field holds 32 units: a face has at most 31 characters.
inline constexpr std::size_t kFaceNameUnits = 32;
// The face of a block whose FontName key is absent: the one every shipped block names.
inline constexpr std::u16string_view kDefaultFaceName = u"Tahoma";

struct FontBlock {
  FontBlock();
  std::array<char16_t, kFaceNameUnits> face{};  // always terminated
  std::int32_t size = 0;                        // cell height in pixels
  std::int32_t weight = 0;                      // 0 lets the system choose, 400, 700
  std::int32_t italic = 0;                      // 0 off, anything else on
  std::int32_t underline = 0;
  SkinColour colour;
  std::u16string_view Face() const;
};

// The date of the built-in data, from LastUpdate (yyMMdd-HHmmss). All 0 when absent.
struct LastUpdateStamp {
  std::uint8_t year = 0;  // two digits: the year is 2000 + year
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  CalendarTime ToCalendarTime() const {
    return {static_cast<std::uint16_t>(2000 + year), month, day, hour, minute, second};
  }
};

struct SkinConfig {
  // [General]
  ConfigString refer{};  // Refer: goes with every redirect link and lookup request
  LastUpdateStamp lastUpdateTime;
  // Derived from lastUpdateTime in the interface language; empty when that is no valid date.
  std::u16string lastUpdateText;

  // [GUI] image names: IMAGE_DATA resources.
  ConfigString mainImage{};
  ConfigString helpButtonImage{};
  ConfigString warningImage{};
  ConfigString processesScannedImage{};
  ConfigString malwareTracesScannedImage{};
  ConfigString objectsDetectedImage{};
  ConfigString indicatorEmptyImage{};
  ConfigString indicatorFullImage{};
  ConfigString nextButton1Image{};
  ConfigString nextButton2Image{};
  ConfigString previousButtonImage{};
  ConfigString startButtonImage{};
  ConfigString selectedRadioButtonImage{};
  ConfigString unselectedRadioButtonImage{};
  ConfigString minusBoxImage{};
  ConfigString plusBoxImage{};
  ConfigString locationIconImage{};
  ConfigString uncheckedCheckBoxImage{};
  ConfigString checkedCheckBoxImage{};
  ConfigString buyNowButtonImage{};
  ConfigString cleanInfectionsButtonImage{};
  ConfigString infoBoxImageName{};

  // Boxes. Elements sized by their image take only a position; the shared sizes of the
  // option buttons and the check box take only a size.
  SkinBox closeButton;
  SkinBox minimizeButton;
  SkinPoint helpButton;
  SkinBox helpBox;
  SkinBox warningImageBox;  // WarningImageX ... (the image name is WarningImage)
  SkinBox processesScanned;
  SkinBox malwareTracesScanned;
  SkinBox objectsDetected;
  SkinBox saveLogButton;
  SkinBox resultsListView;
  SkinPoint indicatorImage;
  SkinBox infoBox;
  SkinBox copyrightBox;
  SkinBox websiteUrlBox;  // WebsiteURLBox
  SkinBox nextButton1;
  SkinBox nextButton2;
  SkinBox previousButton;
  std::array<SkinPoint, 4> radio;        // Radio1 ... Radio4
  SkinSize radioButton;                  // shared by the four option buttons
  std::array<SkinBox, 4> radioLabelBox;  // Radio1LabelBox ...
  std::array<SkinBox, 4> radioInfoBox;   // Radio1InfoBox ...
  SkinBox scanningStatic;
  SkinBox scannedFileNameStatic;
  SkinPoint licenseAgreementCheckBox;
  SkinSize checkBox;
  SkinBox licenseAgreementLink;
  SkinBox startButton;
  SkinBox buyNowButton;
  SkinBox cleanInfectionsButton;

  // Text boxes.
  SkinTextBox warningText;  // WarningText...
  SkinTextBox processesScannedText;
  SkinTextBox malwareTracesScannedText;
  SkinTextBox objectsDetectedText;
  SkinTextBox infoBoxText;
  SkinTextBox nextButton1Text;
  SkinTextBox nextButton2Text;
  SkinTextBox previousButtonText;
  SkinTextBox startButtonText;
  SkinTextBox buyNowButtonText;
  SkinTextBox cleanInfectionsButtonText;

  // Colours of the results list.
  SkinColour resultsListViewEdgeColor;
  SkinColour resultsListViewBackgroundColor;
  SkinColour resultsListViewHeaderColor1;
  SkinColour resultsListViewHeaderColor2;
  SkinColour resultsListViewHighRiskColor1;
  SkinColour resultsListViewHighRiskColor2;
  SkinColour resultsListViewMediumRiskColor1;
  SkinColour resultsListViewMediumRiskColor2;
  SkinColour resultsListViewLowRiskColor1;
  SkinColour resultsListViewLowRiskColor2;

  // Font blocks.
  FontBlock helpFont;
  FontBlock warningFont;
  FontBlock saveLogFont;
  FontBlock statsFont;
  FontBlock objectsDetectedFont;
  FontBlock scanningFont;
  FontBlock scannedFileNameFont;
  FontBlock listViewHeaderFont;
  FontBlock listViewMalwareNameFont;
  FontBlock listViewLocationsFont;
  FontBlock listViewRiskFont;
  FontBlock infoFont;
  FontBlock copyrightFont;
  FontBlock websiteUrlFont;  // WebsiteURLFont...
  FontBlock buttonFont;
  FontBlock radioFont;
  FontBlock radioDetailsFont;
  FontBlock buyNowButtonFont;
  FontBlock cleanInfectionsButtonFont;
  FontBlock indicatorFont;
  FontBlock licenseAgreementLinkFont;

  // The exit page's preselected option, 1 to 4; the start-up value is 1.
  std::int32_t defaultExit = 1;
};

// Reads every key from the configuration text into `config`, which keeps its value for every
// absent key; Refer is cleared first. Then derives lastUpdateText with `formatter`.
void ReadSkinConfig(std::u16string_view text, const DateTimeFormatter& formatter,
                    SkinConfig& config);

// LastUpdate's fixed positions: 0-1 year, 2-3 month, 4-5 day, 6 a separator that is not
// looked at, 7-8 hour, 9-10 minute, 11-12 second. A group is converted (as an integer value,
// kept to 8 bits) only when the value reaches its second character.
LastUpdateStamp ParseLastUpdate(std::u16string_view value);

// "center", "right" and "left" in any letter case; any other word is Center.
TextAlignment ParseTextAlignment(std::u16string_view word);

// Every key ReadSkinConfig looks up, with its section ("General" or "GUI"), in reading order.
void ForEachSkinConfigKey(
    const std::function<void(std::u16string_view section, std::u16string_view key)>& visit);

}  // namespace velmora
