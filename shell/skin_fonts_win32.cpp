/*
 * Turns the font blocks of the skin configuration into GDI fonts held in one process-wide table,
 * with each block's colour kept at the same index. CreateSkinFonts fills the table from
 * SharedSkinConfig, so the configuration has to be loaded first. Drawing code then reads the table
 * through SkinFontOf, or through UseSkinFont, which applies an entry to a device context. The
 * table has no lock, so filling it must be over before another thread draws.
 */
#include "shell/skin_fonts_win32.h"

#include <array>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "shell/skin_config_win32.h"

namespace velmora {

namespace {

struct FontTable {
  std::array<UniqueFont, kSkinFontCount> fonts;
  std::array<COLORREF, kSkinFontCount> colours{};
};

FontTable& Fonts() {
  static FontTable table;
  return table;
}

// The switch has no default, so a compiler can warn when a new id lacks its case. The last real id
// shares its exit with kCount, which gives every value a return. The result refers into `config`
// and lives only as long as it does.
const FontBlock& Block(const SkinConfig& config, SkinFontId id) {
  switch (id) {
    case SkinFontId::kHelp:
      return config.helpFont;
    case SkinFontId::kWarning:
      return config.warningFont;
    case SkinFontId::kSaveLog:
      return config.saveLogFont;
    case SkinFontId::kStats:
      return config.statsFont;
    case SkinFontId::kObjectsDetected:
      return config.objectsDetectedFont;
    case SkinFontId::kScanning:
      return config.scanningFont;
    case SkinFontId::kScannedFileName:
      return config.scannedFileNameFont;
    case SkinFontId::kListViewHeader:
      return config.listViewHeaderFont;
    case SkinFontId::kListViewMalwareName:
      return config.listViewMalwareNameFont;
    case SkinFontId::kListViewLocations:
      return config.listViewLocationsFont;
    case SkinFontId::kListViewRisk:
      return config.listViewRiskFont;
    case SkinFontId::kInfo:
      return config.infoFont;
    case SkinFontId::kCopyright:
      return config.copyrightFont;
    case SkinFontId::kWebsiteUrl:
      return config.websiteUrlFont;
    case SkinFontId::kButton:
      return config.buttonFont;
    case SkinFontId::kRadio:
      return config.radioFont;
    case SkinFontId::kRadioDetails:
      return config.radioDetailsFont;
    case SkinFontId::kBuyNowButton:
      return config.buyNowButtonFont;
    case SkinFontId::kCleanInfectionsButton:
      return config.cleanInfectionsButtonFont;
    case SkinFontId::kIndicator:
      return config.indicatorFont;
    case SkinFontId::kLicenseAgreementLink:
    case SkinFontId::kCount:
      break;
  }
  return config.licenseAgreementLinkFont;
}

}  // namespace

void CreateSkinFonts() {
  FontTable& table = Fonts();
  const SkinConfig& config = SharedSkinConfig();
  for (std::size_t index = 0; index < kSkinFontCount; ++index) {
    const FontBlock& block = Block(config, static_cast<SkinFontId>(index));
    // A positive height is the character cell in pixels in the default mapping mode, with
    // no scaling for the screen's resolution.
    table.fonts[index].Reset(
        CreateFontW(block.size, 0, 0, 0, block.weight, block.italic != 0 ? TRUE : FALSE,
                    block.underline != 0 ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, AsWide(block.face.data())));
    // Stored even when CreateFontW returned null: UseSkinFont then still sets the right colour and
    // draws with the font already selected.
    table.colours[index] = block.colour.Packed();
  }
}

SkinFont SkinFontOf(SkinFontId id) {
  const auto index = static_cast<std::size_t>(id);
  // kCount (21) and anything above it would index past both arrays; they get a null font and
  // colour 0 instead.
  if (index >= kSkinFontCount) return {};
  return {Fonts().fonts[index].Get(), Fonts().colours[index]};
}

void UseSkinFont(HDC dc, SkinFontId id) {
  const SkinFont font = SkinFontOf(id);
  SetTextColor(dc, font.colour);
  SetBkMode(dc, TRANSPARENT);
  // The previously selected font is not handed back, so a caller that must restore it has to save
  // it before this call.
  if (font.font != nullptr) SelectObject(dc, font.font);
}

}  // namespace velmora
