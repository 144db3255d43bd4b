// The test prefix draws Chinese in the skin's face: Tahoma has no CJK glyphs, so without the
// font linked behind it every Chinese text would come out as the same missing-glyph box, and
// the Chinese screenshots could not be judged.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/unique_handle_win32.h"

namespace velmora {
namespace {

constexpr int kCell = 32;

// The pixels of one character drawn black on white in a memory bitmap.
class GlyphCanvas {
 public:
  GlyphCanvas() : dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kCell;
    info.bmiHeader.biHeight = -kCell;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_.Reset(CreateDIBSection(dc_.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    bits_ = static_cast<std::uint32_t*>(bits);
    if (bitmap_.Valid()) old_ = SelectObject(dc_.Get(), bitmap_.Get());
  }
  ~GlyphCanvas() {
    if (old_ != nullptr) SelectObject(dc_.Get(), old_);
  }

  bool Ready() const { return bits_ != nullptr; }

  std::vector<std::uint32_t> Draw(const wchar_t* face, int weight, wchar_t character) {
    UniqueFont font(CreateFontW(16, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face));
    const HGDIOBJ oldFont = SelectObject(dc_.Get(), font.Get());
    std::memset(bits_, 0xFF, sizeof(std::uint32_t) * kCell * kCell);
    SetTextColor(dc_.Get(), RGB(0, 0, 0));
    SetBkMode(dc_.Get(), TRANSPARENT);
    TextOutW(dc_.Get(), 4, 4, &character, 1);
    GdiFlush();
    SelectObject(dc_.Get(), oldFont);
    return std::vector<std::uint32_t>(bits_, bits_ + kCell * kCell);
  }

 private:
  UniqueMemoryDc dc_;
  UniqueBitmap bitmap_;
  std::uint32_t* bits_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

bool Blank(const std::vector<std::uint32_t>& pixels) {
  for (const std::uint32_t pixel : pixels) {
    if ((pixel & 0xFFFFFF) != 0xFFFFFF) return false;
  }
  return true;
}

TEST(PrefixFonts, ChineseCharactersHaveGlyphsBehindTheSkinFace) {
  GlyphCanvas canvas;
  ASSERT_TRUE(canvas.Ready());
  // Plain and bold: the list header and the warning are drawn in bold Tahoma.
  for (const int weight : {FW_NORMAL, FW_BOLD}) {
    SCOPED_TRACE(weight);
    // A private-use character no font here has: what a missing glyph looks like.
    const std::vector<std::uint32_t> missing = canvas.Draw(L"Tahoma", weight, 0xE000);
    // 扫 描 诊 断, from the Chinese table's texts.
    const std::vector<std::uint32_t> scan = canvas.Draw(L"Tahoma", weight, 0x626B);
    const std::vector<std::uint32_t> trace = canvas.Draw(L"Tahoma", weight, 0x63CF);
    const std::vector<std::uint32_t> diagnose = canvas.Draw(L"Tahoma", weight, 0x8BCA);
    const std::vector<std::uint32_t> judge = canvas.Draw(L"Tahoma", weight, 0x65AD);
    for (const auto* glyph : {&scan, &trace, &diagnose, &judge}) {
      EXPECT_FALSE(Blank(*glyph));
      EXPECT_NE(*glyph, missing) << "drawn as the missing-glyph box";
    }
    EXPECT_NE(scan, trace);
    EXPECT_NE(diagnose, judge);
  }
}

}  // namespace
}  // namespace velmora
