// The one way of failing: a stop box, then a non-local return to the abort point in force.
#pragma once
#include <string>

#include "platform/kernel.h"
#include "platform/user.h"

enum : int { AbortCancelled = 1, AbortFailed = 2 };

extern const char MessageBoxCaption[];
// The texts outside the catalogue, in the interface's language (ANSI): they can be shown
// before the catalogue exists.
const char* OutOfMemoryText();
const char* HeaderInvalidText();
const char* SelfUnreadableText();  // %s: the file's name

[[noreturn]] void ReportFatal(const char* text);
// A box that reports an error; where nobody sees boxes (no display with a person: a listing, a
// test, a headless run) its text is also a line on standard error. The last one is kept for
// the shell where the screen that showed it goes (the terminal's).
void ShowErrorBox(const char* text, UINT style);
// An ANSI text as one line for standard error: "stowly-sfx: TEXT", its paragraph breaks one
// blank, every other control character escaped.
std::string StandardErrorLine(const char* ansi);
// The standard error line of the last error box, where it is kept; "" where none was shown.
const std::string& LastErrorLine();
[[noreturn]] void ReportHeaderInvalid();
// An error the run survives: the same box, then the run goes on; the program ends with 2.
void ReportRefusal(const char* text, UINT style = MB_ICONSTOP | MB_OK);
// An error at a prompt outside a run (no folder to be had, a command that cannot start): the
// same box; the program ends with 2 unless a run completes after it.
void ReportPromptError(const char* text, UINT style);
// The user gave up at a prompt or the abort question: no box, the run ends with the code.
[[noreturn]] void AbortRun(int code);

// The blocks a MemoryMode inflate of start-up reads and writes, released should it fail.
void RecordMemoryModeBlocks(HLOCAL input, HLOCAL output);
void ClearMemoryModeBlocks();

// How the program ends (0 a run completed, 1 none did or the user cancelled, 2 an error was reported).
struct ExitStatusRecord {
  bool fatalReported;
  bool refusalReported;
  bool promptError;  // the latest outcome until a run completes
  bool cancelled;
  bool runCompleted;
  bool runAborted;  // the latest run ended before the end of the archive
};
extern ExitStatusRecord ExitStatus;
int ExitCodeOfProgram();
// A run has completed: the outcome of the prompts and dialogs before it no longer counts.
void NoteRunCompleted();
