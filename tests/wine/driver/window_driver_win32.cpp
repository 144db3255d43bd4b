// window_driver: drives the windows of a program under test from outside, for the GUI tests
// under Wine. It runs with `wine` in the same prefix and on the same display as the program,
// finds top-level and child windows by class, reads their state, posts mouse and keyboard
// messages to them (a skinned window reacts to posted messages exactly as to real input, and
// no pointer or focus is needed), answers message boxes and waits for states with a deadline.
//
//   window_driver find <class> [selectors]
//       One line per match (see Output); exit 0 if any matched, 1 if none.
//   window_driver wait <class> [selectors] [--visible|--hidden|--gone] [--timeout MS]
//       Polls until the state holds: by default some match exists; --visible: some match is
//       visible; --hidden: there are matches and none is visible; --gone: nothing matches.
//       Prints the lines of the matches that satisfy it (none for --gone), exit 0; exit 1
//       after the timeout (default 10000 ms), with the last state seen on stderr.
//   window_driver click|rclick|dblclick <class> [selectors] [--at X,Y] [--any] [--timeout MS]
//       Posts WM_MOUSEMOVE, the button's down and up messages (dblclick: down, up, double
//       click, up) at the client point X,Y, by default the client centre, of the first
//       visible match (with --any: the first match, visible or not). Waits up to the timeout
//       for such a match. Returns once posted: wait for the effect with `wait`.
//       click --to X2,Y2 drags: the button goes down at X,Y, the mouse moves to X2,Y2 and
//       the button comes up there (client points; X2 may lie outside the window).
//   window_driver drag <class> --at X,Y --to X2,Y2 [selectors] [--timeout MS]
//       A drag with the system's own input (SendInput), not posted messages: the pointer to
//       the client point X,Y of the first visible match, the left button down, the pointer
//       in steps to the client point X2,Y2 (kept on the screen), the button up. For the
//       system's move loop, which a window's background drag runs and which follows only
//       real input. Nothing may cover the match at X,Y.
//   window_driver scroll <class> vert|horz <code> [<position>] [selectors] [--timeout MS]
//       Posts WM_VSCROLL or WM_HSCROLL with the scroll bar code (SB_LINEDOWN 1, SB_PAGEDOWN
//       3, SB_THUMBPOSITION 4 with the position, SB_BOTTOM 7 ...) as a window's own scroll
//       bar sends it.
//   window_driver wheel <class> <delta> [selectors] [--at X,Y] [--any] [--timeout MS]
//       Posts WM_MOUSEWHEEL with the signed delta (120 is one notch away from the user) at
//       that point (in screen coordinates, as the message carries them).
//   window_driver key <class> <vk> [selectors] [--any] [--timeout MS]
//       Posts WM_KEYDOWN and WM_KEYUP with the virtual-key code (decimal or 0x hex: 13 Enter,
//       0x1B Esc); the program's own TranslateMessage makes any WM_CHAR.
//   window_driver close <topClass> [selectors] [--timeout MS]
//       Posts WM_CLOSE to the first top-level window of that class.
//   window_driver box [--title T] [--buttons] [--timeout MS]
//       Waits for a visible top-level "#32770" window (message box or dialog) and prints its
//       title, then the text of each of its visible static controls that has one, one line
//       each; with --buttons then one line "button <id> <text>" per button. Exit 0.
//   window_driver answer <button-id> [--title T] [--timeout MS]
//       Waits for a visible top-level "#32770", presses its button with that control id
//       (IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7) as a click
//       does, by posting WM_COMMAND/BN_CLICKED to the box, and waits until that box has
//       closed. Exit 1 if the box has no such button or stays open.
//   window_driver settext <class> <text> [selectors] [--timeout MS]
//       Sets the text of the first visible match (WM_SETTEXT), e.g. the file-name box of the
//       save dialog: settext Edit 'C:\\log.txt' --parent '#32770'. Exit 1 if it did not take.
//   window_driver tree [--visible]
//       Every top-level window (with --visible only the visible ones) and all its
//       descendants, two spaces of indent per level: <class> <hwnd> <visible> <left> <top>
//       <width> <height> <text>.
//   window_driver screen
//       "<width> <height>" of the primary screen as the program under test sees it.
//   window_driver gdi <pid> | gdi --window <topClass>
//       "gdi <n> user <m>": the GDI and USER object counts of the process (GetGuiResources);
//       with --window of the process that owns that top-level window. Exit 3 when the
//       system does not report them (Wine answers 0 for both).
//
// <class> is a window class name, compared without regard to case ("#32770", "Edit",
// "StartButton"), or * for any class. Selectors narrow the matches: --title T (window text
// equal to T), --text-contains S (window text containing S), --parent <topClass> (only
// descendants of top-level windows of that class; without it top-level windows and all
// their descendants are searched), --id N (control identifier), --hwnd H (that window).
//
// Output: <hwnd> <visible 0|1> <left> <top> <width> <height> <text>, the handle in hex, the
// rectangle in screen coordinates (GetWindowRect), the text as WM_GETTEXT gives it, in
// UTF-8, with backslash, CR, LF and TAB written as \\, \r, \n and \t. Lines end with LF.
// Exit codes: 0 done, 1 not found, timed out or failed, 2 usage, 3 not reported.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_handle_win32.h"

