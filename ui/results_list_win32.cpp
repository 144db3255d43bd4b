// The results list. All of it runs on the interface thread; the scan thread only adds to the
// DetectionList and invalidates the client.
//
// The client clips its children: a name link and a plus/minus box paint what lies under them
// themselves (the link its piece of the block's gradient), so no paint of the client ever
// covers them. (Drawn under them, they vanished whenever the client painted and their own
// paints did not follow, as while the scan adds and the screen is looked at in between.)
//
// A client paint reads the list under its lock once, and while it holds the lock it only
// draws: the windows of the blocks in view are made, moved, shown and hidden after the lock
// is released, and the windows' own paints read a copy of what they show that the client
// paint keeps, so nothing a paint sets off reaches for the lock again.
//
// A paint costs what is in view, not what is in the list: only the blocks that show are
// filled, written and given windows (the windows of blocks that scrolled away are hidden),
// and the widths of expanded locations are measured once and kept. Walking the list to count
// its lines is plain arithmetic.
#include "ui/results_list_win32.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/unique_handle_win32.h"
#include "base/wide_text_win32.h"
#include "build_settings.h"
#include "scan/scan_driver_win32.h"
#include "shell/interface_language_win32.h"
#include "shell/main_window_win32.h"
#include "shell/skin_config_win32.h"
#include "shell/skin_fonts_win32.h"
#include "shell/skin_images_win32.h"
#include "shell/string_tables_win32.h"
#include "ui/control_win32.h"
#include "ui/keyboard_focus_win32.h"
#include "ui/links.h"
#include "ui/open_link_win32.h"
#include "ui/results_list_layout.h"

namespace velmora {

namespace {

constexpr wchar_t kLinkClass[] = L"MalwareLinkStatic";
constexpr wchar_t kPlusMinusClass[] = L"PlusMinusButton";
constexpr POINT kNowhere = {INT_MIN, INT_MIN};

// What the interface keeps per Detection: its two windows, and copies of what they show so
// that their paints and clicks need no lock.
struct DetectionWindows {
  UniqueWindow link;
  UniqueWindow plusMinus;
  std::u16string name;
  DetectionSource source = DetectionSource::kTraceDatabase;
  bool expanded = false;
  int nameWidth = 0;
  // What the link paints under its name: the block's gradient, from its top to one line
  // below its last line, as the client fills it.
  std::uint32_t gradientTop = 0;
  std::uint32_t gradientBottom = 0;
  std::uint32_t blockLines = 0;
  int linkWidth = -1;
  POINT linkAt = kNowhere;
  POINT boxAt = kNowhere;
  bool shown = false;
  // The widest location text measured so far, and how many were measured (they only grow
  // while the scan runs and only shrink after a cleaning run, which measures again).
  std::size_t measuredLocations = 0;
  int widestLocation = 0;
};

// A block in view: where its windows go, found under the lock, applied after it.
struct Placement {
  std::uint32_t id;
  POINT linkAt;
  POINT boxAt;
  std::uint32_t gradientTop;
  std::uint32_t gradientBottom;
  std::uint32_t blockLines;
};

struct ListState {
  ListGeometry geometry;
  int columnDivider = 0;
  bool dividerDragging = false;
  std::uint32_t scrollLine = 0;
  std::uint32_t lastLineIndex = 0;
  std::uint32_t visibleLines = 0;
  std::uint32_t scrollX = 0;
  int visibleWidth = 0;
  int contentWidth = 0;
  bool verticalTracking = false;
  bool horizontalTracking = false;
  int wheelRemainder = 0;
  UniquePen edgePen;
  UniquePen lightPen;
  HWND frame = nullptr;
  HWND client = nullptr;
  std::unordered_map<std::uint32_t, DetectionWindows> windows;
  std::vector<Placement> placements;  // kept between paints, so a paint allocates nothing
  std::vector<std::uint32_t> shownIds;
  std::vector<std::uint32_t> stillShown;
};

ListState& List() {
  static ListState state;
  return state;
}

// --- Drawing helpers -----------------------------------------------------------------------

COLOR16 Component(std::uint32_t packed, int shift) {
  return static_cast<COLOR16>(((packed >> shift) & 0xFF) << 8);
}

// Coordinates far outside the client are pulled in: GDI takes 27-bit coordinates.
LONG Clamped(std::int64_t value) {
  return static_cast<LONG>(std::clamp<std::int64_t>(value, -(1 << 26), 1 << 26));
}

void FillGradient(HDC dc, LONG left, LONG top, LONG right, LONG bottom, std::uint32_t from,
                  std::uint32_t to, ULONG mode) {
  TRIVERTEX vertices[2] = {
      {left, top, Component(from, 0), Component(from, 8), Component(from, 16), 0},
      {right, bottom, Component(to, 0), Component(to, 8), Component(to, 16), 0},
  };
  GRADIENT_RECT rect = {0, 1};
  GradientFill(dc, vertices, 2, &rect, 1, mode);
}

// Locations that an exclusion rule covers.
constexpr COLORREF kExcludedTextColor = RGB(128, 128, 128);

void DrawListText(HDC dc, std::u16string_view text, LONG left, LONG top, LONG right) {
  DrawSkinText(dc, text, RECT{left, top, right, top + kListLineHeight}, DT_SINGLELINE | DT_VCENTER);
}

int TextWidth(HDC dc, std::u16string_view text, UINT flags) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return 0;
  RECT rect = {0, 0, 0, 0};
  DrawTextW(dc, AsWide(text.data()), static_cast<int>(text.size()), &rect, flags | DT_CALCRECT);
  return rect.right - rect.left;
}

std::wstring IdText(std::uint32_t id) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%lu", static_cast<unsigned long>(id));
  return text;
}

