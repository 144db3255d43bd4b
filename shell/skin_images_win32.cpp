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
  HBITMAP bitmap = nullptr;  // owned by its picture, which is never released
  UniqueMemoryDc ownDc;      // null when the image shares an earlier image's context
  HDC dc = nullptr;          // the context it is drawn from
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
  // The picture loader starts COM for itself on every call and stops it again, loading and
  // unloading its decoders each time; kept running here, the decoders load once. The
  // multithreaded apartment is the one the taskbar object needs on this thread later.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  SkinImageTable& table = Images();
  const SkinConfig& config = SharedSkinConfig();
  for (std::size_t index = 0; index < kSkinImageCount; ++index) {
    const auto id = static_cast<SkinImageId>(index);
    SkinImage& image = table.images[index];
    const ConfigString& name = SkinImageName(config, id);
    // Several elements show the same picture (the buttons, the counter panels): it is decoded
    // once and drawn from one context. A picture that failed is tried, and reported, again.
    const SkinImage* same = nullptr;
    for (std::size_t earlier = 0; earlier < index && same == nullptr; ++earlier) {
      const SkinImage& candidate = table.images[earlier];
      if (candidate.bitmap != nullptr && candidate.dc != nullptr &&
          ConfigStringView(SkinImageName(config, static_cast<SkinImageId>(earlier))) ==
              ConfigStringView(name))
        same = &candidate;
    }
    if (same != nullptr) {
      image.bitmap = same->bitmap;
      image.dc = same->dc;
    } else {
      image.bitmap = LoadSkinImage(AsWide(name.data()), module);
      image.ownDc.Reset(CreateCompatibleDC(nullptr));
      image.dc = image.ownDc.Get();
      if (image.dc == nullptr || image.bitmap == nullptr) continue;
      SelectObject(image.dc, image.bitmap);
    }
    // Only the header is filled: no line count, no bits buffer.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    if (GetDIBits(image.dc, image.bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS) != 0) {
      table.sizes.Measured(id, info.bmiHeader.biWidth, info.bmiHeader.biHeight);
    }
  }
}

HDC SkinImageDc(SkinImageId id) {
  const auto index = static_cast<std::size_t>(id);
  return index < kSkinImageCount ? Images().images[index].dc : nullptr;
}

bool SkinImageLoaded(SkinImageId id) {
  const auto index = static_cast<std::size_t>(id);
  return index < kSkinImageCount && Images().images[index].bitmap != nullptr;
}

SkinSize SkinImageSize(SkinImageId id) { return Images().sizes.Of(id); }

}  // namespace velmora