namespace {

constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kUsage = 2;
constexpr int kNotReported = 3;
constexpr DWORD kDefaultTimeoutMs = 10000;
constexpr DWORD kPollMs = 50;
// A window whose thread does not answer within this time shows as having no text.
constexpr UINT kMessageTimeoutMs = 2000;

struct Selector {
  std::wstring className;
  bool anyClass = false;
  bool hasTitle = false;
  std::wstring title;
  bool hasTextContains = false;
  std::wstring textContains;
  bool hasParent = false;
  std::wstring parentClass;
  bool hasId = false;
  int id = 0;
  bool hasButton = false;  // a box that has a button of this id (box, answer)
  int button = 0;
  HWND hwnd = nullptr;
};

struct WindowState {
  HWND hwnd;
  bool visible;
  RECT rect;
  std::wstring text;
};

void Print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring Escaped(std::wstring_view text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'\\':
        out += L"\\\\";
        break;
      case L'\r':
        out += L"\\r";
        break;
      case L'\n':
        out += L"\\n";
        break;
      case L'\t':
        out += L"\\t";
        break;
      default:
        if (c < 0x20) {
          wchar_t hex[8];
          std::swprintf(hex, 8, L"\\x%02x", static_cast<unsigned>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out;
}

void Error(std::wstring_view text) {
  const std::string line = "window_driver: " + Utf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[257] = {};
  GetClassNameW(hwnd, name, 257);
  return name;
}

std::wstring TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                           &length)) {
    return {};
  }
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, kMessageTimeoutMs, &copied)) {
    return {};
  }
  text.resize(std::wcslen(text.c_str()));
  return text;
}

