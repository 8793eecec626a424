#include <cstdio>

#include "platform/user.h"

// Until the display drivers exist, a box is only written out and answered with its default.
int MessageBox(HWND, const char* text, const char* caption, UINT style) {
  std::fprintf(stderr, "box %s | %s | %s\n", caption, (style & MB_ICONSTOP) ? "stop" : "none", text);
  return (style & 0x0F) == MB_YESNO ? IDNO : IDOK;
}
