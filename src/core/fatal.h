// The one way of failing: a stop box, then a non-local return to the abort point in force.
#pragma once
#include "platform/kernel.h"
#include "platform/user.h"

enum : int { AbortCancelled = 1, AbortFailed = 2 };

extern const char MessageBoxCaption[];
extern const char OutOfMemoryText[];
extern const char HeaderInvalidText[];
extern const char SelfUnreadableText[];  // %s: the file's name

[[noreturn]] void ReportFatal(const char* text);
// A box that reports an error; where nobody sees boxes (a listing, a test, a quiet run with no
// one to answer) its text is also a line on standard error.
void ShowErrorBox(const char* text, UINT style);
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
};
extern ExitStatusRecord ExitStatus;
int ExitCodeOfProgram();
// A run has completed: the outcome of the prompts and dialogs before it no longer counts.
void NoteRunCompleted();