std::wstring HandleText(HWND hwnd) {
  wchar_t hex[24];
  std::swprintf(hex, 24, L"%08llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hwnd)));
  return hex;
}

WindowState StateOf(HWND hwnd) {
  WindowState state{hwnd, IsWindowVisible(hwnd) != FALSE, {}, TextOf(hwnd)};
  GetWindowRect(hwnd, &state.rect);
  return state;
}

std::wstring Line(const WindowState& state) {
  wchar_t numbers[96];
  std::swprintf(numbers, 96, L" %d %ld %ld %ld %ld ", state.visible ? 1 : 0, state.rect.left,
                state.rect.top, state.rect.right - state.rect.left,
                state.rect.bottom - state.rect.top);
  return HandleText(state.hwnd) + numbers + Escaped(state.text);
}

void PrintStates(const std::vector<WindowState>& states) {
  for (const WindowState& state : states) Print(Utf8(Line(state)) + "\n");
}

bool SameClass(HWND hwnd, const std::wstring& name) {
  return lstrcmpiW(ClassOf(hwnd).c_str(), name.c_str()) == 0;
}

bool Matches(const Selector& selector, HWND hwnd, WindowState* state) {
  if (selector.hwnd != nullptr && hwnd != selector.hwnd) return false;
  if (!selector.anyClass && !SameClass(hwnd, selector.className)) return false;
  if (selector.hasId && GetDlgCtrlID(hwnd) != selector.id) return false;
  if (selector.hasButton && GetDlgItem(hwnd, selector.button) == nullptr) return false;
  *state = StateOf(hwnd);
  if (selector.hasTitle && state->text != selector.title) return false;
  if (selector.hasTextContains && state->text.find(selector.textContains) == std::wstring::npos) {
    return false;
  }
  return true;
}

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::vector<HWND> Descendants(HWND top) {
  std::vector<HWND> windows;
  EnumChildWindows(top, CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// Every match, top-level windows in Z order, each followed by its matching descendants.
std::vector<WindowState> FindAll(const Selector& selector) {
  std::vector<WindowState> found;
  WindowState state{};
  for (HWND top : TopLevelWindows()) {
    if (selector.hasParent) {
      if (!SameClass(top, selector.parentClass)) continue;
    } else if (Matches(selector, top, &state)) {
      found.push_back(state);
    }
    for (HWND child : Descendants(top)) {
      if (Matches(selector, child, &state)) found.push_back(state);
    }
  }
  return found;
}

std::vector<WindowState> FindTopLevel(const Selector& selector) {
  std::vector<WindowState> found;
  WindowState state{};
  for (HWND top : TopLevelWindows()) {
    if (Matches(selector, top, &state)) found.push_back(state);
  }
  return found;
}

// Command-line reading. Options may stand anywhere after the command word.
class Arguments {
 public:
  Arguments(int argc, wchar_t** argv) {
    for (int i = 2; i < argc; ++i) items_.emplace_back(argv[i]);
  }

  // Removes "--name" and reports whether it was there.
  bool Flag(const wchar_t* name) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] == name) {
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    }
    return false;
  }

  // Removes "--name value"; false when absent. A name without its value is a usage error.
  bool Option(const wchar_t* name, std::wstring* value) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] != name) continue;
      if (i + 1 >= items_.size()) {
        Error(std::wstring(name) + L" needs a value");
        bad_ = true;
        return false;
      }
      *value = items_[i + 1];
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i),
                   items_.begin() + static_cast<std::ptrdiff_t>(i + 2));
      return true;
    }
    return false;
  }

  // The positional arguments left after the options have been taken out.
  const std::vector<std::wstring>& Rest() const { return items_; }
  bool Bad() const { return bad_; }
  void SetBad() { bad_ = true; }

 private:
  std::vector<std::wstring> items_;
  bool bad_ = false;
};

bool ParseInt(const std::wstring& text, long long* value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  const long long parsed = std::wcstoll(text.c_str(), &end, 0);
  if (end == nullptr || *end != L'\0') return false;
  *value = parsed;
  return true;
}

bool ParsePoint(const std::wstring& text, POINT* point) {
  const std::size_t comma = text.find(L',');
  long long x = 0, y = 0;
  if (comma == std::wstring::npos || !ParseInt(text.substr(0, comma), &x) ||
      !ParseInt(text.substr(comma + 1), &y)) {
    return false;
  }
  point->x = static_cast<LONG>(x);
  point->y = static_cast<LONG>(y);
  return true;
}

void ReadSelectorOptions(Arguments& args, Selector* selector) {
  selector->hasTitle = args.Option(L"--title", &selector->title);
  selector->hasTextContains = args.Option(L"--text-contains", &selector->textContains);
  selector->hasParent = args.Option(L"--parent", &selector->parentClass);
  std::wstring number;
  if (args.Option(L"--id", &number)) {
    long long id = 0;
    if (!ParseInt(number, &id)) {
      Error(L"--id needs a number");
      args.SetBad();
    }
    selector->hasId = true;
    selector->id = static_cast<int>(id);
  }
  if (args.Option(L"--hwnd", &number)) {
    const unsigned long long value = std::wcstoull(number.c_str(), nullptr, 16);
    selector->hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
  }
}

void SetClass(const std::wstring& name, Selector* selector) {
  selector->className = name;
  selector->anyClass = name == L"*";
}

