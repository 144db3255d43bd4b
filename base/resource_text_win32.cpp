// FindResourceW, LoadResource and SizeofResource; the resource memory is the module's own and
// needs no release.
#include "base/resource_text_win32.h"

namespace velmora {

Utf16Text LoadTextResource(HMODULE module, const wchar_t* type, const wchar_t* name) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD size = SizeofResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return {};
  return Utf16Text(bytes, size);
}

}  // namespace velmora
