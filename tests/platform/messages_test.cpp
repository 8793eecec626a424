// Message boxes, the queue, timers and pop-ups.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/display/headless.h"
#include "platform/user.h"
#include "support/headless_session.h"

namespace {
// An empty script answers with the default button: yes for a plain yes/no box, no with
// MB_DEFBUTTON2. Escape chooses cancel where there is one and ok in a box with ok alone. A yes/no
// box ignores it, so that script needs a second line to close the box.
TEST(MessageBoxes, ButtonSetsDefaultsAndEscape) {
  struct Case {
    UINT style;
    const char* script;
    int answer;
    // The transcript's form is caption, icon, button set and text, then the answer after the
    // arrow.
    const char* line;
  } cases[] = {
      {MB_OK | MB_ICONSTOP, "", IDOK, "box Cap | stop | ok | Text -> ok"},
      {MB_OK, "key Escape\n", IDOK, "box Cap | none | ok | Text -> ok"},
      {MB_OKCANCEL, "key Escape\n", IDCANCEL, "box Cap | none | okcancel | Text -> cancel"},
      {MB_YESNO | MB_ICONQUESTION, "", IDYES, "box Cap | question | yesno | Text -> yes"},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, "", IDNO, "box Cap | question | yesno | Text -> no"},
      {MB_YESNO | MB_DEFBUTTON2, "key Enter\n", IDNO, "box Cap | none | yesno | Text -> no"},
      {MB_YESNO, "key Escape\nbox yes\n", IDYES, "box Cap | none | yesno | Text -> yes"},  // Escape does nothing
      {MB_YESNOCANCEL, "box cancel Te*\n", IDCANCEL, "box Cap | none | yesnocancel | Text -> cancel"},
      {MB_YESNOCANCEL, "key Alt+N\n", IDNO, "box Cap | none | yesnocancel | Text -> no"},
  };
  for (const Case& c : cases) {
    // Each case gets its own session, because the comparison below expects exactly one box line in
    // the transcript.
    HeadlessSession session(c.script);
    EXPECT_EQ(MessageBox(nullptr, "Text", "Cap", c.style), c.answer) << c.line;
    EXPECT_EQ(session.Lines("box"), std::vector<std::string>{c.line});
  }
}

TEST(MessageBoxes, LineBreaksAndUmlautsInTheTranscript) {
  HeadlessSession session;
  // The bytes FC and DF are ü and ß in the Windows character set, and the transcript holds them as
  // UTF-8. The literal is split before the e, which would otherwise be read as part of the hex
  // escape. The line break is written as a backslash and n, keeping the entry on one line.
  MessageBox(nullptr, "Gr\xFC\xDF" "e\nzwei", "Stowly Self-Extractor", MB_OK);
  EXPECT_EQ(session.Lines("box")[0], "box Stowly Self-Extractor | none | ok | Grüße\\nzwei -> ok");
}

// The width of a box with a short text, measured while it is up (the owner's timer fires in
// the box's own loop, where the box is the owner's last pop-up).
int BoxWidth(const char* caption) {
  // The wait must outlast the 100 ms timer set below, so that the timer fires before the script
  // closes the box.
  HeadlessSession session("wait 1000\nbox ok\n");
  static const char* shownCaption;
  static int width;
  shownCaption = caption;
  width = 0;
  TemplateBuilder t(0x90C800C4, 0, 0, 100, 40, "Owner");
  HGLOBAL g = t.Global();
  DialogBoxIndirect(nullptr, g, nullptr, [](HWND d, UINT m, WPARAM wParam, LPARAM) -> BOOL {
    if (m == WM_INITDIALOG) {
      SetTimer(d, 1, 100, nullptr);
      // Posted, not handled at once, so that the box opens from the dialog's own loop after
      // WM_INITDIALOG has returned.
      PostMessage(d, WM_COMMAND, 100, 0);
    } else if (m == WM_COMMAND && wParam == 100) {
      MessageBox(d, "Kurz.", shownCaption, MB_OK | MB_ICONSTOP);
      EndDialog(d, 0);
    } else if (m == WM_TIMER && GetLastActivePopup(d) != d && !width) {
      // Reached while the box is up. The first measurement stays, since later firings find width
      // no longer zero.
      RECT r;
      GetWindowRect(GetLastActivePopup(d), &r);
      width = r.right - r.left;
    }
    return TRUE;
  });
  GlobalFree(g);
  return width;
}

// A window manager cuts a caption short where the box is narrower than its title bar needs:
// a box is as wide as its caption asks, however short its text.
TEST(MessageBoxes, ABoxIsAtLeastAsWideAsItsCaption) {
  int shortCaption = BoxWidth("Cap");
  std::string caption = "Stowly Self-Extractor mit einer recht langen Titelzeile";
  int longCaption = BoxWidth(caption.c_str());
  // Zero would mean that the timer never found the box and nothing was measured.
  ASSERT_GT(shortCaption, 0);
  // The caption has 55 characters: 55 * 6 is 330 pixels, a fifth more makes 396, and 8 * 13 = 104
  // on top gives a lower bound of 500.
  EXPECT_GE(longCaption, static_cast<int>(caption.size()) * 6 * 6 / 5 + 8 * 13);  // the headless font is 6 x 13
  EXPECT_LT(shortCaption, longCaption);
}

