/*
 * Draws in window coordinates on the surface of the enclosing top-level window. WindowDC builds a
 * record with the offset to that surface, a clip rectangle and a default font; the drawing calls
 * add the offset and pass the clipped result to Display(). A context without a surface draws
 * nothing, though measuring text does not need one.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/gdi.h"
#include "platform/user/window_manager.h"

struct FontRecord {
  FontMetrics metrics;
};

struct DeviceContextRecord {
  HWND window = nullptr;  // none for the display context
  Surface* surface = nullptr;
  int originX = 0, originY = 0;
  RECT clip{};  // on the surface
  COLORREF text = 0, background = RGB(255, 255, 255);
  UINT align = TA_LEFT;
  FontRecord defaultFont{};
  // Points into this same record until a font is selected, so a copied record would still refer to
  // the original's font.
  FontRecord* font = &defaultFont;
};

namespace {
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Disjoint inputs give an empty rectangle, not an inverted one: spans 0 to 10 and 20 to 30 yield
  // left 20 and right 20.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

RECT Offset(const RECT& r, int x, int y) {
  return {static_cast<int16_t>(r.left + x), static_cast<int16_t>(r.top + y), static_cast<int16_t>(r.right + x),
          static_cast<int16_t>(r.bottom + y)};
}

HDC WindowDC(HWND window) {
  HDC dc = new DeviceContextRecord;
  HWND top = TopLevelOf(window);
  dc->window = window;
  dc->surface = top->surface;
  // The top window's own rect is left out because the surface belongs to it: a child at 10 in a
  // parent at 5 starts at 15.
  for (HWND w = window; w != top; w = w->parent) {
    dc->originX += w->rect.left;
    dc->originY += w->rect.top;
  }
  RECT client;
  GetClientRect(window, &client);
  dc->clip = Offset(client, dc->originX, dc->originY);
  // Each ancestor below the top narrows the clip, placed by its own offset, so a child cannot draw
  // outside its parents.
  for (HWND w = window->parent; w && w != top; w = w->parent) {
    RECT parentClient;
    GetClientRect(w, &parentClient);
    int x = 0, y = 0;
    for (HWND v = w; v != top; v = v->parent) {
      x += v->rect.left;
      y += v->rect.top;
    }
    dc->clip = Intersect(dc->clip, Offset(parentClient, x, y));
  }
  dc->defaultFont.metrics = top->font;
  return dc;
}
}  // namespace

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  // Cleared before painting starts, so a request set while painting is kept.
  window->needsPaint = false;
  paint->hdc = WindowDC(window);
  paint->fErase = FALSE;
  GetClientRect(window, &paint->rcPaint);
  return paint->hdc;
}

// What was painted reaches the screen at the next look at the queue.
void EndPaint(HWND, const PAINTSTRUCT* paint) {
  // The flush comes first because the surface is read from the record freed next.
  if (paint->hdc->surface) Display().Flush(paint->hdc->surface);
  delete paint->hdc;
}

HDC GetDC(HWND window) { return IsWindow(window) ? WindowDC(window) : nullptr; }

int ReleaseDC(HWND, HDC dc) {
  delete dc;
  return 1;
}

HDC CreateDC(LPCSTR driver, LPCSTR, LPCSTR, const void*) {
  if (!driver || lstrcmpi(driver, "DISPLAY") != 0) return nullptr;
  return new DeviceContextRecord;
}

BOOL DeleteDC(HDC dc) {
  delete dc;
  return TRUE;
}

int GetDeviceCaps(HDC, int index) { return index == LOGPIXELSY ? Display().LogPixelsY() : 0; }

HFONT CreateFontIndirect(const LOGFONT* font) {
  // The sign is dropped: -13 and 13 ask for the same height.
  int height = font->lfHeight < 0 ? -font->lfHeight : font->lfHeight;
  return new FontRecord{Display().Font(font->lfFaceName, height)};
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  // At first this is the context's built-in font, which may be selected back but must not go to
  // DeleteObject.
  HFONT old = dc->font;
  dc->font = static_cast<HFONT>(object);
  return old;
}

BOOL DeleteObject(HGDIOBJ object) {
  delete static_cast<HFONT>(object);
  return TRUE;
}

COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW:
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    default: return RGB(0, 0, 0);
  }
}

COLORREF SetBkColor(HDC dc, COLORREF colour) { return std::exchange(dc->background, colour); }
COLORREF SetTextColor(HDC dc, COLORREF colour) { return std::exchange(dc->text, colour); }
COLORREF GetTextColor(HDC dc) { return dc->text; }
UINT SetTextAlign(HDC dc, UINT align) { return std::exchange(dc->align, align); }

DWORD GetTextExtent(HDC dc, LPCSTR text, int length) {
  int width = Display().TextWidth(dc->font->metrics, std::string(text, length));
  // Width goes in the low word, height in the high: 50 by 16 gives 0x00100032.
  return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(dc->font->metrics.height)));
}

int FillRect(HDC dc, const RECT* rect, COLORREF colour) {
  if (!dc->surface) return 0;
  Display().Fill(dc->surface, Intersect(Offset(*rect, dc->originX, dc->originY), dc->clip), colour);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, COLORREF colour) {
  if (!dc->surface) return 0;
  // The clip is passed separately, since intersecting first would draw a border along the clip
  // edge.
  Display().Frame(dc->surface, Offset(*rect, dc->originX, dc->originY), colour, dc->clip);
  return 1;
}

void UnderlineRect(HDC dc, const RECT* rect, COLORREF colour) {
  if (dc->surface) Display().Underline(dc->surface, Intersect(Offset(*rect, dc->originX, dc->originY), dc->clip), colour);
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const int*) {
  if (!dc->surface) return FALSE;
  RECT clip = dc->clip;
  if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
    RECT area = Intersect(Offset(*rect, dc->originX, dc->originY), dc->clip);
    // Filled before the text is drawn, which would otherwise be covered.
    if (options & ETO_OPAQUE) Display().Fill(dc->surface, area, dc->background);
    if (options & ETO_CLIPPED) clip = area;
  }
  std::string shown(text, length);
  // Centred text 50 wide at x 100 starts at 75.
  if (dc->align & TA_CENTER) x -= Display().TextWidth(dc->font->metrics, shown) / 2;
  Display().Text(dc->surface, dc->font->metrics, x + dc->originX, y + dc->originY, shown, dc->text, clip);
  return TRUE;
}