DWORD ReadTimeout(Arguments& args) {
  std::wstring text;
  long long value = 0;
  if (!args.Option(L"--timeout", &text)) return kDefaultTimeoutMs;
  if (!ParseInt(text, &value) || value < 0) {
    Error(L"--timeout needs a number of milliseconds");
    args.SetBad();
    return 0;
  }
  return static_cast<DWORD>(value);
}

std::wstring Describe(const Selector& selector) {
  std::wstring text = selector.className;
  if (selector.hasTitle) text += L" titled \"" + selector.title + L"\"";
  if (selector.hasTextContains) text += L" containing \"" + selector.textContains + L"\"";
  if (selector.hasParent) text += L" under " + selector.parentClass;
  if (selector.hasId) text += L" with id " + std::to_wstring(selector.id);
  return text;
}

// Polls until `accept` picks the states to report; false after the timeout.
template <typename Find, typename Accept>
bool PollUntil(DWORD timeoutMs, Find find, Accept accept, std::vector<WindowState>* result,
               std::vector<WindowState>* last) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    *last = find();
    if (accept(*last, result)) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(kPollMs);
  }
}

std::vector<WindowState> VisibleOnly(const std::vector<WindowState>& states) {
  std::vector<WindowState> visible;
  for (const WindowState& state : states) {
    if (state.visible) visible.push_back(state);
  }
  return visible;
}

void ReportTimeout(DWORD timeoutMs, const std::wstring& what,
                   const std::vector<WindowState>& last) {
  Error(L"timed out after " + std::to_wstring(timeoutMs) + L" ms waiting for " + what +
        (last.empty() ? L"; no window matches" : L"; matches now:"));
  for (const WindowState& state : last) Error(L"  " + Line(state));
}

int UsageError() {
  Error(
      L"usage: window_driver find|wait|click|rclick|dblclick|wheel|scroll|key|close|box|answer|"
      L"settext|tree|screen|gdi ... (see the source or tests/wine/driver/README.md)");
  return kUsage;
}

int Find(Arguments& args) {
  Selector selector;
  ReadSelectorOptions(args, &selector);
  if (args.Bad() || args.Rest().size() != 1) return UsageError();
  SetClass(args.Rest()[0], &selector);
  const std::vector<WindowState> found = FindAll(selector);
  PrintStates(found);
  return found.empty() ? kNotFound : kFound;
}

int Wait(Arguments& args) {
  Selector selector;
  ReadSelectorOptions(args, &selector);
  const bool visible = args.Flag(L"--visible");
  const bool hidden = args.Flag(L"--hidden");
  const bool gone = args.Flag(L"--gone");
  const DWORD timeoutMs = ReadTimeout(args);
  if (args.Bad() || args.Rest().size() != 1 || visible + hidden + gone > 1) return UsageError();
  SetClass(args.Rest()[0], &selector);
  std::vector<WindowState> result, last;
  const bool reached = PollUntil(
      timeoutMs, [&] { return FindAll(selector); },
      [&](const std::vector<WindowState>& now, std::vector<WindowState>* out) {
        if (gone) return now.empty();
        if (now.empty()) return false;
        const std::vector<WindowState> shown = VisibleOnly(now);
        if (visible) {
          *out = shown;
          return !shown.empty();
        }
        if (hidden && !shown.empty()) return false;
        *out = now;
        return true;
      },
      &result, &last);
  if (!reached) {
    const wchar_t* state = visible  ? L" to be visible"
                           : hidden ? L" to be hidden"
                           : gone   ? L" to be gone"
                                    : L" to exist";
    ReportTimeout(timeoutMs, Describe(selector) + state, last);
    return kNotFound;
  }
  PrintStates(result);
  return kFound;
}

// The first visible match (or any match with --any), waited for up to the timeout.
bool TargetOf(const Selector& selector, bool any, DWORD timeoutMs, bool topLevelOnly,
              WindowState* target) {
  std::vector<WindowState> result, last;
  const bool reached = PollUntil(
      timeoutMs, [&] { return topLevelOnly ? FindTopLevel(selector) : FindAll(selector); },
      [&](const std::vector<WindowState>& now, std::vector<WindowState>* out) {
        *out = any ? now : VisibleOnly(now);
        return !out->empty();
      },
      &result, &last);
  if (!reached) {
    ReportTimeout(timeoutMs, Describe(selector) + (any ? L"" : L" (visible)"), last);
    return false;
  }
  *target = result.front();
  return true;
}

