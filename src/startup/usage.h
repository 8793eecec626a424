// What the self-extractor takes from the shell and says on it: the switches for scripts, read
// before anything starts, the hint after a start that nobody could answer, and what stays on
// the screen once the display is gone.
#pragma once
#include <string>

// Reads the switches for scripts (startup/switches.h) and sets up the display's environment
// for them. False when the program ends at once with *exitCode: the usage or the version
// printed, or a wrong switch named on standard error. Otherwise *commandLine is what the
// command line's own parser reads.
bool ReadShellSwitches(int argc, char** argv, std::string* commandLine, int* exitCode);
// The display has started: whether someone answers it, and whether it shows windows.
void NoteDisplay(bool userPresent, bool showsWindows);
// After a run of the program with no one to answer the dialog: one line on standard error
// when nothing was unpacked because /AUTO was missing.
void NoteStartWithoutAuto(int exitCode);
// Whether the program ends by handing the screen over: a summary line to leave on it, or a
// program held to start.
bool HandsOverScreen();
// With the display gone: the summary line, then the held program, whose exit status becomes
// the program's unless it is 0 (an error reported before it keeps 2).
int EndOnTheShell(int exitCode);