TEST(Queue, PeekMessageNeverBlocksAndPostedMessagesKeepTheirOrder) {
  HeadlessSession session;
  MSG m;
  // An empty queue gives FALSE at once. PM_REMOVE takes each message out, so the loop below meets
  // the next one every time and the queue is empty again at the end.
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  for (UINT i = 0; i < 5; i++) PostMessage(nullptr, WM_USER + i, i, 0);
  for (UINT i = 0; i < 5; i++) {
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + i);
  }
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

// A dialog whose timer fires while a message box is up: it sees the box as its last pop-up.
struct TimerRecord {
  // One entry for each firing, in order.
  std::vector<bool> dialogWasItsOwnPopup;
  UINT timer = 0;
  int boxes = 0;
};
// Points at the running test's local record, so it must be set before the dialog starts.
TimerRecord* timerRecord;

// Entered a second time from within itself: the first firing opens the box, whose loop delivers
// the next firing while that MessageBox call has not yet returned.
BOOL TimerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  TimerRecord& r = *timerRecord;
  if (message == WM_INITDIALOG) {
    r.timer = SetTimer(dialog, 69, 500, nullptr);
    return TRUE;
  }
  if (message == WM_TIMER && wParam == 69) {
    r.dialogWasItsOwnPopup.push_back(GetLastActivePopup(dialog) == dialog);
    // The count goes up before the box opens. Otherwise the nested firing would still find 0 and
    // open another box instead of ending the dialog.
    if (r.boxes++ == 0) MessageBox(dialog, "busy", "Cap", MB_OK);
    else {
      KillTimer(dialog, 69);
      EndDialog(dialog, 1);
    }
    return TRUE;
  }
  return FALSE;
}

TEST(Queue, TimersFireInTheModalLoopAndPopupsHideTheDialog) {
  // With a 500 ms timer, firings are due at about 500 and 1000 ms, both inside the wait and so
  // before the box is answered.
  HeadlessSession session("wait 2000\nbox ok\n");
  TimerRecord record;
  timerRecord = &record;
  TemplateBuilder t(0x90C800C4, 0, 0, 100, 40, "Timed");
  HGLOBAL g = t.Global();
  EXPECT_EQ(DialogBoxIndirect(nullptr, g, nullptr, TimerProc), 1);
  GlobalFree(g);
  EXPECT_EQ(record.timer, 69u);
  // The second firing came during the box's own loop (the script waited there), then after it.
  ASSERT_GE(record.dialogWasItsOwnPopup.size(), 2u);
  EXPECT_TRUE(record.dialogWasItsOwnPopup[0]);
  EXPECT_FALSE(record.dialogWasItsOwnPopup[1]);
}

TEST(Queue, KillTimerStopsItAndUnknownTimersAreRefused) {
  HeadlessSession session;
  EXPECT_FALSE(KillTimer(nullptr, 5));
  // A timer without a window is refused with 0, whatever id is asked for.
  EXPECT_EQ(SetTimer(nullptr, 5, 10, nullptr), 0u);
}
}  // namespace

namespace {
// Gives a script an active window with one button, whose id is 7. Any command ends the dialog with
// that command's id as its result.
void RunEmptyDialog() {
  TemplateBuilder t(0x90C800C4, 0, 0, 100, 40, "Leer");
  t.Item(4, 4, 40, 12, 7, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0x80, "OK");
  HGLOBAL g = t.Global();
  DialogBoxIndirect(nullptr, g, nullptr, [](HWND d, UINT m, WPARAM w, LPARAM) -> BOOL {
    if (m == WM_COMMAND) EndDialog(d, static_cast<int>(w));
    return m == WM_INITDIALOG;
  });
  GlobalFree(g);
}

TEST(ScriptErrors, LinesThatDoNotFitEndTheProgramWithCodeThree) {
  struct Case {
    const char* script;
    const char* why;
  } cases[] = {
      {"box ok\n", "script error line 1: no message box is shown"},
      {"# comment\n\nclick 99\n", "script error line 3: no control 99 in the active window"},
      {"jump 3\n", "script error line 1: unknown verb jump"},
      {"key F13\n", "script error line 1: unknown key F13"},
  };
  for (const Case& c : cases) {
    ScratchFolder dir;
    std::string transcript = dir.Path("t");
    EXPECT_EXIT(
        {
          WriteFile(dir.Path("s"), Bytes(c.script, c.script + strlen(c.script)));
          SetDisplayForTests(MakeHeadlessDisplay(dir.Path("s"), transcript));
          RunEmptyDialog();
        },
        ::testing::ExitedWithCode(3), "");
    Bytes text = ReadFile(transcript);
    // The dialog is recorded before the first script line is carried out, so its entry precedes
    // the error, and the exit code closes the transcript.
    EXPECT_EQ(std::string(text.begin(), text.end()), "dialog Leer\n" + std::string(c.why) + "\nexit 3\n");
  }
}

TEST(ScriptErrors, AGlobThatDoesNotMatchTheBox) {
  ScratchFolder dir;
  EXPECT_EXIT(
      {
        WriteFile(dir.Path("s"), ToBytesOf("box ok Andere*\n"));
        SetDisplayForTests(MakeHeadlessDisplay(dir.Path("s"), dir.Path("t")));
        MessageBox(nullptr, "Text", "Cap", MB_OK);
      },
      ::testing::ExitedWithCode(3), "");
  // The error quotes the text the box really has. No box entry appears, as the program ends before
  // the box gets an answer.
  EXPECT_EQ(ReadFile(dir.Path("t")), ToBytesOf("script error line 1: the box says: Text\nexit 3\n"));
}
}  // namespace