// The Detection id a child window carries as its text.
std::optional<std::uint32_t> IdOf(HWND window) {
  wchar_t text[16] = {};
  if (GetWindowTextW(window, text, 16) <= 0) return std::nullopt;
  wchar_t* end = nullptr;
  const unsigned long id = std::wcstoul(text, &end, 10);
  if (end == text || *end != L'\0' || id > 0xFFFFFFFFul) return std::nullopt;
  return static_cast<std::uint32_t>(id);
}

// The record of a child window, through the id in its text; null when it is gone.
DetectionWindows* WindowsOf(HWND window) {
  const std::optional<std::uint32_t> id = IdOf(window);
  if (!id) return nullptr;
  const auto found = List().windows.find(*id);
  return found == List().windows.end() ? nullptr : &found->second;
}

// --- Frame ---------------------------------------------------------------------------------

void PaintFrame(HWND window) {
  ListState& list = List();
  const SkinConfig& config = SharedSkinConfig();
  const int width = list.geometry.listWidth;
  const int height = list.geometry.listHeight;
  const int divider = list.columnDivider;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  FillGradient(dc, 0, 0, width, 19, config.resultsListViewHeaderColor1.Packed(),
               config.resultsListViewHeaderColor2.Packed(), GRADIENT_FILL_RECT_H);
  SelectObject(dc, list.edgePen.Get());
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, width - 1, 0);
  LineTo(dc, width - 1, height - 1);
  LineTo(dc, 0, height - 1);
  LineTo(dc, 0, 0);
  MoveToEx(dc, 0, 19, nullptr);
  LineTo(dc, width - 1, 19);
  MoveToEx(dc, divider, 4, nullptr);
  LineTo(dc, divider, 16);
  SelectObject(dc, list.lightPen.Get());
  MoveToEx(dc, divider + 1, 4, nullptr);
  LineTo(dc, divider + 1, 16);
  // The header's font, but black: the block's colour is not used here.
  UseSkinFont(dc, SkinFontId::kListViewHeader);
  SetTextColor(dc, RGB(0, 0, 0));
  const StringTable& texts = SharedStringTable();
  DrawSkinText(dc, texts[Text::kScannerDiagnosis], RECT{8, 2, divider, 19},
               DT_SINGLELINE | DT_VCENTER);
  DrawSkinText(dc, texts[Text::kScannerDetails], RECT{divider + 8, 2, width, 19},
               DT_SINGLELINE | DT_VCENTER);
  EndPaint(window, &paint);
}

void SetSizingCursor(bool sizing) {
  SetCursor(LoadCursorW(nullptr, sizing ? IDC_SIZEWE : IDC_ARROW));
}

