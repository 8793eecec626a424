#include "platform/windows/system/console.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace sys {
namespace {
void (*onConsoleEnd)();
UINT consoleCodePage;

BOOL WINAPI ConsoleEnds(DWORD) {
  if (onConsoleEnd) onConsoleEnd();
  return FALSE;  // the system's own handler ends the program
}

bool Given(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void RestoreCodePage() { SetConsoleOutputCP(consoleCodePage); }
}  // namespace

bool CallWhenConsoleEnds(void (*handler)()) {
  onConsoleEnd = handler;
  return SetConsoleCtrlHandler(ConsoleEnds, TRUE);
}

void PrepareStandardStreams() {
  bool output = Given(STD_OUTPUT_HANDLE), error = Given(STD_ERROR_HANDLE);
  if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!output) std::freopen("CONOUT$", "w", stdout);
  if (!error) std::freopen("CONOUT$", "w", stderr);
  if (!Given(STD_INPUT_HANDLE)) std::freopen("CONIN$", "r", stdin);
  consoleCodePage = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  std::atexit(RestoreCodePage);
}

bool StandardOutputIsConsole() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}
}  // namespace sys