POINT ClientPoint(HWND hwnd, bool hasPoint, POINT point) {
  if (hasPoint) return point;
  RECT client{};
  GetClientRect(hwnd, &client);
  return POINT{client.right / 2, client.bottom / 2};
}

LPARAM PointParam(POINT point) {
  return MAKELPARAM(static_cast<WORD>(static_cast<short>(point.x)),
                    static_cast<WORD>(static_cast<short>(point.y)));
}

enum class MouseAction { kLeft, kRight, kDouble, kWheel };

int Mouse(Arguments& args, MouseAction action) {
  Selector selector;
  ReadSelectorOptions(args, &selector);
  const bool any = args.Flag(L"--any");
  const DWORD timeoutMs = ReadTimeout(args);
  std::wstring at;
  POINT point{};
  const bool hasPoint = args.Option(L"--at", &at);
  if (hasPoint && !ParsePoint(at, &point)) {
    Error(L"--at needs X,Y");
    args.SetBad();
  }
  std::wstring to;
  POINT toPoint{};
  const bool drag = action == MouseAction::kLeft && args.Option(L"--to", &to);
  if (drag && !ParsePoint(to, &toPoint)) {
    Error(L"--to needs X,Y");
    args.SetBad();
  }
  const std::size_t positional = action == MouseAction::kWheel ? 2 : 1;
  if (args.Bad() || args.Rest().size() != positional) return UsageError();
  long long delta = 0;
  if (action == MouseAction::kWheel && !ParseInt(args.Rest()[1], &delta)) return UsageError();
  SetClass(args.Rest()[0], &selector);
  WindowState target{};
  if (!TargetOf(selector, any, timeoutMs, false, &target)) return kNotFound;
  const HWND hwnd = target.hwnd;
  point = ClientPoint(hwnd, hasPoint, point);
  const LPARAM where = PointParam(point);
  PostMessageW(hwnd, WM_MOUSEMOVE, 0, where);
  switch (action) {
    case MouseAction::kLeft:
      PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, where);
      if (drag) {
        PostMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, PointParam(toPoint));
        PostMessageW(hwnd, WM_LBUTTONUP, 0, PointParam(toPoint));
      } else {
        PostMessageW(hwnd, WM_LBUTTONUP, 0, where);
      }
      break;
    case MouseAction::kRight:
      PostMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, where);
      PostMessageW(hwnd, WM_RBUTTONUP, 0, where);
      break;
    case MouseAction::kDouble:
      PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, where);
      PostMessageW(hwnd, WM_LBUTTONUP, 0, where);
      PostMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, where);
      PostMessageW(hwnd, WM_LBUTTONUP, 0, where);
      break;
    case MouseAction::kWheel: {
      POINT screen = point;
      ClientToScreen(hwnd, &screen);
      PostMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))),
                   PointParam(screen));
      break;
    }
  }
  PrintStates({target});
  return kFound;
}

int ScrollBar(Arguments& args) {
  Selector selector;
  ReadSelectorOptions(args, &selector);
  const DWORD timeoutMs = ReadTimeout(args);
  const std::size_t count = args.Rest().size();
  if (args.Bad() || count < 3 || count > 4) return UsageError();
  const std::wstring& bar = args.Rest()[1];
  if (bar != L"vert" && bar != L"horz") return UsageError();
  long long code = 0;
  long long position = 0;
  if (!ParseInt(args.Rest()[2], &code) || code < 0 || code > 0xFFFF) return UsageError();
  if (count == 4 && (!ParseInt(args.Rest()[3], &position) || position < 0 || position > 0xFFFF))
    return UsageError();
  SetClass(args.Rest()[0], &selector);
  WindowState target{};
  if (!TargetOf(selector, false, timeoutMs, false, &target)) return kNotFound;
  PostMessageW(target.hwnd, bar == L"vert" ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(position)), 0);
  PrintStates({target});
  return kFound;
}

