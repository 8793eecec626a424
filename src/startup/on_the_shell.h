// What the self-extractor says on the shell around the display: the hint after a start that
// nobody could answer, and what stays once the display is gone.
#pragma once
#include <string>

// The display has started: whether it holds a screen (the terminal's, or windows) and whether
// it shows windows. Where it holds none, every error box is also a line on standard error.
void NoteDisplay(bool holdsScreen, bool showsWindows);
// After a run of the program with no one to answer the dialog: one line on standard error
// when nothing was unpacked because /AUTO was missing.
void NoteStartWithoutAuto(int exitCode);
// The line that stays after a run: how many files went where, or that the run was aborted and
// how many files it had written; "" where no run took place.
std::string RunSummaryLine();
// Whether the program ends on the shell, with the display gone: a line to write there, or a
// program held to start.
bool HandsOverScreen();
// With the display gone: the last error where the screen that showed it went, the summary
// line, the words after "--" that no command takes, then the held program, whose exit status
// becomes the program's unless it is 0 (an error reported before it keeps 2).
int EndOnTheShell(int exitCode);
