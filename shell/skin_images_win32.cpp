// Decoding goes through the OLE picture loader, which takes the JPEG bytes from a stream on
// a movable memory block. Pictures and device contexts are never released: the bitmaps must
// stay valid for as long as the controls paint.
#include "shell/skin_images_win32.h"

#include <ocidl.h>
#include <olectl.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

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

// A decoded picture's bitmap, or the text of the box that reports why there is none.
struct Decoded {
  HBITMAP bitmap = nullptr;
  const wchar_t* error = nullptr;
};

Decoded DecodeSkinImage(HMODULE module, const wchar_t* name) {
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
    return {nullptr, L"OleLoadPicture() failed!"};
  }
  OLE_HANDLE handle = 0;
  if (FAILED(picture->get_Handle(&handle)) || handle == 0) {
    picture->Release();
    return {nullptr, L"picture->get_Handle() failed!"};
  }
  // The picture is deliberately kept: releasing it would delete the bitmap under the controls.
  return {reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), nullptr};
}

// At most this many pictures decode at once: the decoder's set-up per picture costs more than
// the small pictures' decoding, and it runs as well on several threads.
constexpr std::size_t kDecodingThreads = 4;

}  // namespace

HBITMAP LoadSkinImage(const wchar_t* name, HMODULE module) {
  const Decoded decoded = DecodeSkinImage(module, name);
  if (decoded.error != nullptr) ShowImageError(decoded.error);
  return decoded.bitmap;
}

void LoadSkinImages(HMODULE module) {
  // The multithreaded apartment is the one the taskbar object needs on this thread later;
  // with COM kept running, the picture loader's decoders load once, not once per picture.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  SkinImageTable& table = Images();
  const SkinConfig& config = SharedSkinConfig();

  // Several elements show the same picture (the buttons, the counter panels): it is decoded
  // once and drawn from one context.
  std::array<std::size_t, kSkinImageCount> source{};
  std::vector<std::size_t> distinct;
  for (std::size_t index = 0; index < kSkinImageCount; ++index) {
    const std::u16string_view name =
        ConfigStringView(SkinImageName(config, static_cast<SkinImageId>(index)));
    source[index] = index;
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
      if (ConfigStringView(SkinImageName(config, static_cast<SkinImageId>(earlier))) == name) {
        source[index] = source[earlier];
        break;
      }
    }
    if (source[index] == index) distinct.push_back(index);
  }

  std::array<Decoded, kSkinImageCount> decoded{};
  std::atomic<std::size_t> next{0};
  const auto decode = [&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (std::size_t at = next++; at < distinct.size(); at = next++) {
      const std::size_t index = distinct[at];
      decoded[index] = DecodeSkinImage(
          module, AsWide(SkinImageName(config, static_cast<SkinImageId>(index)).data()));
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t count = 1; count < kDecodingThreads && count < distinct.size(); ++count)
    helpers.emplace_back(decode);
  decode();
  for (std::thread& helper : helpers) helper.join();

  // In loading order: one box per image that failed, then its context and size.
  for (std::size_t index = 0; index < kSkinImageCount; ++index) {
    const Decoded& picture = decoded[source[index]];
    if (picture.error != nullptr) {
      ShowImageError(picture.error);
      continue;
    }
    SkinImage& image = table.images[index];
    image.bitmap = picture.bitmap;
    if (source[index] == index) {
      image.ownDc.Reset(CreateCompatibleDC(nullptr));
      image.dc = image.ownDc.Get();
      if (image.dc == nullptr) continue;
      SelectObject(image.dc, image.bitmap);
    } else {
      image.dc = table.images[source[index]].dc;
      if (image.dc == nullptr) continue;
    }
    // Only the header is filled: no line count, no bits buffer.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    if (GetDIBits(image.dc, image.bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS) != 0) {
      table.sizes.Measured(static_cast<SkinImageId>(index), info.bmiHeader.biWidth,
                           info.bmiHeader.biHeight);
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