// One mouse event of the system's input, at a screen point (absolute, on the primary screen).
void SendMouse(DWORD flags, POINT screen) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dx = static_cast<LONG>((screen.x * 65535LL + width / 2) / std::max(width - 1, 1));
  input.mi.dy = static_cast<LONG>((screen.y * 65535LL + height / 2) / std::max(height - 1, 1));
  input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof(input));
  Sleep(30);
}

// A drag with the system's own input (SendInput), for what posted messages do not reach: a
// window moved by dragging its background runs the system's move loop, which follows the
// real pointer and button. The pointer goes to X,Y of the match, the button down, the
// pointer in steps to X2,Y2 (on the screen: the pointer stays on it) and the button up.
int Drag(Arguments& args) {
  Selector selector;
  ReadSelectorOptions(args, &selector);
  const DWORD timeoutMs = ReadTimeout(args);
  std::wstring at, to;
  POINT from{}, until{};
  if (!args.Option(L"--at", &at) || !ParsePoint(at, &from) || !args.Option(L"--to", &to) ||
      !ParsePoint(to, &until)) {
    Error(L"drag needs --at X,Y and --to X2,Y2");
    args.SetBad();
  }
  if (args.Bad() || args.Rest().size() != 1) return UsageError();
  SetClass(args.Rest()[0], &selector);
  WindowState target{};
  if (!TargetOf(selector, false, timeoutMs, false, &target)) return kNotFound;
  ClientToScreen(target.hwnd, &from);
  ClientToScreen(target.hwnd, &until);
  SendMouse(0, from);
  SendMouse(MOUSEEVENTF_LEFTDOWN, from);
  constexpr int kSteps = 8;
  for (int step = 1; step <= kSteps; ++step) {
    SendMouse(0, POINT{from.x + (until.x - from.x) * step / kSteps,
                       from.y + (until.y - from.y) * step / kSteps});
  }
  SendMouse(MOUSEEVENTF_LEFTUP, until);
  PrintStates({target});
  return kFound;
}

int Key(Arguments& args) {
  Selector selector;
  ReadSelectorOptions(args, &selector);
  const bool any = args.Flag(L"--any");
  const DWORD timeoutMs = ReadTimeout(args);
  long long vk = 0;
  if (args.Bad() || args.Rest().size() != 2 || !ParseInt(args.Rest()[1], &vk) || vk <= 0 ||
      vk > 0xFE) {
    return UsageError();
  }
  SetClass(args.Rest()[0], &selector);
  WindowState target{};
  if (!TargetOf(selector, any, timeoutMs, false, &target)) return kNotFound;
  const UINT scan = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
  const LPARAM down = static_cast<LPARAM>(1 | (scan << 16));
  const LPARAM up = static_cast<LPARAM>(static_cast<ULONG>(down) | 0xC0000000u);
  PostMessageW(target.hwnd, WM_KEYDOWN, static_cast<WPARAM>(vk), down);
  PostMessageW(target.hwnd, WM_KEYUP, static_cast<WPARAM>(vk), up);
  PrintStates({target});
  return kFound;
}

// Keyboard input as a user types it (SendInput): it goes to the window that has the focus in
// the foreground, and the program's key state follows it (Shift held for Shift+Tab). Each
// chord is virtual-key codes joined by '+', pressed in order and released in reverse.
int Input(Arguments& args) {
  if (args.Bad() || args.Rest().empty()) return UsageError();
  std::vector<INPUT> inputs;
  for (const std::wstring& chord : args.Rest()) {
    std::vector<WORD> keys;
    std::size_t start = 0;
    while (true) {
      const std::size_t plus = chord.find(L'+', start);
      long long vk = 0;
      if (!ParseInt(chord.substr(start, plus == std::wstring::npos ? plus : plus - start), &vk) ||
          vk <= 0 || vk > 0xFE) {
        return UsageError();
      }
      keys.push_back(static_cast<WORD>(vk));
      if (plus == std::wstring::npos) break;
      start = plus + 1;
    }
    auto add = [&inputs](WORD vk, bool up) {
      INPUT input = {};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = vk;
      input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
      input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      inputs.push_back(input);
    };
    for (WORD vk : keys) add(vk, false);
    for (auto vk = keys.rbegin(); vk != keys.rend(); ++vk) add(*vk, true);
  }
  HWND focus = GetForegroundWindow();
  if (focus == nullptr) {
    Error(L"no foreground window to type into");
    return kNotFound;
  }
  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent != inputs.size()) {
    Error(L"SendInput took " + std::to_wstring(sent) + L" of " + std::to_wstring(inputs.size()));
    return kNotFound;
  }
  PrintStates({StateOf(focus)});
  return kFound;
}

