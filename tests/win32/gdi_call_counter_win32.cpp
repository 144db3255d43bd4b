/*
 * Each counted function has one number, its Counted value, which picks its counter, its real
 * address and its row in the hook table. Installing looks up the real address, stores it, and then
 * puts the wrapper's address into the executable's import slots. From then on a call through such
 * a slot adds one to the counter and goes on to the real function with the same arguments. The
 * counts can be read and reset at any time, while the redirected slots stay as they are.
 */
#include "gdi_call_counter_win32.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace velmora {

namespace {

// The order must match the rows of kHooks, which are found by position. kCountedCount stays last,
// as it sizes the arrays.
enum Counted {
  kCreateFontW,
  kCreateFontIndirectW,
  kCreateSolidBrush,
  kCreateBrushIndirect,
  kCreatePen,
  kCreateCompatibleDC,
  kCreateDCW,
  kGetDC,
  kGetDCEx,
  kGetWindowDC,
  kCreateCompatibleBitmap,
  kCreateBitmap,
  kCreateDIBSection,
  kCreateRectRgn,
  kCreateRectRgnIndirect,
  kCountedCount
};

// Atomic because the wrappers may run on several threads at once.
std::atomic<unsigned> counts[kCountedCount];
void* originals[kCountedCount];

// One instance per function, so each wrapper has its own counter and the exact signature of what
// it replaces. The signature matters: under WINAPI on 32-bit x86 the callee clears the stack, so a
// missing or extra argument would corrupt the caller. The count goes up before the call, so calls
// that fail are counted too.
template <Counted kWhich, typename Result, typename... Args>
Result WINAPI Counting(Args... args) {
  ++counts[kWhich];
  return reinterpret_cast<Result(WINAPI*)(Args...)>(originals[kWhich])(args...);
}

struct Hook {
  const char* module;
  const char* name;
  void* wrapper;
};

const Hook kHooks[kCountedCount] = {
    {"gdi32.dll", "CreateFontW",
     reinterpret_cast<void*>(&Counting<kCreateFontW, HFONT, int, int, int, int, int, DWORD, DWORD,
                                       DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, LPCWSTR>)},
    {"gdi32.dll", "CreateFontIndirectW",
     reinterpret_cast<void*>(&Counting<kCreateFontIndirectW, HFONT, const LOGFONTW*>)},
    {"gdi32.dll", "CreateSolidBrush",
     reinterpret_cast<void*>(&Counting<kCreateSolidBrush, HBRUSH, COLORREF>)},
    {"gdi32.dll", "CreateBrushIndirect",
     reinterpret_cast<void*>(&Counting<kCreateBrushIndirect, HBRUSH, const LOGBRUSH*>)},
    {"gdi32.dll", "CreatePen",
     reinterpret_cast<void*>(&Counting<kCreatePen, HPEN, int, int, COLORREF>)},
    {"gdi32.dll", "CreateCompatibleDC",
     reinterpret_cast<void*>(&Counting<kCreateCompatibleDC, HDC, HDC>)},
    {"gdi32.dll", "CreateDCW",
     reinterpret_cast<void*>(
         &Counting<kCreateDCW, HDC, LPCWSTR, LPCWSTR, LPCWSTR, const DEVMODEW*>)},
    {"user32.dll", "GetDC", reinterpret_cast<void*>(&Counting<kGetDC, HDC, HWND>)},
    {"user32.dll", "GetDCEx", reinterpret_cast<void*>(&Counting<kGetDCEx, HDC, HWND, HRGN, DWORD>)},
    {"user32.dll", "GetWindowDC", reinterpret_cast<void*>(&Counting<kGetWindowDC, HDC, HWND>)},
    {"gdi32.dll", "CreateCompatibleBitmap",
     reinterpret_cast<void*>(&Counting<kCreateCompatibleBitmap, HBITMAP, HDC, int, int>)},
    {"gdi32.dll", "CreateBitmap",
     reinterpret_cast<void*>(&Counting<kCreateBitmap, HBITMAP, int, int, UINT, UINT, const void*>)},
    {"gdi32.dll", "CreateDIBSection",
     reinterpret_cast<void*>(&Counting<kCreateDIBSection, HBITMAP, HDC, const BITMAPINFO*, UINT,
                                       void**, HANDLE, DWORD>)},
    {"gdi32.dll", "CreateRectRgn",
     reinterpret_cast<void*>(&Counting<kCreateRectRgn, HRGN, int, int, int, int>)},
    {"gdi32.dll", "CreateRectRgnIndirect",
     reinterpret_cast<void*>(&Counting<kCreateRectRgnIndirect, HRGN, const RECT*>)},
};

// Rewrites every import slot of the executable that holds `target`.
void Redirect(void* target, void* wrapper) {
  // The module handle of the executable is its load address, and the offsets in its headers are
  // added to that.
  auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return;
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       entry->Name != 0; ++entry) {
    for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
         slot->u1.Function != 0; ++slot) {
      // Slots are matched by the address the loader put in them, not by name, so a function
      // imported by ordinal is found as well.
      if (reinterpret_cast<void*>(slot->u1.Function) != target) continue;
      DWORD old = 0;
      // The import table may be in read-only memory, so the slot is made writable for the one
      // store and then given its old protection back.
      VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE, &old);
      slot->u1.Function = reinterpret_cast<decltype(slot->u1.Function)>(wrapper);
      VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), old, &old);
    }
  }
}

}  // namespace

bool InstallGdiCallCounter() {
  static bool installed = false;
  if (installed) return true;
  for (int which = 0; which < kCountedCount; ++which) {
    // Finds only modules that are already loaded; a missing module or function ends the
    // installation with false.
    HMODULE module = GetModuleHandleA(kHooks[which].module);
    void* target = module != nullptr
                       ? reinterpret_cast<void*>(GetProcAddress(module, kHooks[which].name))
                       : nullptr;
    if (target == nullptr) return false;
    // Must come before Redirect: once a slot points at the wrapper, a call may arrive and needs
    // the real address.
    originals[which] = target;
    Redirect(target, kHooks[which].wrapper);
  }
  // Set only after the whole table is done, so a call after a failure starts over. Slots already
  // redirected no longer hold the real address and are passed by.
  installed = true;
  return true;
}

std::vector<std::string> CountedGdiCalls() {
  std::vector<std::string> calls;
  for (int which = 0; which < kCountedCount; ++which) {
    if (counts[which] != 0)
      calls.push_back(std::string(kHooks[which].name) + " " + std::to_string(counts[which]));
  }
  return calls;
}

void ResetGdiCallCounter() {
  for (auto& count : counts) count = 0;
}

}  // namespace velmora
