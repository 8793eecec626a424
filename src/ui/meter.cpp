#include "ui/meter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/parameters.h"
#include "core/stub_state.h"
#include "extract/run_reports.h"
#include "ui/main_dialog.h"

namespace {
// Byte offsets of two 16-bit words within the 4 bytes that cbWndExtra reserves; another word needs
// a larger reserve.
enum : int { RangeWord = 0, PositionWord = 2 };
constexpr size_t MeterTextSize = 100;

// UpdateWindow paints before it returns, so the bar moves without waiting for the message loop.
void SetAndRepaint(HWND meter, int index, WPARAM value) {
  SetWindowWord(meter, index, static_cast<WORD>(value));
  InvalidateRect(meter, nullptr, FALSE);
  UpdateWindow(meter);
}

// Position comes from the whole client area, not from the part, so that letters cut by the bar's
// edge join up between the two calls. ETO_OPAQUE fills the part with the background colour, and
// that fill is the bar.
void DrawTextPart(HDC dc, const RECT& part, const RECT& client, const char* text) {
  int x = client.right / 2;
  WORD textHeight = HIWORD(GetTextExtent(dc, "X", 1));
  int y = static_cast<WORD>(client.bottom - textHeight) / 4;
  ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &part, text, static_cast<UINT>(std::strlen(text)), nullptr);
}

void SwapColours(HDC dc) {
  // The 0 is a placeholder: the call is made for the old colour it returns, and the last line
  // overwrites it.
  COLORREF text = SetTextColor(dc, 0);
  COLORREF background = SetBkColor(dc, text);
  SetTextColor(dc, background);
}

void Paint(HWND meter) {
  WORD range = static_cast<WORD>(SendMessage(meter, MTM_GETRANGE, 0, 0));
  WORD position = static_cast<WORD>(SendMessage(meter, MTM_GETPOS, 0, 0));
  // Avoids a division by zero below and draws an empty bar.
  if (range == 0) {
    range = 1;
    position = 0;
  }
  char text[MeterTextSize];
  FormatEntryStatus(text, sizeof text);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(meter, &paint);
  HFONT previous = SelectMeterFont(dc, nullptr, true);
  SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  SwapColours(dc);
  RECT client;
  GetClientRect(meter, &client);
  RECT filled = client;
  // In 32 bits: 16 overflowed on meters wider than 655 pixels. Past the range the bar is full.
  uint32_t right = static_cast<uint32_t>(position) * static_cast<uint32_t>(client.right) / range;
  filled.right = static_cast<int16_t>(std::min<uint32_t>(right, static_cast<uint32_t>(client.right)));
  DrawTextPart(dc, filled, client, text);
  RECT rest = client;
  rest.left = filled.right;
  SwapColours(dc);
  DrawTextPart(dc, rest, client, text);
  SelectMeterFont(dc, previous, false);
  EndPaint(meter, &paint);
}
}  // namespace

void RegisterMeterClass(HINSTANCE instance) {
  WNDCLASS meterClass{};
  meterClass.style = CS_HREDRAW | CS_VREDRAW;
  meterClass.lpfnWndProc = MeterWndProc;
  meterClass.cbWndExtra = 4;
  meterClass.hInstance = instance;
  meterClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  meterClass.lpszClassName = "Meter";
  RegisterClass(&meterClass);
}

LRESULT MeterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case MTM_SETRANGE: SetAndRepaint(window, RangeWord, wParam); return 0;
    case MTM_GETRANGE: return GetWindowWord(window, RangeWord);
    case MTM_SETPOS: SetAndRepaint(window, PositionWord, wParam); return 0;
    case MTM_GETPOS: return GetWindowWord(window, PositionWord);
    case WM_CREATE:
      SendMessage(window, MTM_SETRANGE, 100, 0);
      SendMessage(window, MTM_SETPOS, 50, 0);
      return 0;
    case WM_PAINT: Paint(window); return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

// Switching on returns the font it displaced; switching off takes that font back and deletes the
// meter font. Null, after a failed creation, makes switching off do nothing.
HFONT SelectMeterFont(HDC dc, HFONT font, bool on) {
  if (!on) {
    if (font) DeleteObject(SelectObject(dc, font));
    return nullptr;
  }
  HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  LOGFONT description{};
  // Six points as a negative, meaning character, height: at 96 dots per inch 576 / -72 gives -8.
  description.lfHeight = static_cast<int16_t>(static_cast<int16_t>(GetDeviceCaps(display, LOGPIXELSY) * 6) / -72);
  std::strcpy(description.lfFaceName, "Helv");
  HFONT meterFont = CreateFontIndirect(&description);
  DeleteDC(display);
  return meterFont ? static_cast<HFONT>(SelectObject(dc, meterFont)) : nullptr;
}

void RepaintMeter() { InvalidateRect(GetDlgItem(MainDialog, MeterControl), nullptr, FALSE); }

// bytesDone as a percentage of TotalSize (0 when the total is 0).
void MoveMeterToProgress() {
  // In 128 bits, so that no size overflows; the meter's own words hold the percentage.
  uint64_t total = TotalSizeOfArchive();
  // Rounds down: 1,999 of 2,000 bytes give 99.
  WPARAM percent = total ? static_cast<WPARAM>(static_cast<unsigned __int128>(RunProgress.bytesDone) * 100 / total) : 0;
  SendMessage(GetDlgItem(MainDialog, MeterControl), MTM_SETPOS, percent, 0);
}
