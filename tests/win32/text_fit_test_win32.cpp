// Every interface text of every shipped table fits the box it is drawn in, measured with
// GDI in the skin's own fonts (the fonts of the test prefix): the single-line texts within
// their width, the texts of several lines also within their height, each inside the inner
// margins of its box (a picture's border and accent bar, a little air beside a label), with
// no exemption. Placeholders are filled with the longest numbers a scan gives. A CJK
// character is counted as wide as the font's cell is high, which no CJK face exceeds, so
// the check holds with any CJK font the system falls back to.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time_text_win32.h"
#include "base/format_text.h"
#include "base/resource_text_win32.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "core/exact_text.h"
#include "shell/skin_config.h"
#include "shell/string_tables_win32.h"

namespace velmora {
namespace {

std::string WinePath(std::string unixPath) {
  for (char& c : unixPath) c = c == '/' ? '\\' : c;
  return "Z:" + unixPath;
}

bool IsWide(char16_t c) { return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF); }

class Measure {
 public:
  Measure() : dc_(CreateCompatibleDC(nullptr)) {}

  bool Ready() const { return dc_.Valid(); }

  int PixelsPerInch() { return GetDeviceCaps(dc_.Get(), LOGPIXELSY); }

  // The dialog base units of a font: the average width of the Latin letters and the height.
  SIZE DialogBaseUnits(const FontBlock& block) {
    const std::wstring face = ToWide(block.Face());
    UniqueFont font(CreateFontW(block.size, 0, 0, 0, block.weight, FALSE, FALSE, FALSE,
                                DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                DEFAULT_QUALITY, 0, face.c_str()));
    const HGDIOBJ old = SelectObject(dc_.Get(), font.Get());
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc_.Get(), &metrics);
    SIZE letters = {0, 0};
    GetTextExtentPoint32W(dc_.Get(), L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                          &letters);
    SelectObject(dc_.Get(), old);
    return {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
  }

  // The widest line's width and the height of all lines, in the block's font.
  SIZE Extent(const FontBlock& block, std::u16string_view text) {
    const std::wstring face = ToWide(block.Face());
    UniqueFont font(CreateFontW(block.size, 0, 0, 0, block.weight, block.italic != 0,
                                block.underline != 0, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face.c_str()));
    const HGDIOBJ old = SelectObject(dc_.Get(), font.Get());
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc_.Get(), &metrics);
    SIZE extent = {0, 0};
    std::size_t start = 0;
    while (true) {
      std::size_t end = text.find(u"\r\n", start);
      const std::u16string_view line =
          text.substr(start, end == std::u16string_view::npos ? end : end - start);
      extent.cx = std::max(extent.cx, LineWidth(line, block.size));
      extent.cy += metrics.tmHeight;
      if (end == std::u16string_view::npos) break;
      start = end + 2;
    }
    SelectObject(dc_.Get(), old);
    return extent;
  }

 private:
  LONG LineWidth(std::u16string_view line, int cell) {
    LONG width = 0;
    std::size_t i = 0;
    while (i < line.size()) {
      std::size_t j = i;
      const bool wide = IsWide(line[i]);
      while (j < line.size() && IsWide(line[j]) == wide) ++j;
      if (wide) {
        width += static_cast<LONG>(j - i) * cell;
      } else {
        SIZE size = {0, 0};
        GetTextExtentPoint32W(dc_.Get(), AsWide(line.data() + i), static_cast<int>(j - i), &size);
        width += size.cx;
      }
      i = j;
    }
    return width;
  }

  UniqueMemoryDc dc_;
};

// The cleaning's progress dialog, as its template in the program says: the font and the
// group box that shows the "in progress" text, in pixels. (A DLGTEMPLATEEX: the header, the
// menu, class and title, the font; then DWORD-aligned items, each with its class and title.)
struct ProgressDialogLayout {
  FontBlock font;
  int groupBoxWidth = 0;  // pixels
  int groupBoxHeight = 0;
};