LRESULT CALLBACK ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ListState& list = List();
  switch (message) {
    case WM_PAINT:
      PaintFrame(window);
      return 0;
    case WM_MOUSEMOVE: {
      const int x = LOWORD(lParam);
      if (!list.dividerDragging) {
        SetSizingCursor(InDividerZone(x, list.columnDivider));
        return 0;
      }
      list.columnDivider = x;
      SetSizingCursor(true);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      const int x = LOWORD(lParam);
      if (!InDividerZone(x, list.columnDivider)) return 0;
      list.dividerDragging = true;
      list.columnDivider = x;
      SetCapture(window);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!list.dividerDragging) return 0;
      // Outside the frame (the mouse is captured) the position is negative or past the
      // right edge; the divider is put back where it can be seen and grabbed.
      const int x = static_cast<short>(LOWORD(lParam));
      list.columnDivider = DividerAfterDrop(x, list.geometry.listWidth);
      list.dividerDragging = false;
      ReleaseCapture();
      InvalidateRect(window, nullptr, TRUE);
      InvalidateRect(list.client, nullptr, TRUE);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // The capture taken away in mid-drag (another window took it): the drag ends where the
      // divider is, and the client draws again.
      if (list.dividerDragging && reinterpret_cast<HWND>(lParam) != window) {
        list.dividerDragging = false;
        InvalidateRect(list.client, nullptr, TRUE);
      }
      return 0;
    default:
      return ControlDefWindowProc(window, message, wParam, lParam);
  }
}

// --- Child windows -------------------------------------------------------------------------

LRESULT CALLBACK MalwareLinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (const DetectionWindows* record = WindowsOf(window)) {
        RECT rect;
        GetClientRect(window, &rect);
        const LONG blockBottom = static_cast<LONG>(record->blockLines + 1) * kListLineHeight;
        FillGradient(dc, -kNameLinkLeft, 0, List().geometry.ClientWidth() - kNameLinkLeft,
                     blockBottom, record->gradientTop, record->gradientBottom,
                     GRADIENT_FILL_RECT_V);
        UseSkinFont(dc, SkinFontId::kListViewMalwareName);
        // Cut at the window's edge, which stops before the divider; the ellipsis says so.
        DrawSkinText(dc, record->name, rect, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        DrawFocusMark(dc, window, rect);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONUP: {
      const DetectionWindows* record = WindowsOf(window);
      if (record == nullptr) return 0;
      const EncyclopediaAddresses hosts = {VELMORA_ENCYCLOPEDIA_EN, VELMORA_ENCYCLOPEDIA_DE,
                                           VELMORA_ENCYCLOPEDIA_FR};
      // Copied first: opening the browser runs a message loop of its own.
      const std::u16string link =
          EncyclopediaLink(hosts, SharedInterfaceLanguage().uiLanguage,
                           record->source == DetectionSource::kTraceDatabase, record->name);
      OpenLink(link);
      return 0;
    }
    default:
      return ControlDefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT CALLBACK PlusMinusProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (const DetectionWindows* record = WindowsOf(window)) {
        CopySkinImage(dc, record->expanded ? SkinImageId::kMinusBox : SkinImageId::kPlusBox);
        RECT rect;
        GetClientRect(window, &rect);
        DrawFocusMark(dc, window, rect);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONUP: {
      const std::optional<std::uint32_t> id = IdOf(window);
      DetectionWindows* record = WindowsOf(window);
      if (!id || record == nullptr) return 0;
      record->expanded = !record->expanded;
      SharedDetectionList().SetExpanded(*id, record->expanded);
      InvalidateRect(window, nullptr, TRUE);
      InvalidateRect(List().client, nullptr, TRUE);
      return 0;
    }
    default:
      return ControlDefWindowProc(window, message, wParam, lParam);
  }
}

void RegisterChildClass(const wchar_t* name, WNDPROC procedure, UINT extraStyles, LPCWSTR cursor) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW | extraStyles;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, cursor);
  windowClass.lpszClassName = name;
  RegisterClassExW(&windowClass);
}

