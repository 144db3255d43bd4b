// Decoding goes through the OLE picture loader, which takes the JPEG bytes from a stream on
// a movable memory block. Pictures and device contexts are never released: the bitmaps must
// stay valid for as long as the controls paint.
#include "shell/skin_images_win32.h"

#include <ocidl.h>
#include <olectl.h>

#include <array>
#include <cstring>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/string_tables_win32.h"

namespace velmora {

namespace {

struct SkinImage {
  IPicture* picture = nullptr;  // kept: it owns the bitmap
  HBITMAP bitmap = nullptr;
  UniqueMemoryDc dc;
};

struct SkinImageTable {
  std::array<SkinImage, kSkinImageCount> images;
  SkinImageSizes sizes;
};

SkinImageTable& Images() {
  static SkinImageTable table;
  return table;
}

void ShowImageError(const wchar_t* text) {
  const std::wstring title = ToWide(SharedStringTable()[Text::kScannerWindowTitle]);
  MessageBoxW(nullptr, text, title.c_str(), MB_ICONERROR);
}

// The resource bytes in a movable block, for a stream that frees the block with itself.
HGLOBAL CopyImageResource(HMODULE module, const wchar_t* name, DWORD& size) {
  size = 0;
  HRSRC found = name[0] != L'\0' ? FindResourceW(module, name, L"IMAGE_DATA") : nullptr;
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD bytes = SizeofResource(module, found);
  const void* locked = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (locked == nullptr || bytes == 0) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (block == nullptr) return nullptr;
  void* target = GlobalLock(block);
  if (target == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(target, locked, bytes);
  GlobalUnlock(block);
  size = bytes;
  return block;
}

IPicture* DecodePicture(HMODULE module, const wchar_t* name) {
  DWORD size = 0;
  HGLOBAL block = CopyImageResource(module, name, size);
  UniqueCom<IStream> stream;
  if (block != nullptr && FAILED(CreateStreamOnHGlobal(block, TRUE, stream.Receive()))) {
    GlobalFree(block);
  }
  IPicture* picture = nullptr;
  // A missing resource and bytes that are no picture end the same way.
  if (!stream ||
      FAILED(OleLoadPicture(stream.Get(), static_cast<LONG>(size), FALSE, IID_IPicture,
                            reinterpret_cast<void**>(&picture))) ||
      picture == nullptr) {
    ShowImageError(L"OleLoadPicture() failed!");
    return nullptr;
  }
  return picture;
}

}  // namespace

HBITMAP LoadSkinImage(const wchar_t* name, HMODULE module) {
  IPicture* picture = DecodePicture(module, name);
  if (picture == nullptr) return nullptr;
  OLE_HANDLE handle = 0;
  if (FAILED(picture->get_Handle(&handle)) || handle == 0) {
    ShowImageError(L"picture->get_Handle() failed!");
    picture->Release();
    return nullptr;
  }
  // Deliberately kept: releasing the picture would delete the bitmap under the controls.
  (void)picture;
  return reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle));
}

void LoadSkinImages(HMODULE module) {
  SkinImageTable& table = Images();
  const SkinConfig& config = SharedSkinConfig();
  for (std::size_t index = 0; index < kSkinImageCount; ++index) {
    const auto id = static_cast<SkinImageId>(index);
    SkinImage& image = table.images[index];
    image.bitmap = LoadSkinImage(AsWide(SkinImageName(config, id).data()), module);
    image.dc.Reset(CreateCompatibleDC(nullptr));
    if (!image.dc || image.bitmap == nullptr) continue;
    SelectObject(image.dc.Get(), image.bitmap);
    // Only the header is filled: no line count, no bits buffer.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    if (GetDIBits(image.dc.Get(), image.bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS) != 0) {
      table.sizes.Measured(id, info.bmiHeader.biWidth, info.bmiHeader.biHeight);
    }
  }
}

HDC SkinImageDc(SkinImageId id) {
  const auto index = static_cast<std::size_t>(id);
  return index < kSkinImageCount ? Images().images[index].dc.Get() : nullptr;
}

bool SkinImageLoaded(SkinImageId id) {
  const auto index = static_cast<std::size_t>(id);
  return index < kSkinImageCount && Images().images[index].bitmap != nullptr;
}

SkinSize SkinImageSize(SkinImageId id) { return Images().sizes.Of(id); }

}  // namespace velmora