std::optional<ProgressDialogLayout> ProgressDialogBox(HMODULE program, Measure& measure) {
  HRSRC found = FindResourceW(program, L"IDD_PROGRESS_DIALOG", MAKEINTRESOURCEW(5));
  if (found == nullptr) return std::nullopt;
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(program, found)));
  const std::size_t size = SizeofResource(program, found);
  std::size_t at = 0;
  auto word = [&](std::size_t offset) -> std::uint16_t {
    return offset + 2 <= size ? static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8)
                              : 0;
  };
  auto skipText = [&] {  // a string, or 0xFFFF and an ordinal
    if (word(at) == 0xFFFF) {
      at += 4;
      return;
    }
    while (at + 2 <= size && word(at) != 0) at += 2;
    at += 2;
  };
  if (bytes == nullptr || word(2) != 0xFFFF) return std::nullopt;
  const std::uint16_t items = word(16);
  at = 26;
  skipText();  // menu
  skipText();  // class
  skipText();  // title
  ProgressDialogLayout box;
  const int points = word(at);
  at += 6;  // point size, weight, italic, charset
  std::size_t face = 0;
  while (at + 2 <= size && word(at) != 0 && face + 1 < box.font.face.size()) {
    box.font.face[face++] = static_cast<char16_t>(word(at));
    at += 2;
  }
  while (at + 2 <= size && word(at) != 0) at += 2;
  at += 2;
  // The pixel height of the point size on this screen, as the dialog manager makes it.
  box.font.size = -MulDiv(points, measure.PixelsPerInch(), 72);
  box.font.weight = FW_NORMAL;
  const SIZE base = measure.DialogBaseUnits(box.font);
  for (std::uint16_t i = 0; i < items; ++i) {
    at = (at + 3) & ~static_cast<std::size_t>(3);
    const int cx = static_cast<std::int16_t>(word(at + 16));
    const int cy = static_cast<std::int16_t>(word(at + 18));
    const bool button = word(at + 24) == 0xFFFF && word(at + 26) == 0x0080;
    const std::uint32_t style = word(at + 8) | static_cast<std::uint32_t>(word(at + 10)) << 16;
    at += 24;
    skipText();  // class
    skipText();  // title
    at += 2 + word(at);
    if (button && (style & 0x0F) == BS_GROUPBOX) {
      box.groupBoxWidth = MulDiv(cx, base.cx, 4);
      box.groupBoxHeight = MulDiv(cy, base.cy, 8);
      return box;
    }
  }
  return std::nullopt;
}

std::u16string Format(const std::u16string& format, std::initializer_list<FormatArg> args) {
  std::u16string out(format.size() + 300, u'\0');
  out.resize(FormatText(out.data(), out.size(), format, args));
  return out;
}

struct Language {
  const wchar_t* table;
  std::uint16_t language;
};

constexpr std::uint16_t kEnglish = 0x0409;

constexpr Language kLanguages[] = {
    {L"IDR_EN_US_STRINGS", kEnglish}, {L"IDR_DE_DE_STRINGS", 0x0407},
    {L"IDR_ES_ES_STRINGS", 0x040A},   {L"IDR_FR_FR_STRINGS", 0x040C},
    {L"IDR_HU_HU_STRINGS", 0x040E},   {L"IDR_NL_NL_STRINGS", 0x0413},
    {L"IDR_PT_BR_STRINGS", 0x0416},   {L"IDR_RU_RU_STRINGS", 0x0419},
    {L"IDR_ZH_CN_STRINGS", 0x0804},
};