// Makes, moves and shows the windows of the blocks in view, and hides those of the blocks
// that went out of view. Runs after the list's lock is released.
void PlaceDetectionWindows() {
  ListState& list = List();
  const SkinSize box = SkinImageSize(SkinImageId::kPlusBox);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  list.stillShown.clear();
  for (const Placement& placement : list.placements) {
    const auto found = list.windows.find(placement.id);
    if (found == list.windows.end()) continue;
    DetectionWindows& record = found->second;
    const std::wstring id = IdText(placement.id);
    if (!record.link) {
      record.link.Reset(CreateWindowExW(0, kLinkClass, id.c_str(), WS_CHILD, 0, 0, 0, 0,
                                        list.client, nullptr, instance, nullptr));
    }
    if (!record.plusMinus) {
      record.plusMinus.Reset(CreateWindowExW(0, kPlusMinusClass, id.c_str(), WS_CHILD, 0, 0, 0, 0,
                                             list.client, nullptr, instance, nullptr));
    }
    // A window that moves paints anew where it lands: the bits it showed before belong to
    // where it was.
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOCOPYBITS;
    const int linkWidth = NameLinkWidth(record.nameWidth, list.columnDivider);
    const bool gradientChanged = record.gradientTop != placement.gradientTop ||
                                 record.gradientBottom != placement.gradientBottom ||
                                 record.blockLines != placement.blockLines;
    record.gradientTop = placement.gradientTop;
    record.gradientBottom = placement.gradientBottom;
    record.blockLines = placement.blockLines;
    if (!record.shown || record.linkAt.x != placement.linkAt.x ||
        record.linkAt.y != placement.linkAt.y || record.linkWidth != linkWidth) {
      SetWindowPos(record.link.Get(), nullptr, placement.linkAt.x, placement.linkAt.y, linkWidth,
                   kListLineHeight, flags);
      record.linkAt = placement.linkAt;
      record.linkWidth = linkWidth;
    } else if (gradientChanged) {
      InvalidateRect(record.link.Get(), nullptr, FALSE);
    }
    if (!record.shown || record.boxAt.x != placement.boxAt.x ||
        record.boxAt.y != placement.boxAt.y) {
      SetWindowPos(record.plusMinus.Get(), nullptr, placement.boxAt.x, placement.boxAt.y, box.width,
                   box.height, flags);
      record.boxAt = placement.boxAt;
    }
    record.shown = true;
    list.stillShown.push_back(placement.id);
  }
  // The blocks that were in view before and are not now.
  for (std::uint32_t id : list.shownIds) {
    if (std::find(list.stillShown.begin(), list.stillShown.end(), id) != list.stillShown.end())
      continue;
    const auto found = list.windows.find(id);
    if (found == list.windows.end() || !found->second.shown) continue;
    ShowWindow(found->second.link.Get(), SW_HIDE);
    ShowWindow(found->second.plusMinus.Get(), SW_HIDE);
    found->second.shown = false;
  }
  list.shownIds.swap(list.stillShown);
}

// --- Client --------------------------------------------------------------------------------

// The record of a Detection, made with the copies its windows show when it is first met.
DetectionWindows& RecordOf(HDC dc, const Detection& detection) {
  ListState& list = List();
  const auto [found, made] = list.windows.try_emplace(detection.id);
  DetectionWindows& record = found->second;
  if (made) {
    record.name = detection.name;
    record.source = detection.source;
    UseSkinFont(dc, SkinFontId::kListViewMalwareName);
    record.nameWidth = TextWidth(dc, record.name, DT_SINGLELINE | DT_VCENTER);
  }
  record.expanded = detection.expanded;
  return record;
}

// The widest location text of an expanded Detection, measuring only what is new. The
// locations font must be selected.
int WidestLocation(HDC dc, const Detection& detection, DetectionWindows& record) {
  if (record.measuredLocations > detection.locations.size()) {
    record.measuredLocations = 0;
    record.widestLocation = 0;
  }
  for (std::size_t i = record.measuredLocations; i < detection.locations.size(); ++i) {
    const DetectionLocation& location = detection.locations[i];
    const int width =
        location.excludedBy.empty()
            ? TextWidth(dc, location.text, DT_SINGLELINE | DT_VCENTER)
            : TextWidth(dc, location.text + u"  " + SharedStringTable()[Text::kScannerExcluded],
                        DT_SINGLELINE | DT_VCENTER);
    record.widestLocation = std::max(record.widestLocation, width);
  }
  record.measuredLocations = detection.locations.size();
  return record.widestLocation;
}

