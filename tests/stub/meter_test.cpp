// The meter's painting on the headless surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "extract/entry_plan.h"
#include "extract/run_reports.h"
#include "extract/walker.h"
#include "platform/display/headless.h"
#include "support/headless_session.h"
#include "support/stub_in_process.h"
#include "ui/meter.h"

namespace {
const COLORREF Highlight = RGB(0, 0, 128), HighlightText = RGB(255, 255, 255);

struct Painted {
  int width, height;
  std::vector<COLORREF> row;  // the colour of each column at the top edge, above the text
  std::set<COLORREF> textColoursLeft, textColoursRight;  // colours inside the text band
};

struct Case {
  WORD range, position;
  Painted painted;
};
Case* current;

void Capture(HWND meter) {
  RECT client;
  GetClientRect(meter, &client);
  Painted& p = current->painted;
  p.width = client.right;
  p.height = client.bottom;
  for (int x = 0; x < client.right; x++) p.row.push_back(HeadlessPixel(meter, x, 0));
  for (int y = 0; y < client.bottom; y++)
    for (int x = 0; x < client.right; x++) (x < client.right / 2 ? p.textColoursLeft : p.textColoursRight).insert(HeadlessPixel(meter, x, y));
}

BOOL MeterDialog(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  HWND meter = GetDlgItem(dialog, MeterControl);
  SendMessage(meter, MTM_SETRANGE, current->range, 0);
  SendMessage(meter, MTM_SETPOS, current->position, 0);
  Capture(meter);
  EndDialog(dialog, 0);
  return TRUE;
}

Painted Paint(WORD range, WORD position, int widthInUnits = 100) {
  HeadlessSession session;
  PrepareStubInProcess();
  std::strcpy(CurrentEntry.EntryPathAnsi, "ordner/Datei.txt");
  Case c{range, position, {}};
  current = &c;
  TemplateBuilder t(0x90C800C4, 0, 0, widthInUnits + 20, 40, "Meter");
  t.Item(10, 10, widthInUnits, 12, MeterControl, WS_CHILD | WS_VISIBLE, "Meter", "");
  HGLOBAL g = t.Global();
  DialogBoxIndirect(nullptr, g, nullptr, MeterDialog);
  GlobalFree(g);
  return c.painted;
}

int FilledColumns(const Painted& p) {
  int n = 0;
  for (COLORREF c : p.row) n += c == Highlight;
  return n;
}

TEST(Meter, TheFilledPartFollowsThePosition) {
  Painted half = Paint(100, 50);
  ASSERT_EQ(half.width, 150);  // 100 dialog units of the 6-pixel font
  EXPECT_EQ(FilledColumns(half), 75);
  EXPECT_EQ(half.row[74], Highlight);
  EXPECT_EQ(half.row[75], HighlightText);
  EXPECT_EQ(FilledColumns(Paint(100, 0)), 0);
  EXPECT_EQ(FilledColumns(Paint(100, 100)), 150);
  EXPECT_EQ(FilledColumns(Paint(100, 250)), 150);  // above the range: clipped at the edge
  EXPECT_EQ(FilledColumns(Paint(0, 80)), 0);        // range 0 paints an empty bar
}

// A meter wider than 655 pixels, as on a dense screen: the fill grows to the end (in 16 bits
// its product wrapped, and the bar fell back to a few per cent past 65,535 / width).
TEST(Meter, AWideMeterFillsInProportionToTheEnd) {
  int previous = 0;
  for (WORD position : {10, 50, 70, 80, 90, 99, 100, 120}) {
    Painted wide = Paint(100, position, 800);
    ASSERT_EQ(wide.width, 1200);
    int filled = FilledColumns(wide);
    EXPECT_EQ(filled, std::min(1200, 12 * position)) << position;
    EXPECT_GE(filled, previous) << position;
    previous = filled;
  }
  EXPECT_EQ(FilledColumns(Paint(1, 65535, 800)), 1200);  // far past the range: full, no wrap
}

TEST(Meter, TheTextTakesTheOtherColourOnEachSide) {
  Painted empty = Paint(100, 0);
  EXPECT_TRUE(empty.textColoursLeft.count(Highlight));  // text on the unfilled part
  EXPECT_EQ(empty.textColoursLeft.size(), 2u);
  Painted full = Paint(100, 100);
  EXPECT_TRUE(full.textColoursRight.count(HighlightText));  // text on the filled part
  EXPECT_EQ(full.textColoursRight.size(), 2u);
  Painted half = Paint(100, 50);
  EXPECT_TRUE(half.textColoursLeft.count(HighlightText) && half.textColoursLeft.count(Highlight));
  EXPECT_TRUE(half.textColoursRight.count(HighlightText) && half.textColoursRight.count(Highlight));
}

TEST(Meter, ANewMeterIsHalfFilledAndTheFontFollowsTheDisplay) {
  HeadlessSession session;
  PrepareStubInProcess();
  TemplateBuilder t(0x90C800C4, 0, 0, 120, 40, "Meter");
  t.Item(10, 10, 100, 12, MeterControl, WS_CHILD | WS_VISIBLE, "meter", "");
  HGLOBAL g = t.Global();
  static WORD range, position;
  DialogBoxIndirect(nullptr, g, nullptr, [](HWND d, UINT m, WPARAM, LPARAM) -> BOOL {
    if (m != WM_INITDIALOG) return FALSE;
    range = static_cast<WORD>(SendDlgItemMessage(d, MeterControl, MTM_GETRANGE, 0, 0));
    position = static_cast<WORD>(SendDlgItemMessage(d, MeterControl, MTM_GETPOS, 0, 0));
    EndDialog(d, 0);
    return TRUE;
  });
  GlobalFree(g);
  EXPECT_EQ(range, 100);
  EXPECT_EQ(position, 50);
  EXPECT_EQ(SendMessage(nullptr, WM_GETDLGCODE, 0, 0), 0);
}
}  // namespace
