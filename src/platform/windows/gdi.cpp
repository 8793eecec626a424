// GDI on Windows: with the system's windows in use, painting goes to the system's device
// contexts, texts in UTF-16 and the old faces in the system's scalable dialog font; else to
// the stand-in's surfaces.
#include "platform/windows/stand_in.h"

#include <cstring>

#include "platform/keyboard.h"
#include "platform/windows/system/files.h"
#include "platform/windows/system/user_calls.h"
#include "platform/windows/system_display.h"
#include "platform/windows/utf16.h"

namespace {
std::wstring Wide(LPCSTR ansi, size_t length) { return Utf16Of(AnsiToHost(std::string(ansi ? ansi : "", ansi ? length : 0))); }

// The bitmap faces of Windows 3.x, which the system would still give as bitmaps.
bool OldFace(const std::wstring& face) {
  for (const wchar_t* old : {L"", L"Helv", L"MS Sans Serif", L"System"})
    if (sys::SameNames(face, old)) return true;
  return false;
}
}  // namespace

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!SystemWindows()) return StandInBeginPaint(window, paint);
  sys::Rect area;
  bool erase;
  paint->hdc = static_cast<HDC>(sys::BeginPaint(window, &area, &erase));
  paint->fErase = erase;
  paint->rcPaint = {static_cast<int16_t>(area.left), static_cast<int16_t>(area.top), static_cast<int16_t>(area.right),
                    static_cast<int16_t>(area.bottom)};
  return paint->hdc;
}

void EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (!SystemWindows()) return StandInEndPaint(window, paint);
  sys::EndPaint(window);
}

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init) {
  if (!SystemWindows()) return StandInCreateDC(driver, device, output, init);
  return static_cast<HDC>(sys::DisplayContext());
}

BOOL DeleteDC(HDC dc) {
  if (!SystemWindows()) return StandInDeleteDC(dc);
  sys::DeleteContext(dc);
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  if (!SystemWindows()) return StandInGetDeviceCaps(dc, index);
  return sys::Capability(dc, index);
}

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (!SystemWindows()) return StandInCreateFontIndirect(font);
  std::wstring face = Wide(font->lfFaceName, strnlen(font->lfFaceName, sizeof font->lfFaceName));
  return static_cast<HFONT>(sys::MakeFont(font->lfHeight, font->lfWidth, font->lfWeight, font->lfItalic, font->lfUnderline,
                                            OldFace(face) ? sys::DialogFontFace() : face));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!SystemWindows()) return StandInSelectObject(dc, object);
  return sys::Select(dc, object);
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!SystemWindows()) return StandInDeleteObject(object);
  return sys::DeleteObject(object);
}

COLORREF GetSysColor(int index) {
  if (!SystemWindows()) return StandInGetSysColor(index);
  return sys::SystemColour(index);
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  if (!SystemWindows()) return StandInSetBkColor(dc, colour);
  return sys::SetBackground(dc, colour);
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  if (!SystemWindows()) return StandInSetTextColor(dc, colour);
  return sys::SetForeground(dc, colour);
}

UINT SetTextAlign(HDC dc, UINT align) {
  if (!SystemWindows()) return StandInSetTextAlign(dc, align);
  return static_cast<UINT>(sys::SetAlignment(dc, align));
}

DWORD GetTextExtent(HDC dc, LPCSTR text, int length) {
  if (!SystemWindows()) return StandInGetTextExtent(dc, text, length);
  int width, height;
  sys::TextExtent(dc, Wide(text, length > 0 ? length : 0), &width, &height);
  return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const int* spacing) {
  if (!SystemWindows()) return StandInExtTextOut(dc, x, y, options, rect, text, length, spacing);
  sys::Rect clip = rect ? sys::Rect{rect->left, rect->top, rect->right, rect->bottom} : sys::Rect{};
  return sys::PutText(dc, x, y, options, rect ? &clip : nullptr, Wide(text, length));
}
