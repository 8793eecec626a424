#include "ui/main_dialog.h"

#include <algorithm>
#include <cstring>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/parameters.h"
#include "core/stub_state.h"
#include "extract/entry_plan.h"
#include "extract/paths.h"
#include "extract/run_reports.h"
#include "extract/walker.h"
#include "fileio/files.h"
#include "platform/keyboard.h"
#include "ui/destination.h"
#include "ui/launch.h"
#include "ui/meter.h"
#include "ui/password_dialog.h"

namespace {
constexpr size_t LongCommand = 10;
constexpr size_t PromptSize = 300, StatusSize = 290, HelpSize = 500, LabelSize = 100;

UINT meterTimer;

// Cuts the text to size - 1 bytes and always terminates it. size must be at least 1, since 0 would
// wrap the subtraction.
void CopyBounded(char* to, const char* from, size_t size) {
  size_t n = std::min(std::strlen(from), size - 1);
  std::memmove(to, from, n);
  to[n] = 0;
}

void SetStatus(HWND dialog, const char* text) { SetDlgItemText(dialog, StatusLine, text); }

void ShowMeterInsteadOfStatus(HWND dialog) {
  ShowWindow(GetDlgItem(dialog, StatusLine), SW_HIDE);
  RunProgress.meterVisible = true;
  HWND meter = GetDlgItem(dialog, MeterControl);
  ShowWindow(meter, SW_SHOW);
  InvalidateRect(meter, nullptr, FALSE);
}

void LabelRunAfter(HWND dialog) {
  if (!RunCommand[0]) {
    ShowWindow(GetDlgItem(dialog, RunAfterCheckBox), SW_HIDE);
    return;
  }
  // Translates in place, so it may run only once per command: a second pass would convert bytes
  // that are already ANSI.
  OemToAnsi(RunCommand, RunCommand);
  CheckDlgButton(dialog, RunAfterCheckBox, 1);
  char label[LabelSize];
  CopyBounded(label, CatalogueText(TextId::RunAfter), sizeof label);
  // A command of 11 or more characters gets its own control; one of up to 10 joins the label.
  // After a 20-character label, strncat may add 79 bytes, which leaves room for the terminator.
  if (std::strlen(RunCommand) > LongCommand) SetDlgItemText(dialog, LongCommandControl, RunCommand);
  else std::strncat(label, RunCommand, sizeof label - std::strlen(label) - 1);
  SetDlgItemText(dialog, RunAfterCheckBox, label);
}

void Initialise(HWND dialog) {
  CentreDialog(dialog);
  CheckDlgButton(dialog, OverwriteCheckBox, OverwriteWithoutPrompt);
  if (HWND meter = GetDlgItem(dialog, MeterControl)) ShowWindow(meter, SW_HIDE);
  RunProgress.running = false;
  char copy[PromptSize];
  CopyBounded(copy, ExePath, sizeof copy);
  // ToLongPath is given the OEM form, hence the conversion before it and the one back to ANSI
  // after the bounded copy.
  AnsiToOem(copy, copy);
  ToLongPath(copy, copy);
  CopyBounded(ExePath, copy, ExePathSize);
  OemToAnsi(ExePath, ExePath);

  const char* name = FileNamePart(ExePath);
  char text[PromptSize];
  wsprintfBounded(text, sizeof text, CatalogueText(TextId::Prompt), name);
  SetDlgItemText(dialog, PromptControl, text);
  wsprintfBounded(text, sizeof text, "%s [%s]", MessageBoxCaption, name);
  if (FlagSet(CaptionInHeader)) CopyBounded(text, DialogCaption[0] ? DialogCaption : CatalogueText(TextId::Setup), sizeof text);
  SetWindowText(dialog, text);

  // The limit does not count the terminator, so typed text fits TargetFolder when Unzip reads it.
  SendDlgItemMessage(dialog, FolderEdit, EM_LIMITTEXT, TargetFolderSize - 1, 0);
  ChooseFolder();
  SetDlgItemText(dialog, FolderEdit, TargetFolder);
  MainDialog = dialog;
  LabelRunAfter(dialog);
  // Posted, not sent, so that WM_INITDIALOG is finished before the run begins.
  if (AutoMode) PostMessage(dialog, WM_COMMAND, IDOK, 0);
}

// Delays the meter so that short runs never show it: MeterTimerFired decides after 500 ms. Without
// a timer the meter appears at once. The range of 100 matches the percentage that
// MoveMeterToProgress sends.
void StartMeterTimer(HWND dialog) {
  RunProgress.meterVisible = false;
  HWND meter = GetDlgItem(dialog, MeterControl);
  if (!meter) return;
  SendMessage(meter, MTM_SETPOS, 0, 0);
  SendMessage(meter, MTM_SETRANGE, 100, 0);
  meterTimer = SetTimer(dialog, MeterTimer, 500, nullptr);
  if (!meterTimer) ShowMeterInsteadOfStatus(dialog);
}

// Must come before the outcome is written, because its last step empties the status line. The
// timer can still be pending here, as when a run ends within 500 ms.
void EndRunDisplay(HWND dialog) {
  HWND meter = GetDlgItem(dialog, MeterControl);
  SendMessage(meter, MTM_SETPOS, 100, 0);
  InvalidateRect(dialog, nullptr, FALSE);
  if (meter && RunProgress.meterVisible) {
    ShowWindow(meter, SW_HIDE);
    ShowWindow(GetDlgItem(dialog, StatusLine), SW_SHOW);
    RunProgress.meterVisible = false;
  }
  InvalidateRect(dialog, nullptr, FALSE);
  if (meterTimer) KillTimer(dialog, MeterTimer);
  meterTimer = 0;
  SetStatus(dialog, "");
}

void ReportSuccess(HWND dialog) {
  char text[StatusSize];
  FormatSuccess(text, sizeof text);
  SetStatus(dialog, text);
  if (!AutoMode) MessageBox(MainDialog, text, MessageBoxCaption, MB_OK);
  if (IsDlgButtonChecked(dialog, RunAfterCheckBox) && RunAfterUnpacking()) EndDialog(dialog, 1);
  if (AutoMode) PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
}

void Unzip(HWND dialog) {
  SendMessage(dialog, DM_SETDEFID, IDCANCEL, 0);
  SendDlgItemMessage(dialog, IDOK, BM_SETSTYLE, BS_PUSHBUTTON, 1);
  SendDlgItemMessage(dialog, IDCANCEL, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
  HWND unzipButton = GetDlgItem(dialog, IDOK);
  EnableWindow(unzipButton, FALSE);
  OverwriteWithoutPrompt = static_cast<WORD>(IsDlgButtonChecked(dialog, OverwriteCheckBox));
  GetDlgItemText(dialog, FolderEdit, TargetFolder, TargetFolderSize);
  AnsiToOem(TargetFolder, TargetFolder);
  if (!TargetFolder[0]) ShowNoFolder();
  if (!TargetFolder[0] || !ExpandHomeFolder()) {
    EnableWindow(unzipButton, TRUE);
    return;
  }
  SetStatus(dialog, "");
  StartMeterTimer(dialog);
  RunProgress.bytesDone = RunProgress.bytesReported = 0;
  if (!AskPassword(dialog)) {
    ExitStatus.cancelled = true;
    EnableWindow(unzipButton, TRUE);
    return;
  }
  RunProgress.filesDone = 0;
  int result = RunExtraction();
  EndRunDisplay(dialog);
  if (result != 0) {
    ExitStatus.runAborted = true;
    SetStatus(dialog, CatalogueText(TextId::Cancelled));
    EndDialog(dialog, 1);
  } else {
    // The latest outcome counts: a completed run after a cancelled password dialog is success.
    NoteRunCompleted();
    ReportSuccess(dialog);
  }
  EnableWindow(unzipButton, TRUE);
}

// With a popup open over the dialog, the timer is left alive and tries again 500 ms later.
// Otherwise it fires once, and the meter appears only if less than a third is done: of 900,000
// bytes, 299,999 still show it and 300,000 do not.
void MeterTimerFired(HWND dialog) {
  if (GetLastActivePopup(dialog) != dialog) return;
  if (meterTimer) KillTimer(dialog, MeterTimer);
  meterTimer = 0;
  if (GetDlgItem(dialog, MeterControl) && RunProgress.running && RunProgress.bytesDone < TotalSizeOfArchive() / 3)
    ShowMeterInsteadOfStatus(dialog);
}

void Command(HWND dialog, WPARAM id) {
  switch (id) {
    case IDOK: Unzip(dialog); break;
    case IDCANCEL: EndDialog(dialog, 1); break;
    case HelpButton: ShowHelp(); break;
    case InfoButton: MessageBox(dialog, CatalogueText(TextId::Info), MessageBoxCaption, MB_OK); break;
    case ArchiverButton:
      if (StartArchiver()) EndDialog(dialog, 1);
      break;
  }
}
}  // namespace

void CentreDialog(HWND dialog) {
  RECT r;
  GetWindowRect(dialog, &r);
  int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
  // SWP_NOSIZE makes the two zero sizes ignored. A 400-pixel dialog on a 1024-pixel screen gets x
  // = 312.
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void FormatSuccess(char* buffer, size_t size) {
  wsprintfBounded(buffer, size, CatalogueText(TextId::Success), static_cast<unsigned long>(RunProgress.filesDone));
}

void FormatEntryStatus(char* buffer, size_t size) {
  wsprintfBounded(buffer, size, CatalogueText(TextId::EntryStatus), FileNamePart(CurrentEntry.EntryPathAnsi));
}

void ShowEntryStatus() {
  char text[StatusSize];
  FormatEntryStatus(text, sizeof text);
  // The visible meter draws this same text itself when it paints.
  if (RunProgress.meterVisible) return;
  SetStatus(MainDialog, text);
  InvalidateRect(GetDlgItem(MainDialog, StatusLine), nullptr, FALSE);
}

void ShowHelp() {
  char text[HelpSize];
  wsprintfBounded(text, sizeof text, CatalogueText(TextId::Help), FileNamePart(ExePath));
  MessageBox(MainDialog, text, MessageBoxCaption, MB_OK);
}

BOOL MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: Initialise(dialog); return TRUE;
    case WM_COMMAND: Command(dialog, wParam); return TRUE;
    case WM_TIMER:
      if (wParam == MeterTimer) MeterTimerFired(dialog);
      return TRUE;
    default: return FALSE;
  }
}
