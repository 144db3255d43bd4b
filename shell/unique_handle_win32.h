// Move-only owners of Win32 handles: one traits type per kind of handle (its invalid value
// and its closer); no copy, no implicit conversion to the raw handle (call Get()).
#pragma once

#include <windows.h>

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

// Files: CreateFileW fails with INVALID_HANDLE_VALUE.
using UniqueFile = UniqueWin32<FileHandleTraits>;
// Threads, processes and other kernel objects: failures are NULL.
using UniqueKernelObject = UniqueWin32<KernelObjectTraits>;
using UniqueRegistryKey = UniqueWin32<RegistryKeyTraits>;

}  // namespace velmora
