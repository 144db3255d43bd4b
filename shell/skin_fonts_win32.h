// One font per font block of the skin configuration, made once at start-up. The block's
// colour is not part of the font: the control that draws with it sets it as text colour.
#pragma once

#include <windows.h>

#include <cstddef>

namespace velmora {

enum class SkinFontId : std::size_t {
  kHelp,
  kWarning,
  kSaveLog,
  kStats,
  kObjectsDetected,
  kScanning,
  kScannedFileName,
  kListViewHeader,
  kListViewMalwareName,
  kListViewLocations,
  kListViewRisk,
  kInfo,
  kCopyright,
  kWebsiteUrl,
  kButton,
  kRadio,
  kRadioDetails,
  kBuyNowButton,
  kCleanInfectionsButton,
  kIndicator,
  kLicenseAgreementLink,
  kCount
};
inline constexpr std::size_t kSkinFontCount = static_cast<std::size_t>(SkinFontId::kCount);

// Creates every font, in block order. Called once after the skin configuration is read and
// before any window exists; a font that cannot be made stays null.
void CreateSkinFonts();

struct SkinFont {
  HFONT font = nullptr;  // null: the control draws with the font already in its context
  COLORREF colour = 0;   // R + 256 G + 65536 B of the block
};
SkinFont SkinFontOf(SkinFontId id);

// Selects the font (when there is one), sets its colour and a transparent background.
void UseSkinFont(HDC dc, SkinFontId id);

}  // namespace velmora
