// The Win16 in-memory dialog template, read into a form the dialog manager builds from.
#pragma once
#include <string>
#include <vector>

#include "platform/kernel.h"

struct DialogItem {
  int x, y, cx, cy;
  WORD id;
  DWORD style;
  std::string className;
  std::string text;
};

struct DialogTemplate {
  DWORD style;
  int x, y, cx, cy;
  std::string caption;
  int pointSize = 0;
  std::string fontFace;
  std::vector<DialogItem> items;
};

// False when the template is malformed or runs past `size` bytes.
bool ParseDialogTemplate(const BYTE* bytes, size_t size, DialogTemplate& result);