void RiskColours(RiskLevel risk, std::uint32_t& top, std::uint32_t& bottom) {
  const SkinConfig& config = SharedSkinConfig();
  switch (risk) {
    case RiskLevel::kLow:
      top = config.resultsListViewLowRiskColor1.Packed();
      bottom = config.resultsListViewLowRiskColor2.Packed();
      return;
    case RiskLevel::kMedium:
      top = config.resultsListViewMediumRiskColor1.Packed();
      bottom = config.resultsListViewMediumRiskColor2.Packed();
      return;
    case RiskLevel::kHigh:
      top = config.resultsListViewHighRiskColor1.Packed();
      bottom = config.resultsListViewHighRiskColor2.Packed();
      return;
  }
  // Any other value keeps the colours of the block before.
}

// Draws the list; `dc` is the client's own context. Holds the list's lock for the whole
// pass and calls nothing that takes it.
void DrawBlocks(HDC dc, const std::vector<Detection>& detections) {
  ListState& list = List();
  const StringTable& strings = SharedStringTable();
  const RiskColumnTexts riskTexts = {
      strings[Text::kScannerTrace1],   strings[Text::kScannerTrace2],
      strings[Text::kScannerFile1],    strings[Text::kScannerFile2],
      strings[Text::kScannerRiskHigh], strings[Text::kScannerRiskMedium],
      strings[Text::kScannerRiskLow]};
  const std::u16string& viewDetails = strings[Text::kScannerViewDetails];
  const std::u16string& excludedNote = strings[Text::kScannerExcluded];
  const LONG clientWidth = list.geometry.ClientWidth();

  // Lines and the widest expanded location.
  std::uint64_t lines = 0;
  int contentWidth = 0;
  UseSkinFont(dc, SkinFontId::kListViewLocations);
  for (const Detection& detection : detections) {
    lines += BlockLines(detection.expanded, detection.locations.size());
    if (detection.expanded) {
      DetectionWindows& record = RecordOf(dc, detection);
      UseSkinFont(dc, SkinFontId::kListViewLocations);
      contentWidth = std::max(contentWidth, WidestLocation(dc, detection, record) + 46);
    }
  }
  list.lastLineIndex = LastLineIndex(lines);
  list.contentWidth = contentWidth;
  // A list that got shorter (a block collapsed, a cleaning run) keeps its last page in view.
  const std::uint64_t total = static_cast<std::uint64_t>(list.lastLineIndex) + 1;
  const std::uint32_t lastFirstLine =
      total > list.visibleLines ? static_cast<std::uint32_t>(total - list.visibleLines) : 0;
  list.scrollLine = std::min(list.scrollLine, lastFirstLine);
  if (contentWidth < list.visibleWidth) list.scrollX = 0;
  const LONG scrollX = static_cast<LONG>(std::min<std::uint32_t>(list.scrollX, 1 << 26));

  // Backgrounds: each block one line taller than itself; the next block covers that line.
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;
  std::uint64_t line = 0;
  for (const Detection& detection : detections) {
    const std::uint32_t blockLines = BlockLines(detection.expanded, detection.locations.size());
    RiskColours(detection.risk, top, bottom);
    if (BlockVisible(line, blockLines, list.scrollLine, list.visibleLines)) {
      FillGradient(dc, 0, Clamped(LineTop(line, list.scrollLine)), clientWidth,
                   Clamped(LineTop(line + blockLines + 1, list.scrollLine)), top, bottom,
                   GRADIENT_FILL_RECT_V);
    }
    line += blockLines;
    if (line >= static_cast<std::uint64_t>(list.scrollLine) + list.visibleLines + 1) break;
  }

  // Texts, and where the windows go, with the gradients walked again for the links.
  list.placements.clear();
  top = 0;
  bottom = 0;
  const std::uint64_t firstShown = list.scrollLine;
  const std::uint64_t endShown = firstShown + list.visibleLines + 1;
  line = 0;
  for (const Detection& detection : detections) {
    const std::uint32_t blockLines = BlockLines(detection.expanded, detection.locations.size());
    RiskColours(detection.risk, top, bottom);
    if (!BlockVisible(line, blockLines, list.scrollLine, list.visibleLines)) {
      line += blockLines;
      if (line >= endShown) break;
      continue;
    }
    RecordOf(dc, detection);
    const LONG nameTop = Clamped(LineTop(line, list.scrollLine));
    UseSkinFont(dc, SkinFontId::kListViewRisk);
    DrawListText(
        dc, RiskColumnText(riskTexts, detection.source, detection.locations.size(), detection.risk),
        list.columnDivider + 4, nameTop, clientWidth);
    const LONG secondTop = Clamped(LineTop(line + 1, list.scrollLine));
    list.placements.push_back({detection.id,
                               {kNameLinkLeft, nameTop},
                               {10 - scrollX, secondTop + 4},
                               top,
                               bottom,
                               blockLines});

    UseSkinFont(dc, SkinFontId::kListViewLocations);
    if (detection.expanded) {
      // Only the location lines in view.
      const std::uint64_t firstLocationLine = line + 1;
      const std::size_t count = detection.locations.size();
      const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(
          firstShown > firstLocationLine ? firstShown - firstLocationLine : 0, count));
      const std::size_t to = static_cast<std::size_t>(std::min<std::uint64_t>(
          endShown > firstLocationLine ? endShown - firstLocationLine : 0, count));
      const SkinSize icon = SkinImageSize(SkinImageId::kLocationIcon);
      const bool iconLoaded = SkinImageLoaded(SkinImageId::kLocationIcon);
      for (std::size_t i = from; i < to; ++i) {
        const LONG lineTop = Clamped(LineTop(firstLocationLine + i, list.scrollLine));
        if (iconLoaded) {
          BitBlt(dc, 28 - scrollX, lineTop + 4, icon.width, icon.height,
                 SkinImageDc(SkinImageId::kLocationIcon), 0, 0, SRCCOPY);
        }
        const DetectionLocation& location = detection.locations[i];
        if (location.excludedBy.empty()) {
          DrawListText(dc, location.text, 46 - scrollX, lineTop, clientWidth - scrollX);
        } else {
          // Found but never cleaned: grey, with the note after it.
          SetTextColor(dc, kExcludedTextColor);
          DrawListText(dc, location.text + u"  " + excludedNote, 46 - scrollX, lineTop,
                       clientWidth - scrollX);
          UseSkinFont(dc, SkinFontId::kListViewLocations);
        }
      }
    } else {
      DrawListText(dc, viewDetails, 28 - scrollX, secondTop, clientWidth - 46 - scrollX);
    }
    line += blockLines;
  }
}

