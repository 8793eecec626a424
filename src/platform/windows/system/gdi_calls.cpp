/*
 * Wraps the system's painting, font and text calls behind opaque pointers, so that callers need no
 * <windows.h>. Contexts and objects are the system's own handles, cast back on the way in. The one
 * thing remembered between calls is the paint in progress: BeginPaint stores it by window and
 * EndPaint looks it up, so the two go in pairs. Fonts from MakeFont and contexts from
 * DisplayContext are the caller's to give back, through DeleteObject and DeleteContext.
 */
#include <windows.h>

#include <map>

#include "platform/windows/system/user_calls.h"

namespace sys {
namespace {
std::map<HWND, PAINTSTRUCT> painting;

HDC Dc(Context context) { return static_cast<HDC>(context); }
}  // namespace

Context BeginPaint(Window window, Rect* area, bool* erase) {
  // The entry is filled in place. Nodes of a std::map do not move, so it stays valid while other
  // windows begin and end theirs.
  PAINTSTRUCT& paint = painting[static_cast<HWND>(window)];
  HDC dc = ::BeginPaint(static_cast<HWND>(window), &paint);
  *area = {paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom};
  *erase = paint.fErase;
  return dc;
}

void EndPaint(Window window) {
  auto found = painting.find(static_cast<HWND>(window));
  // A window with no paint begun is left alone.
  if (found == painting.end()) return;
  ::EndPaint(found->first, &found->second);
  painting.erase(found);
}

Context DisplayContext() { return CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr); }
void DeleteContext(Context context) { DeleteDC(Dc(context)); }
int Capability(Context context, int index) { return GetDeviceCaps(Dc(context), index); }

// "MS Shell Dlg 2" is the name by which a program asks for the system's dialog font, TrueType
// and scalable: Tahoma on Windows 10 and 11.
const std::wstring& DialogFontFace() {
  static const std::wstring face = L"MS Shell Dlg 2";
  return face;
}

Object MakeFont(int height, int width, int weight, bool italic, bool underline, const std::wstring& face) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWidth = width;
  font.lfWeight = weight;
  font.lfItalic = italic;
  font.lfUnderline = underline;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  // At most 31 characters are copied; the zeroed struct supplies the terminator, and a longer name
  // is cut.
  face.copy(font.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

Object Select(Context context, Object object) { return SelectObject(Dc(context), static_cast<HGDIOBJ>(object)); }
bool DeleteObject(Object object) { return ::DeleteObject(static_cast<HGDIOBJ>(object)); }
uint32_t SystemColour(int index) { return GetSysColor(index); }
uint32_t SetBackground(Context context, uint32_t colour) { return SetBkColor(Dc(context), colour); }
uint32_t SetForeground(Context context, uint32_t colour) { return SetTextColor(Dc(context), colour); }
uint32_t SetAlignment(Context context, uint32_t alignment) { return SetTextAlign(Dc(context), alignment); }

void TextExtent(Context context, const std::wstring& text, int* width, int* height) {
  SIZE size{};
  // Where the call fails, the extent stays 0 by 0.
  GetTextExtentPoint32W(Dc(context), text.c_str(), static_cast<int>(text.size()), &size);
  *width = size.cx;
  *height = size.cy;
}

bool PutText(Context context, int x, int y, uint32_t options, const Rect* clip, const std::wstring& text) {
  RECT r = clip ? RECT{clip->left, clip->top, clip->right, clip->bottom} : RECT{};
  return ExtTextOutW(Dc(context), x, y, options, clip ? &r : nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

void Fill(Context context, const Rect& rect, uint32_t colour) {
  RECT r{rect.left, rect.top, rect.right, rect.bottom};
  HBRUSH brush = CreateSolidBrush(colour);
  // FillRect leaves out the right and bottom edges: {0, 0, 10, 10} paints pixels 0 to 9 each way.
  FillRect(Dc(context), &r, brush);
  ::DeleteObject(brush);
}
}  // namespace sys