TEST(TextFit, EveryTextFitsItsBoxInEveryLanguage) {
  UniqueLibrary program(LoadLibraryExA(WinePath(VELMORA_TEST_PROGRAM).c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  ASSERT_TRUE(program.Valid());
  Measure measure;
  ASSERT_TRUE(measure.Ready());

  for (const Language& language : kLanguages) {
    SCOPED_TRACE(std::to_string(language.language));
    SkinConfig c;
    ReadSkinConfig(LoadTextResource(program.Get(), L"CONFIG", L"IDR_CONFIG").View(),
                   LocaleDateTimeFormatter(language.language), c);
    ASSERT_FALSE(c.lastUpdateText.empty());
    StringTable t;
    ReadStringTable(LoadTextResource(program.Get(), L"STRING_DATA", language.table).View(), t);

    // The results list's columns, from the list's width as the list lays them out.
    const int clientWidth = c.resultsListView.width - 2;
    const int divider = clientWidth / 2;
    auto boxWidth = [](const SkinTextBox& box) { return box.right - box.left; };
    auto boxHeight = [](const SkinTextBox& box) { return box.bottom - box.top; };

    // The room a text has is its box less the inner margins, horizontal and vertical,
    // both sides together: a picture's border and the counter panels' accent bar and some
    // air inside it (a centred text keeps the same on both sides), a few pixels beside a
    // label, so that no text touches what stands next to it.
    constexpr int kPictureMargin = 2 * 8;  // 1-pixel border, 3-pixel accent bar, 4 pixels air
    constexpr int kLabelMargin = 2 * 2;
    constexpr int kInfoRightMargin = 12;  // the info text starts at its own left margin
    const int scrollBar = GetSystemMetrics(SM_CXVSCROLL);
    struct Check {
      const char* what;
      std::u16string text;
      const FontBlock& font;
      int width;
      int margin;
      int height = 0;  // 0: one line
    };
    std::vector<Check> checks = {
        {"WebsiteUrl", t[Text::kScannerWebsiteUrl], c.websiteUrlFont, c.websiteUrlBox.width,
         kLabelMargin},
        {"CopyrightText",
         Format(t[Text::kScannerCopyrightText], {std::u16string_view(c.lastUpdateText)}),
         c.copyrightFont, c.copyrightBox.width, kLabelMargin},
        {"Help", t[Text::kScannerHelp], c.helpFont, c.helpBox.width, kLabelMargin},
        {"Attention1", t[Text::kScannerAttention1], c.warningFont, boxWidth(c.warningText),
         kPictureMargin},
        {"Attention2", Format(t[Text::kScannerAttention2], {999}), c.warningFont,
         boxWidth(c.warningText), kPictureMargin},
        {"ProcessesScanned", Format(t[Text::kScannerProcessesScanned], {9999}), c.statsFont,
         boxWidth(c.processesScannedText), kPictureMargin},
        {"TracesScanned", Format(t[Text::kScannerTracesScanned], {99999}), c.statsFont,
         boxWidth(c.malwareTracesScannedText), kPictureMargin},
        {"ObjectsDetected", Format(t[Text::kScannerObjectsDetected], {9999}), c.objectsDetectedFont,
         boxWidth(c.objectsDetectedText), kPictureMargin},
        {"Scanning", t[Text::kScannerScanning], c.scanningFont, c.scanningStatic.width,
         kLabelMargin},
        {"OnlineLookup", t[Text::kScannerOnlineLookup], c.scannedFileNameFont,
         c.scannedFileNameStatic.width, kLabelMargin},
        {"Finished", t[Text::kScannerFinished], c.scannedFileNameFont,
         c.scannedFileNameStatic.width - c.saveLogButton.width, kLabelMargin},
        {"SaveLog", t[Text::kScannerSaveLog], c.saveLogFont, c.saveLogButton.width, kLabelMargin},
        {"Diagnosis", t[Text::kScannerDiagnosis], c.listViewHeaderFont, divider - 8, kLabelMargin},
        {"Details", t[Text::kScannerDetails], c.listViewHeaderFont,
         c.resultsListView.width - divider - 8, kLabelMargin},
        {"ViewDetails", t[Text::kScannerViewDetails], c.listViewLocationsFont,
         clientWidth - 46 - 28, kLabelMargin},
        {"Start", t[Text::kScannerStart], c.buttonFont, boxWidth(c.startButtonText),
         kPictureMargin},
        {"Next", t[Text::kScannerNext], c.buttonFont, boxWidth(c.nextButton1Text), kPictureMargin},
        {"Previous", t[Text::kScannerPrevious], c.buttonFont, boxWidth(c.previousButtonText),
         kPictureMargin},
        {"exit/Next", t[Text::kExitNext], c.buttonFont, boxWidth(c.nextButton2Text),
         kPictureMargin},
        {"BuyNow", t[Text::kScannerBuyNow], c.buyNowButtonFont, boxWidth(c.buyNowButtonText),
         kPictureMargin},
        {"CleanInfections", t[Text::kScannerCleanInfections], c.cleanInfectionsButtonFont,
         boxWidth(c.cleanInfectionsButtonText), kPictureMargin},
        {"LicenseAgreement", t[Text::kScannerLicenseAgreement], c.licenseAgreementLinkFont,
         c.licenseAgreementLink.width, kLabelMargin},
    };
    for (Text info : {Text::kScannerInfoInfected, Text::kScannerInfoInfectedNoCleaning,
                      Text::kScannerInfoClean}) {
      checks.push_back({"Info", Format(t[info], {9999}), c.infoFont, boxWidth(c.infoBoxText),
                        kInfoRightMargin, boxHeight(c.infoBoxText)});
    }
    const Text titles[] = {Text::kExitBuy, Text::kExitContinue, Text::kExitRescan, Text::kExitExit};
    const Text details[] = {Text::kExitBuyDetails, Text::kExitContinueDetails,
                            Text::kExitRescanDetails, Text::kExitExitDetails};
    for (int i = 0; i < 4; ++i) {
      checks.push_back(
          {"exit option", t[titles[i]], c.radioFont, c.radioLabelBox[i].width, kLabelMargin});
      checks.push_back({"exit details", t[details[i]], c.radioDetailsFont, c.radioInfoBox[i].width,
                        kLabelMargin, c.radioInfoBox[i].height});
    }
    // The cleaning's progress dialog: the text stands in its group box's frame, beside the
    // frame's corners.
    const std::optional<ProgressDialogLayout> dialog = ProgressDialogBox(program.Get(), measure);
    ASSERT_TRUE(dialog.has_value()) << "the progress dialog's group box";
    ASSERT_GT(dialog->groupBoxWidth, 0);
    checks.push_back({"SystemRestoreInProgress", t[Text::kSystemRestoreInProgress], dialog->font,
                      dialog->groupBoxWidth, 2 * 8});
    // The risk column, up to where the vertical scroll bar starts.
    for (Text count :
         {Text::kScannerFile1, Text::kScannerFile2, Text::kScannerTrace1, Text::kScannerTrace2}) {
      for (Text risk : {Text::kScannerRiskHigh, Text::kScannerRiskMedium, Text::kScannerRiskLow}) {
        checks.push_back({"risk column", Format(t[count], {99}) + u" - " + t[risk],
                          c.listViewRiskFont, clientWidth - (divider + 4) - scrollBar,
                          kLabelMargin});
      }
    }

    for (const Check& check : checks) {
      const SIZE extent = measure.Extent(check.font, check.text);
      EXPECT_LE(extent.cx, check.width - check.margin)
          << check.what << " (box " << check.width << ", margins " << check.margin
          << "): " << testing::Narrow(check.text);
      if (check.height == 0) {
        EXPECT_EQ(check.text.find(u'\n'), std::u16string::npos) << check.what;
      } else {
        EXPECT_LE(extent.cy, check.height) << check.what << ": " << testing::Narrow(check.text);
      }
    }
  }
}

}  // namespace
}  // namespace velmora