int Close(Arguments& args) {
  Selector selector;
  ReadSelectorOptions(args, &selector);
  const DWORD timeoutMs = ReadTimeout(args);
  if (args.Bad() || args.Rest().size() != 1) return UsageError();
  SetClass(args.Rest()[0], &selector);
  WindowState target{};
  if (!TargetOf(selector, true, timeoutMs, true, &target)) return kNotFound;
  PostMessageW(target.hwnd, WM_CLOSE, 0, 0);
  PrintStates({target});
  return kFound;
}

Selector BoxSelector(Arguments& args) {
  Selector selector;
  SetClass(L"#32770", &selector);
  selector.hasTitle = args.Option(L"--title", &selector.title);
  std::wstring button;
  long long id = 0;
  if (args.Option(L"--button", &button) && ParseInt(button, &id)) {
    selector.hasButton = true;
    selector.button = static_cast<int>(id);
  }
  return selector;
}

std::vector<HWND> DirectChildren(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

int Box(Arguments& args) {
  const Selector selector = BoxSelector(args);
  const bool buttons = args.Flag(L"--buttons");
  const DWORD timeoutMs = ReadTimeout(args);
  if (args.Bad() || !args.Rest().empty()) return UsageError();
  WindowState box{};
  if (!TargetOf(selector, false, timeoutMs, true, &box)) return kNotFound;
  Print(Utf8(Escaped(box.text)) + "\n");
  const std::vector<HWND> children = DirectChildren(box.hwnd);
  for (HWND child : children) {
    if (!SameClass(child, L"Static") || !IsWindowVisible(child)) continue;
    const std::wstring text = TextOf(child);
    if (!text.empty()) Print(Utf8(Escaped(text)) + "\n");
  }
  if (buttons) {
    for (HWND child : children) {
      if (!SameClass(child, L"Button") || !IsWindowVisible(child)) continue;
      Print("button " + std::to_string(GetDlgCtrlID(child)) + " " + Utf8(Escaped(TextOf(child))) +
            "\n");
    }
  }
  return kFound;
}

int Answer(Arguments& args) {
  const Selector selector = BoxSelector(args);
  const DWORD timeoutMs = ReadTimeout(args);
  long long id = 0;
  if (args.Bad() || args.Rest().size() != 1 || !ParseInt(args.Rest()[0], &id)) {
    return UsageError();
  }
  WindowState box{};
  if (!TargetOf(selector, false, timeoutMs, true, &box)) return kNotFound;
  const HWND button = GetDlgItem(box.hwnd, static_cast<int>(id));
  if (button == nullptr) {
    std::wstring present;
    for (HWND child : DirectChildren(box.hwnd)) {
      if (SameClass(child, L"Button")) present += L" " + std::to_wstring(GetDlgCtrlID(child));
    }
    Error(L"the box \"" + box.text + L"\" has no button " + std::to_wstring(id) +
          L"; its buttons:" + present);
    return kNotFound;
  }
  // What a click on the button sends its dialog; posting it keeps the driver free of the
  // box's modal loop.
  PostMessageW(box.hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (IsWindow(box.hwnd) && IsWindowVisible(box.hwnd)) {
    if (GetTickCount64() >= deadline) {
      Error(L"the box \"" + box.text + L"\" is still open after button " + std::to_wstring(id));
      return kNotFound;
    }
    Sleep(kPollMs);
  }
  return kFound;
}

int SetText(Arguments& args) {
  Selector selector;
  ReadSelectorOptions(args, &selector);
  const DWORD timeoutMs = ReadTimeout(args);
  if (args.Bad() || args.Rest().size() != 2) return UsageError();
  SetClass(args.Rest()[0], &selector);
  const std::wstring text = args.Rest()[1];
  WindowState target{};
  if (!TargetOf(selector, false, timeoutMs, false, &target)) return kNotFound;
  DWORD_PTR result = 0;
  SendMessageTimeoutW(target.hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, kMessageTimeoutMs, &result);
  const WindowState now = StateOf(target.hwnd);
  if (now.text != text) {
    Error(L"the text of " + HandleText(target.hwnd) + L" is \"" + now.text + L"\" after setting");
    return kNotFound;
  }
  PrintStates({now});
  return kFound;
}

void PrintTree(HWND hwnd, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  Print(indent + Utf8(Escaped(ClassOf(hwnd))) + " " + Utf8(Line(StateOf(hwnd))) + "\n");
  for (HWND child : DirectChildren(hwnd)) PrintTree(child, depth + 1);
}

int Tree(Arguments& args) {
  const bool visibleOnly = args.Flag(L"--visible");
  if (args.Bad() || !args.Rest().empty()) return UsageError();
  for (HWND top : TopLevelWindows()) {
    if (!visibleOnly || IsWindowVisible(top)) PrintTree(top, 0);
  }
  return kFound;
}

int Screen(Arguments& args) {
  if (args.Bad() || !args.Rest().empty()) return UsageError();
  Print(std::to_string(GetSystemMetrics(SM_CXSCREEN)) + " " +
        std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "\n");
  return kFound;
}

int Gdi(Arguments& args) {
  Selector selector;
  std::wstring windowClass;
  const bool byWindow = args.Option(L"--window", &windowClass);
  if (args.Bad() || args.Rest().size() != (byWindow ? 0u : 1u)) return UsageError();
  DWORD pid = 0;
  if (byWindow) {
    SetClass(windowClass, &selector);
    WindowState target{};
    if (!TargetOf(selector, true, 0, true, &target)) return kNotFound;
    GetWindowThreadProcessId(target.hwnd, &pid);
  } else {
    long long value = 0;
    if (!ParseInt(args.Rest()[0], &value) || value <= 0) return UsageError();
    pid = static_cast<DWORD>(value);
  }
  velmora::UniqueProcess process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
  if (!process) {
    Error(L"cannot open process " + std::to_wstring(pid));
    return kNotFound;
  }
  const DWORD gdi = GetGuiResources(process.Get(), GR_GDIOBJECTS);
  const DWORD user = GetGuiResources(process.Get(), GR_USEROBJECTS);
  Print("gdi " + std::to_string(gdi) + " user " + std::to_string(user) + "\n");
  if (gdi == 0 && user == 0) {
    // A process with a window has at least that window and its DC: both zero means the
    // system does not count.
    Error(L"GetGuiResources reports nothing for process " + std::to_wstring(pid));
    return kNotReported;
  }
  return kFound;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (argc < 2) return UsageError();
  const std::wstring command = argv[1];
  Arguments args(argc, argv);
  if (command == L"find") return Find(args);
  if (command == L"wait") return Wait(args);
  if (command == L"click") return Mouse(args, MouseAction::kLeft);
  if (command == L"rclick") return Mouse(args, MouseAction::kRight);
  if (command == L"dblclick") return Mouse(args, MouseAction::kDouble);
  if (command == L"wheel") return Mouse(args, MouseAction::kWheel);
  if (command == L"drag") return Drag(args);
  if (command == L"scroll") return ScrollBar(args);
  if (command == L"key") return Key(args);
  if (command == L"input") return Input(args);
  if (command == L"close") return Close(args);
  if (command == L"box") return Box(args);
  if (command == L"answer") return Answer(args);
  if (command == L"settext") return SetText(args);
  if (command == L"tree") return Tree(args);
  if (command == L"screen") return Screen(args);
  if (command == L"gdi") return Gdi(args);
  return UsageError();
}
