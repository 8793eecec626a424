// GDI: device contexts on the display driver's surfaces, colours, fonts and text.
#pragma once
#include "platform/user.h"

// Declares the drawing interface for windows: a caller obtains a device context, sets its colours,
// alignment and font, draws through it and hands it back. BeginPaint pairs with EndPaint, GetDC
// with ReleaseDC and CreateDC with DeleteDC, because the handle stands for an allocated record
// that the closing call frees. SelectObject and the Set functions return the previous value, so a
// caller can restore it.
struct DeviceContextRecord;
typedef DeviceContextRecord* HDC;
struct FontRecord;
typedef FontRecord* HFONT;
// SelectObject and DeleteObject cast this to HFONT unchecked, so nothing but a font may be passed.
typedef void* HGDIOBJ;
typedef DWORD COLORREF;

// Red sits in the lowest byte: RGB(0, 0, 128) is 0x00800000.
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return r | (g << 8) | (static_cast<DWORD>(b) << 16); }

struct LOGFONT {
  int16_t lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  char lfFaceName[32];
};
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

enum : int { COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17,
             COLOR_BTNTEXT = 18, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNHIGHLIGHT = 20 };
enum : int { LOGPIXELSY = 90 };
enum : UINT { TA_LEFT = 0, TA_TOP = 0, TA_CENTER = 6 };
enum : UINT { ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004 };

HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
void EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
HFONT CreateFontIndirect(const LOGFONT* font);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
COLORREF GetSysColor(int index);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
DWORD GetTextExtent(HDC dc, LPCSTR text, int length);
// The rectangle may be null, and it is ignored unless ETO_OPAQUE or ETO_CLIPPED is set.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const int* spacing);
int FillRect(HDC dc, const RECT* rect, COLORREF colour);
int FrameRect(HDC dc, const RECT* rect, COLORREF colour);
// The line under a mnemonic letter: on a display of pixels the rectangle filled, on one of
// character cells the cells underlined.
void UnderlineRect(HDC dc, const RECT* rect, COLORREF colour);
