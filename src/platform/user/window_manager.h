// The window manager's records, shared by the USER modules.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/display/driver.h"
#include "platform/user.h"

enum class WindowKind { Custom, Static, Edit, Button, Dialog, MessageBox };

struct ClassRecord {
  std::string name;
  WNDPROC proc;
  UINT style;
  int windowExtra;
  WindowKind kind;
};

struct WindowRecord {
  const ClassRecord* windowClass = nullptr;
  WindowKind kind = WindowKind::Custom;
  HWND parent = nullptr;
  HWND owner = nullptr;
  std::vector<HWND> children;
  WORD id = 0;
  DWORD style = 0;
  std::string text;  // ANSI
  RECT rect{};       // in the parent's client area; on the screen for top-level windows
  RECT designRect{};  // the rect it was made with, from which character cells lay it out anew
  bool visible = false;
  bool enabled = true;
  bool needsPaint = false;
  std::vector<BYTE> extra;
  HWND focus = nullptr;       // top-level: the child with the focus
  HWND lastPopup = nullptr;   // top-level: the owned pop-up shown last
  Surface* surface = nullptr; // top-level
  FontMetrics font{6, 13};    // the dialog font, for the children too

  // Dialogs and message boxes.
  DLGPROC dialogProc = nullptr;
  WORD defaultId = IDOK;
  bool ended = false;
  int result = 0;
  bool shown = false;
  UINT boxStyle = 0;

  // Edit controls.
  UINT limit = 30000;
  int selectionStart = 0, selectionEnd = 0, scroll = 0;
  bool wordSelected = false;  // by the last press, a double click, at the time below
  DWORD wordSelectedAt = 0;
  bool holdSelection = false;  // a double or triple click's selection, kept while the button is held

  // Buttons.
  UINT check = 0;
  bool pressed = false;  // the first mouse button went down on it and is still held
};

HWND TopLevelOf(HWND window);
bool IsDialogWindow(HWND window);
// The visible child under a point of a dialog's client area (the dialog where none is, or
// where the child is disabled).
HWND ChildAtPoint(HWND dialog, int x, int y);
// The modal window the user is working in: the message box or dialog shown last.
HWND ActiveModalWindow();
// The modal windows from the first shown to the active one.
const std::vector<HWND>& ModalWindows();
void PushModal(HWND window);
void PopModal(HWND window);
// Runs a modal loop over `window` until it is ended.
void RunModalLoop(HWND window);
bool HandleDialogKeys(HWND dialog, const MSG& message);
LRESULT DefDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void ClickButton(HWND button);
int RunDialog(HWND dialog, HWND owner);
HWND CreateChild(HWND parent, const std::string& className, const std::string& text, DWORD style, const RECT& rect,
                 WORD id);
HWND CreateTopLevel(WindowKind kind, const std::string& text, DWORD style, const RECT& rect, HWND owner);
void InvalidateTree(HWND window);
// A dialog laid out for the texts it was given and the screen it has (see cell_layout.cpp).
void LayOutForScreen(HWND dialog);

// A class name as classes are compared: in upper case.
std::string UpperCase(const std::string& text);
// Dialog units to pixels, rounding half away from zero.
int MulDivRounded(int value, int numerator, int denominator);

// A control's text as shown: "&x" is x, "&&" is "&" (unless noPrefix).
std::string ShownText(const std::string& text, bool noPrefix);
// The lines of a text as a static control wraps it to `width`: at blanks, and within a word
// wider than the line; widthOf measures a shown text.
std::vector<std::string> WrapText(const std::string& text, int width, bool noPrefix,
                                  const std::function<int(const std::string&)>& widthOf);

// Where a check box's label begins within it, for a font of that line height: behind its
// square, or behind "[X] " in character cells.
int CheckBoxLabelIndent(int lineHeight);
// The lines of a check box's label, wrapped as a static's text to the room behind its square.
std::vector<std::string> CheckBoxLines(const std::string& text, int controlWidth, int lineHeight,
                                       const std::function<int(const std::string&)>& widthOf);

// The built-in control classes.
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Time and queue internals.
DWORD CurrentTime();
bool ClockIsVirtual();
long MillisecondsToNextTimer();
void RemoveTimersOf(HWND window);
void RemoveMessagesOf(HWND window);
void SetShiftState(bool down);
// A press of the first button on `target` as the displays deliver it: WM_LBUTTONDBLCLK where it
// is the second press, within the double-click time and near the first, on a window whose
// class takes double clicks (CS_DBLCLKS); else WM_LBUTTONDOWN.
UINT ButtonDownMessage(HWND target, LPARAM point);
constexpr DWORD DoubleClickTime = 500;
// The transcript's line of a message box: its caption, icon, buttons and text (ANSI), the answer.
std::string BoxNote(const std::string& caption, UINT style, const std::string& text, int answer);
// A text with "&x" in it: the mnemonic letter in upper case, or 0.
char MnemonicOf(const std::string& text);