void UpdateScrollBars(HWND window) {
  ListState& list = List();
  const bool vertical = list.lastLineIndex >= list.visibleLines;
  const bool horizontal = list.contentWidth >= list.visibleWidth;
  ShowScrollBar(window, SB_VERT, vertical);
  ShowScrollBar(window, SB_HORZ, horizontal);
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  if (vertical) {
    info.nMin = 0;
    info.nMax = static_cast<int>(std::min<std::uint32_t>(list.lastLineIndex, INT_MAX));
    info.nPage = list.visibleLines;
    info.nPos = static_cast<int>(std::min<std::uint32_t>(list.scrollLine, INT_MAX));
    SetScrollInfo(window, SB_VERT, &info, TRUE);
  }
  if (horizontal) {
    info.nMin = 0;
    info.nMax = list.contentWidth;
    info.nPage = static_cast<UINT>(std::max(list.visibleWidth, 0));
    info.nPos = static_cast<int>(std::min<std::uint32_t>(list.scrollX, INT_MAX));
    SetScrollInfo(window, SB_HORZ, &info, TRUE);
  }
}

void PaintClient(HWND window) {
  ListState& list = List();
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  // While the divider moves the client keeps what it shows; it follows on release.
  if (list.dividerDragging) {
    EndPaint(window, &paint);
    return;
  }
  RECT rect;
  GetClientRect(window, &rect);
  list.visibleLines = VisibleLines(rect.bottom - rect.top);
  list.visibleWidth = rect.right - rect.left;
  list.contentWidth = 0;
  SharedDetectionList().Read([dc](const std::vector<Detection>& detections,
                                  const DetectionCounters&) { DrawBlocks(dc, detections); });
  EndPaint(window, &paint);
  PlaceDetectionWindows();
  UpdateScrollBars(window);
}

