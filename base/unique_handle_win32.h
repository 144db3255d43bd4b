// Move-only owners of Win32 handles: one traits type per kind of handle (its invalid value
// and its closer); no copy, no implicit conversion to the raw handle (call Get()).
#pragma once

#include <windows.h>
// The certificate and catalog handle types; each header needs the one before it.
#include <wincrypt.h>

#include <mscat.h>

#include <utility>

namespace velmora {

template <typename Traits>
class UniqueWin32 {
 public:
  using Handle = typename Traits::Handle;

  UniqueWin32() = default;
  explicit UniqueWin32(Handle handle) : handle_(handle) {}
  UniqueWin32(const UniqueWin32&) = delete;
  UniqueWin32& operator=(const UniqueWin32&) = delete;
  UniqueWin32(UniqueWin32&& other) noexcept : handle_(other.Release()) {}
  UniqueWin32& operator=(UniqueWin32&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~UniqueWin32() { Reset(); }

  Handle Get() const { return handle_; }
  bool Valid() const { return handle_ != Traits::Invalid(); }
  explicit operator bool() const { return Valid(); }
  void Reset(Handle handle = Traits::Invalid()) {
    if (Valid()) Traits::Close(handle_);
    handle_ = handle;
  }
  // For out-parameters of the API: the old handle is closed first.
  Handle* Receive() {
    Reset();
    return &handle_;
  }
  Handle Release() { return std::exchange(handle_, Traits::Invalid()); }

 private:
  Handle handle_ = Traits::Invalid();
};

struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle handle) { ::CloseHandle(handle); }
};
struct KernelObjectTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle handle) { ::CloseHandle(handle); }
};
struct RegistryKeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle key) { ::RegCloseKey(key); }
};

// A process handle is a kernel object too; a type of its own keeps it apart from the others.
struct ProcessHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle handle) { ::CloseHandle(handle); }
};
struct FindVolumeTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle handle) { ::FindVolumeClose(handle); }
};
struct CertStoreTraits {
  using Handle = HCERTSTORE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle store) { ::CertCloseStore(store, 0); }
};
struct CertContextTraits {
  using Handle = PCCERT_CONTEXT;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle context) { ::CertFreeCertificateContext(context); }
};
struct CryptMessageTraits {
  using Handle = HCRYPTMSG;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle message) { ::CryptMsgClose(message); }
};
struct CatalogAdminTraits {
  using Handle = HCATADMIN;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle admin) { ::CryptCATAdminReleaseContext(admin, 0); }
};
// A catalog context is released through the admin context it came from, which must outlive
// it (declare the admin owner first).
struct CatalogInfoHandle {
  HCATADMIN admin = nullptr;
  HCATINFO info = nullptr;
  friend bool operator==(const CatalogInfoHandle&, const CatalogInfoHandle&) = default;
};
struct CatalogInfoTraits {
  using Handle = CatalogInfoHandle;
  static Handle Invalid() { return {}; }
  static void Close(Handle handle) {
    ::CryptCATAdminReleaseCatalogContext(handle.admin, handle.info, 0);
  }
};
struct LibraryTraits {
  using Handle = HMODULE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle module) { ::FreeLibrary(module); }
};
struct FontTraits {
  using Handle = HFONT;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle font) { ::DeleteObject(font); }
};
struct MemoryDcTraits {
  using Handle = HDC;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle dc) { ::DeleteDC(dc); }
};
struct BrushTraits {
  using Handle = HBRUSH;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle brush) { ::DeleteObject(brush); }
};
struct PenTraits {
  using Handle = HPEN;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle pen) { ::DeleteObject(pen); }
};
struct BitmapTraits {
  using Handle = HBITMAP;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle bitmap) { ::DeleteObject(bitmap); }
};
struct WindowTraits {
  using Handle = HWND;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle window) { ::DestroyWindow(window); }
};

// Files: CreateFileW fails with INVALID_HANDLE_VALUE.
using UniqueFile = UniqueWin32<FileHandleTraits>;
// Threads, events and other kernel objects: failures are NULL.
using UniqueKernelObject = UniqueWin32<KernelObjectTraits>;
using UniqueRegistryKey = UniqueWin32<RegistryKeyTraits>;
using UniqueProcess = UniqueWin32<ProcessHandleTraits>;
// FindFirstVolumeW fails with INVALID_HANDLE_VALUE.
using UniqueFindVolume = UniqueWin32<FindVolumeTraits>;
using UniqueCertStore = UniqueWin32<CertStoreTraits>;
using UniqueCertContext = UniqueWin32<CertContextTraits>;
using UniqueCryptMessage = UniqueWin32<CryptMessageTraits>;
using UniqueCatalogAdmin = UniqueWin32<CatalogAdminTraits>;
using UniqueCatalogInfo = UniqueWin32<CatalogInfoTraits>;
// Modules from LoadLibraryW or LoadLibraryExW (also loaded as data files).
using UniqueLibrary = UniqueWin32<LibraryTraits>;
using UniqueFont = UniqueWin32<FontTraits>;
// Device contexts from CreateCompatibleDC (not GetDC, which is released, not deleted).
using UniqueMemoryDc = UniqueWin32<MemoryDcTraits>;
using UniqueBrush = UniqueWin32<BrushTraits>;
using UniquePen = UniqueWin32<PenTraits>;
// Deleted only once no device context has it selected.
using UniqueBitmap = UniqueWin32<BitmapTraits>;
// A window destroyed by its owner before the process ends (destroyed on its thread).
using UniqueWindow = UniqueWin32<WindowTraits>;

// A COM interface pointer: released once, never AddRef'd by the owner.
template <typename Interface>
struct ComTraits {
  using Handle = Interface*;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle object) { object->Release(); }
};
template <typename Interface>
using UniqueCom = UniqueWin32<ComTraits<Interface>>;

}  // namespace velmora
