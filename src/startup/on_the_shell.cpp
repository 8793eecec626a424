#include "startup/on_the_shell.h"

#include <cstdio>

#include "core/fatal.h"
#include "core/stub_state.h"
#include "extract/run_reports.h"
#include "platform/kernel.h"
#include "platform/keyboard.h"
#include "platform/language.h"
#include "ui/launch.h"
#include "ui/main_dialog.h"

namespace {
// Where no screen showed anything (a headless display) the lines for the shell go to standard
// error, with the errors; else to standard output, where it is a terminal.
bool linesOnStandardError;

std::FILE* SummaryStream() {
  if (linesOnStandardError) return stderr;
  return StandardOutputIsTerminal() ? stdout : nullptr;
}

void PrintLine(std::FILE* stream, const std::string& line) {
  if (!stream || line.empty()) return;
  std::fprintf(stream, "%s\n", line.c_str());
  std::fflush(stream);
}

bool SummaryDue() {
  return !ShellSwitches.quiet && !ShellSwitches.list && !ShellSwitches.test && !ShellSwitches.info && SummaryStream() &&
         !RunSummaryLine().empty();
}

// The words after "--" reach no command where a run completed without one to start.
bool ArgumentsUnused() { return ShellSwitches.commandArguments > 0 && ExitStatus.runCompleted && !ProgramHeld(); }

int RunHeldCommand(int exitCode) {
  UINT failure;
  int status = RunHeldProgram(&failure);
  if (status >= 0) return status != 0 ? status : exitCode;
  char text[MessageBufferSize];
  FormatLaunchFailure(text, sizeof text, failure, RunCommand);
  PrintLine(stderr, StandardErrorLine(text));
  return 2;
}
}  // namespace

void NoteDisplay(bool holdsScreen, bool showsWindows) {
  ShellSwitches.errorsOnStandardError = !holdsScreen;
  ShellSwitches.lastErrorForTheShell = holdsScreen && !showsWindows;
  linesOnStandardError = !holdsScreen;
}

void NoteStartWithoutAuto(int exitCode) {
  if (exitCode == 1 && !AutoMode) std::fprintf(stderr, "stowly-sfx: %s\n", InterfaceTextOf(InterfaceText::StartWithoutAuto));
}

// "3 Dateien erfolgreich mit Unzip entpackt: /home/anna/setup"
std::string RunSummaryLine() {
  std::string folder = OemToHost(TargetFolder);
  if (ExitStatus.runAborted)
    return InterfaceFormatted(InterfaceText::RunAborted, static_cast<unsigned long>(RunProgress.filesDone), folder.c_str());
  if (!ExitStatus.runCompleted) return "";
  char text[MessageBufferSize];
  FormatSuccess(text, sizeof text);
  return AnsiToHost(text) + ": " + folder;
}

bool HandsOverScreen() { return ProgramHeld() || !LastErrorLine().empty() || SummaryDue() || ArgumentsUnused(); }

int EndOnTheShell(int exitCode) {
  PrintLine(stderr, LastErrorLine());
  if (SummaryDue()) PrintLine(SummaryStream(), RunSummaryLine());
  if (ArgumentsUnused()) PrintLine(stderr, std::string("stowly-sfx: ") + InterfaceTextOf(InterfaceText::WordsIgnored));
  return ProgramHeld() ? RunHeldCommand(exitCode) : exitCode;
}