ScrollRequest RequestOf(WPARAM wParam, bool* known) {
  *known = true;
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      return ScrollRequest::kLineBack;
    case SB_PAGEUP:
      return ScrollRequest::kPageBack;
    case SB_LINEDOWN:
      return ScrollRequest::kLineForward;
    case SB_PAGEDOWN:
      return ScrollRequest::kPageForward;
    case SB_TOP:
      return ScrollRequest::kStart;
    case SB_BOTTOM:
      return ScrollRequest::kEnd;
    case SB_THUMBTRACK:
      return ScrollRequest::kThumbTrack;
    case SB_THUMBPOSITION:
      return ScrollRequest::kThumbPosition;
    case SB_ENDSCROLL:
      return ScrollRequest::kEndScroll;
    default:
      *known = false;
      return ScrollRequest::kEndScroll;
  }
}

void OnScroll(HWND window, int bar, WPARAM wParam) {
  bool known = false;
  const ScrollRequest request = RequestOf(wParam, &known);
  if (!known) return;
  ListState& list = List();
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS | SIF_TRACKPOS;
  GetScrollInfo(window, bar, &info);
  const bool vertical = bar == SB_VERT;
  std::uint32_t& position = vertical ? list.scrollLine : list.scrollX;
  bool& tracking = vertical ? list.verticalTracking : list.horizontalTracking;
  const std::uint32_t last =
      vertical ? list.lastLineIndex : static_cast<std::uint32_t>(std::max(list.contentWidth, 0));
  const std::uint32_t page =
      vertical ? list.visibleLines : static_cast<std::uint32_t>(std::max(list.visibleWidth, 0));
  const ScrollState after =
      Scroll({position, tracking}, request, last, page, vertical ? 1 : kListHorizontalStep,
             static_cast<std::uint32_t>(std::max(info.nTrackPos, 0)),
             static_cast<std::uint32_t>(std::max(info.nPos, 0)));
  tracking = after.thumbTracking;
  if (after.position != position) {
    position = after.position;
    SCROLLINFO pos = {};
    pos.cbSize = sizeof pos;
    pos.fMask = SIF_POS;
    pos.nPos = static_cast<int>(std::min<std::uint32_t>(position, INT_MAX));
    SetScrollInfo(window, bar, &pos, TRUE);
  }
  InvalidateRect(window, nullptr, TRUE);
}

void OnWheel(HWND window, WPARAM wParam) {
  ListState& list = List();
  const auto line = WheelScroll(GET_WHEEL_DELTA_WPARAM(wParam), list.wheelRemainder,
                                list.scrollLine, list.lastLineIndex, list.visibleLines);
  if (!line) return;
  list.scrollLine = *line;
  SCROLLINFO pos = {};
  pos.cbSize = sizeof pos;
  pos.fMask = SIF_POS;
  pos.nPos = static_cast<int>(std::min<std::uint32_t>(list.scrollLine, INT_MAX));
  SetScrollInfo(window, SB_VERT, &pos, TRUE);
  InvalidateRect(window, nullptr, TRUE);
}

LRESULT CALLBACK ListClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintClient(window);
      return 0;
    case WM_VSCROLL:
      OnScroll(window, SB_VERT, wParam);
      return 0;
    case WM_HSCROLL:
      OnScroll(window, SB_HORZ, wParam);
      return 0;
    case WM_MOUSEWHEEL:
      OnWheel(window, wParam);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

