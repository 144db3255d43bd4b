// The skin's pictures, decoded once at start-up into bitmaps that stay selected into memory
// device contexts of their own; painting only copies rectangles out of them.
#pragma once

#include <windows.h>

#include "shell/skin_image_sizes.h"

namespace velmora {

// Decodes the IMAGE_DATA resource `name` of the executable. On failure shows
// "OleLoadPicture() failed!" or "picture->get_Handle() failed!" (no owner, the window title
// as caption) and returns null. The decoded picture owns the bitmap and is kept for the life
// of the process.
HBITMAP LoadSkinImage(const wchar_t* name, HMODULE module = nullptr);

// Loads every image the skin configuration names, in loading order, and prepares its device
// context and size. Called once at start-up, before the main window is created. `module`
// null: the executable.
void LoadSkinImages(HMODULE module = nullptr);

// The memory device context holding an image and the size it is drawn with. An image that
// failed to decode is not drawn at all (its controls leave their area unpainted) and its
// size stays 0 unless preset.
HDC SkinImageDc(SkinImageId id);
bool SkinImageLoaded(SkinImageId id);
SkinSize SkinImageSize(SkinImageId id);

}  // namespace velmora
