// Dialogs laid out for the texts they were given and the screen they have. On every display a
// static or a check box grows to hold its text, wrapped to its width (a label set at run time
// may be longer than the template's), and moves what lies below it down. In character cells,
// a cell being 4 x 8 dialog units, a template keeps its layout where the screen has room; what
// does not fit a cell's coarse grid is mended too: a dialog wider than the screen gives up
// columns where its controls have room to spare (a field, a text that wraps, a label's blank
// end), never a button's label. The controls keep the template's order and rows. Each layout
// starts from the rects the dialog was made with, so a resized terminal lays it out afresh.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/user/window_manager.h"

namespace {
constexpr int CheckBoxMarker = 4;  // "[X] "
constexpr int ShortestField = 8;

int WidthOf(const RECT& r) { return r.right - r.left; }
int TextCells(HWND control, const std::string& text) { return Display().TextWidth(control->font, text); }

bool IsStaticText(HWND c) { return c->kind == WindowKind::Static && (c->style & 0xF) != SS_ICON; }

// The narrowest a control may become: a button its label, a check box its marker and label, a
// static its longest word, a field a few cells; an unknown control stays as it is.
int NarrowestWidth(HWND c, const RECT& r) {
  int narrowest = WidthOf(r);
  if (c->kind == WindowKind::Button) {
    UINT type = c->style & 0xF;
    bool checkBox = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
    narrowest = TextCells(c, ShownText(c->text, false)) + (checkBox ? CheckBoxMarker : 0);
  } else if (IsStaticText(c)) {
    std::string shown = ShownText(c->text, c->style & SS_NOPREFIX);
    narrowest = 1;
    for (size_t at = 0; at < shown.size();) {
      size_t end = shown.find_first_of(" \n", at);
      if (end == std::string::npos) end = shown.size();
      narrowest = std::max(narrowest, TextCells(c, shown.substr(at, end - at)));
      at = end + 1;
    }
  } else if (c->kind == WindowKind::Edit || c->kind == WindowKind::Custom) {
    narrowest = ShortestField;
  }
  return std::min(narrowest, WidthOf(r));
}

// One column fewer: the best to give up is the one whose controls can spare the most, crossed
// by a control narrower than three quarters of the dialog (a column that only a control as
// wide as the dialog crosses is a margin or the gap between two columns of controls). False
// where no column can go.
bool GiveUpColumn(const std::vector<HWND>& controls, std::vector<RECT>& rects, int& width) {
  int best = -1, bestSpare = 0;
  for (int column = 0; column < width; column++) {
    int spare = 1 << 30;
    bool crossed = false;
    for (size_t i = 0; i < controls.size(); i++) {
      const RECT& r = rects[i];
      if (column < r.left || column >= r.right) continue;
      spare = std::min(spare, WidthOf(r) - NarrowestWidth(controls[i], r));
      crossed = crossed || WidthOf(r) * 4 < width * 3;
    }
    if (crossed && spare >= bestSpare && spare > 0) best = column, bestSpare = spare;
  }
  if (best < 0) return false;
  for (RECT& r : rects) {
    if (r.left > best) r.left--;
    if (r.right > best) r.right--;
  }
  width--;
  return true;
}

bool IsCheckBox(HWND c) {
  UINT type = c->style & 0xF;
  return c->kind == WindowKind::Button && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX);
}

// The height a static's text or a check box's label needs beyond the control's, wrapped to its
// width: rows of cells, or pixels.
int MissingHeight(HWND c, const RECT& r, int lineHeight) {
  if (c->text.empty() || (!IsStaticText(c) && !IsCheckBox(c))) return 0;
  auto widthOf = [&](const std::string& shown) { return TextCells(c, shown); };
  size_t lines = IsCheckBox(c) ? CheckBoxLines(c->text, WidthOf(r), lineHeight, widthOf).size()
                               : WrapText(c->text, WidthOf(r), c->style & SS_NOPREFIX, widthOf).size();
  return std::max(0, static_cast<int>(lines) * lineHeight - std::max(r.bottom - r.top, lineHeight));
}

// Statics and check boxes grow by the height they miss; a control moves down by as much as any
// control above it that shares a column with it grew and moved. The dialog grows by the most
// any moved.
void GrowDown(const std::vector<HWND>& controls, std::vector<RECT>& rects, int& height, int lineHeight) {
  std::vector<size_t> byTop(controls.size());
  for (size_t i = 0; i < byTop.size(); i++) byTop[i] = i;
  std::stable_sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) { return rects[a].top < rects[b].top; });
  const std::vector<RECT> before = rects;
  std::vector<int> shift(controls.size(), 0), grow(controls.size(), 0);
  int deepest = 0;
  for (size_t k = 0; k < byTop.size(); k++) {
    size_t c = byTop[k];
    for (size_t j = 0; j < k; j++) {
      size_t a = byTop[j];
      bool above = before[a].bottom <= before[c].top, sharesColumn = before[a].left < before[c].right && before[c].left < before[a].right;
      if (above && sharesColumn) shift[c] = std::max(shift[c], shift[a] + grow[a]);
    }
    grow[c] = MissingHeight(controls[c], before[c], lineHeight);
    rects[c].top = static_cast<int16_t>(before[c].top + shift[c]);
    rects[c].bottom = static_cast<int16_t>(before[c].bottom + shift[c] + grow[c]);
    deepest = std::max(deepest, shift[c] + grow[c]);
  }
  height += deepest;
}
}  // namespace

void LayOutForScreen(HWND dialog) {
  if (dialog->kind != WindowKind::Dialog) return;
  bool cells = dialog->font.height < 3;
  std::vector<HWND> controls = dialog->children;
  std::vector<RECT> rects;
  for (HWND c : controls) rects.push_back(c->designRect);
  int width = WidthOf(dialog->designRect), height = dialog->designRect.bottom - dialog->designRect.top;
  int room = Display().ScreenWidth() - 2;  // inside the frame
  while (cells && width > room && GiveUpColumn(controls, rects, width)) {
  }
  GrowDown(controls, rects, height, cells ? 1 : dialog->font.height);
  for (size_t i = 0; i < controls.size(); i++) {
    controls[i]->rect = rects[i];
    InvalidateRect(controls[i], nullptr, TRUE);
  }
  SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