void CreateResultsList() {
  ListState& list = List();
  const SkinConfig& config = SharedSkinConfig();
  const SkinBox box = config.resultsListView;
  list.geometry = {box.width, box.height};
  list.columnDivider = list.geometry.InitialDivider();
  list.edgePen.Reset(CreatePen(PS_SOLID, 1, config.resultsListViewEdgeColor.Packed()));
  list.lightPen.Reset(CreatePen(PS_SOLID, 1, config.resultsListViewBackgroundColor.Packed()));
  RegisterChildClass(kLinkClass, MalwareLinkProc, CS_SAVEBITS, IDC_HAND);
  RegisterChildClass(kPlusMinusClass, PlusMinusProc, 0, IDC_ARROW);

  ControlWindowSettings frame = {
      UiControl::kCustomListView, ListViewProc, box, true, Cursor::kArrow, nullptr, {}, nullptr};
  frame.styles = WS_CLIPCHILDREN;
  list.frame = CreateControlWindow(frame);

  ControlWindowSettings client = {
      UiControl::kCustomListViewClient,
      ListClientProc,
      {1, kListHeaderHeight, list.geometry.ClientWidth(), list.geometry.ClientHeight()},
      true,
      Cursor::kArrow,
      nullptr,
      {},
      ListBackgroundBrush()};
  client.parent = list.frame;
  client.styles = WS_VSCROLL | WS_HSCROLL | WS_CLIPCHILDREN;
  client.classStyles = CS_SAVEBITS;
  list.client = CreateControlWindow(client);

  list.visibleLines = VisibleLines(list.geometry.ClientHeight());
  list.visibleWidth = list.geometry.ClientWidth();
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMax = static_cast<int>(list.lastLineIndex);
  info.nPage = list.visibleLines;
  SetScrollInfo(list.client, SB_VERT, &info, TRUE);
  info.nMax = 0;
  info.nPage = static_cast<UINT>(std::max(list.geometry.ClientWidth(), 0));
  SetScrollInfo(list.client, SB_HORZ, &info, TRUE);
  // The two disabled bars would go again at the first paint, as the list starts empty; gone
  // before the window shows, they are never drawn (themed bars are slow to draw, and every
  // bar taken away redraws the frame).
  UpdateScrollBars(list.client);
}

void ResultsListRemoveDetections(const std::vector<std::uint32_t>& ids) {
  ListState& list = List();
  for (std::uint32_t id : ids) {
    list.windows.erase(id);  // destroys both windows
    list.shownIds.erase(std::remove(list.shownIds.begin(), list.shownIds.end(), id),
                        list.shownIds.end());
  }
  InvalidateRect(list.client, nullptr, TRUE);
}

void RemoveCleanedLocations(std::uint32_t count) {
  ResultsListRemoveDetections(SharedDetectionList().RemoveCleanedLocations(count));
}

void AppendResultsListFocusStops(std::vector<HWND>& stops) {
  ListState& list = List();
  for (std::uint32_t id : list.shownIds) {
    const auto found = list.windows.find(id);
    if (found == list.windows.end() || !found->second.shown) continue;
    stops.push_back(found->second.link.Get());
    stops.push_back(found->second.plusMinus.Get());
  }
}

void ResultsListKeyScroll(KeyAction action) {
  ListState& list = List();
  if (list.client == nullptr) return;
  if (action == KeyAction::kListLeft || action == KeyAction::kListRight) {
    SendMessageW(list.client, WM_HSCROLL,
                 MAKEWPARAM(action == KeyAction::kListLeft ? SB_LINELEFT : SB_LINERIGHT, 0), 0);
    return;
  }
  const std::uint32_t line =
      KeyScrollLine(action, list.scrollLine, list.lastLineIndex, list.visibleLines);
  if (line == list.scrollLine) return;
  list.scrollLine = line;
  SCROLLINFO pos = {};
  pos.cbSize = sizeof pos;
  pos.fMask = SIF_POS;
  pos.nPos = static_cast<int>(std::min<std::uint32_t>(line, INT_MAX));
  SetScrollInfo(list.client, SB_VERT, &pos, TRUE);
  InvalidateRect(list.client, nullptr, TRUE);
}

ResultsListProbe ProbeResultsList() {
  const ListState& list = List();
  std::size_t withWindows = 0;
  for (const auto& [id, record] : list.windows) withWindows += record.link && record.plusMinus;
  return {list.columnDivider, list.scrollLine,   list.lastLineIndex, list.visibleLines,
          list.scrollX,       list.contentWidth, withWindows};
}

}  // namespace velmora
