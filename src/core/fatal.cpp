/*
 * Shows errors and keeps the flags from which the program's exit code is worked out. Each report
 * sets its flag in ExitStatus first and then goes through ShowErrorBox; ReportFatal and AbortRun
 * leave by Throw, so code behind them does not run, while ReportRefusal and ReportPromptError
 * return. NoteRunCompleted clears the flags that a finished run outweighs.
 */
#include "core/fatal.h"

#include <cstdio>

#include "core/stub_state.h"
#include "platform/display/transcript.h"
#include "platform/keyboard.h"
#include "platform/language.h"
#include "platform/user.h"

const char MessageBoxCaption[] = "Stowly Self-Extractor";
const char* OutOfMemoryText() { return InterfaceTextOf(InterfaceText::OutOfMemory); }
const char* HeaderInvalidText() { return InterfaceTextOf(InterfaceText::HeaderInvalid); }
const char* SelfUnreadableText() { return InterfaceTextOf(InterfaceText::SelfUnreadable); }

ExitStatusRecord ExitStatus;

namespace {
HLOCAL memoryModeInput, memoryModeOutput;
std::string lastErrorLine;

// A paragraph break of the text (an empty line) ends its sentence: "abgebrochen\n\nGrund: ..."
// becomes "abgebrochen. Grund: ...". A single line break, which only a name brings, stays.
std::string JoinedParagraphs(std::string text) {
  for (size_t at; (at = text.find("\n\n")) != std::string::npos;) {
    // All the line breaks in a row go at once: "a\n\n\nb" has at 1 and end 4 and becomes "a. b".
    // Where nothing follows the breaks, the rest of the text is replaced.
    size_t end = text.find_first_not_of('\n', at);
    bool ended = at > 0 && std::string(".!?:").find(text[at - 1]) != std::string::npos;
    text.replace(at, end == std::string::npos ? std::string::npos : end - at, ended ? " " : ". ");
  }
  return text;
}
}  // namespace

std::string StandardErrorLine(const char* ansi) {
  return "stowly-sfx: " + EscapeControls(JoinedParagraphs(AnsiToHost(ansi)));
}

const std::string& LastErrorLine() { return lastErrorLine; }

void ShowErrorBox(const char* text, UINT style) {
  if (ShellSwitches.errorsOnStandardError) std::fprintf(stderr, "%s\n", StandardErrorLine(text).c_str());
  if (ShellSwitches.lastErrorForTheShell) lastErrorLine = StandardErrorLine(text);
  MessageBox(MainDialog, text, MessageBoxCaption, style);
}

void RecordMemoryModeBlocks(HLOCAL input, HLOCAL output) {
  memoryModeInput = input;
  memoryModeOutput = output;
}

void ClearMemoryModeBlocks() { RecordMemoryModeBlocks(nullptr, nullptr); }

void ReportFatal(const char* text) {
  // Blocks are recorded only while a memory inflate of start-up reads and writes them.
  if (memoryModeInput || memoryModeOutput) {
    // The text is read after this, so it must not lie in either block. Clearing the handles keeps
    // a second fatal error from freeing them again.
    LocalFree(memoryModeInput);
    LocalFree(memoryModeOutput);
    ClearMemoryModeBlocks();
  }
  ExitStatus.fatalReported = true;
  ShowErrorBox(text, MB_ICONSTOP | MB_OK);
  Throw(AbortFailed);
}

void ReportHeaderInvalid() { ReportFatal(HeaderInvalidText()); }

void ReportRefusal(const char* text, UINT style) {
  ExitStatus.refusalReported = true;
  ShowErrorBox(text, style);
}

void ReportPromptError(const char* text, UINT style) {
  ExitStatus.promptError = true;
  ShowErrorBox(text, style);
}

void AbortRun(int code) {
  ExitStatus.cancelled = true;
  Throw(code);
}

int ExitCodeOfProgram() {
  // Errors outrank a completed run: after a refusal and then NoteRunCompleted the code is still 2,
  // after a prompt error alone it is 0.
  if (ExitStatus.fatalReported || ExitStatus.refusalReported || ExitStatus.promptError) return 2;
  if (ExitStatus.cancelled || !ExitStatus.runCompleted) return 1;
  return 0;
}

void NoteRunCompleted() {
  ExitStatus.runCompleted = true;
  ExitStatus.cancelled = false;
  ExitStatus.promptError = false;
  ExitStatus.runAborted = false;
}
