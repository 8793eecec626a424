// KERNEL: the Windows 3.x kernel services the system calls, with their Win16 names and widths.
#pragma once
#include <cstdint>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint16_t UINT;
typedef uint32_t DWORD;
typedef int BOOL;
typedef uint16_t WPARAM;
typedef int32_t LPARAM;
typedef int32_t LRESULT;
typedef void* HLOCAL;
typedef void* HGLOBAL;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Memory. Fixed blocks only: the handle is the address.
enum : UINT { LMEM_FIXED = 0x0000, LMEM_ZEROINIT = 0x0040, LPTR = LMEM_FIXED | LMEM_ZEROINIT };
enum : UINT { GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040, GPTR = GMEM_FIXED | GMEM_ZEROINIT };

HLOCAL LocalAlloc(UINT flags, UINT bytes);
HLOCAL LocalFree(HLOCAL block);
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalHandle(const void* address);
HGLOBAL GlobalFree(HGLOBAL block);
DWORD GlobalSize(HGLOBAL block);

// Test switch: the nth allocation from now (1 = the next) fails; 0 turns the switch off.
void FailAllocationAfter(unsigned n);

// Non-local return: Catch runs the body and answers 0, or the code of a Throw out of it.
struct ThrowSignal {
  int code;
};
template <class Body>
int Catch(Body&& body) {
  try {
    body();
    return 0;
  } catch (const ThrowSignal& signal) {
    return signal.code;
  }
}
[[noreturn]] void Throw(int code);

// System and task.
typedef void* HINSTANCE;
typedef void (*FARPROC)();
enum : DWORD { WF_WINNT = 0x4000 };
enum : UINT { SEM_FAILCRITICALERRORS = 0x0001, SEM_NOOPENFILEERRORBOX = 0x8000 };

DWORD GetVersion();
DWORD GetWinFlags();
UINT SetErrorMode(UINT mode);
int GetModuleFileName(HINSTANCE instance, char* buffer, int size);
// The task's argv[0]: where /proc cannot name the program's file, it is found through this name.
void SetProgramInvocationName(const char* name);
// The task's start, before anything else: closed standard streams are held by /dev/null, and
// the program's name is kept. On Windows a windowed program's output goes to the handles it was
// given, else to the console of the program that started it.
void InitTask(const char* programName);
// The program's arguments in the host's text (UTF-8): on Windows taken anew from the system's
// command line, which the C runtime's argv gives in the ANSI code page only; elsewhere argv.
char** HostArguments(int* argc, char** argv);
// Standard output is a terminal (a console on Windows), not a file or pipe.
bool StandardOutputIsTerminal();
// The variable of the DOS environment that names the user's own folder, "~": "HOME=", on
// Windows "USERPROFILE=".
const char* HomeVariable();
// Non-zero when the file at the (OEM) path is the running program or mapped into it. The
// program's file and the mapped ones are looked up at the first call and kept until
// ForgetMappedFiles (an extraction run calls it at its start).
HINSTANCE GetModuleHandle(const char* path);
void ForgetMappedFiles();
// Linux: `count` bytes from the system's random source; false when it gives none.
bool GetRandomBytes(void* bytes, DWORD count);
const char* GetDOSEnvironment();
UINT GetWindowsDirectory(char* buffer, UINT size);
int GetProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, int size);
// Starts a program without a shell; 32 or more on success, else the Windows error number.
// The command line is split into words as a POSIX shell splits it (platform/text.h); a bare
// program name is a file this run put into the current folder (the destination, entered by
// the run-after step), else one of PATH's absolute folders.
UINT WinExec(const char* commandLine, UINT show);
// Linux: a program that is to own the terminal. Checked now with WinExec's results, started by
// RunHeldProgram once the display is gone, and waited for.
UINT WinExecHeld(const char* commandLine);
// Linux: a word the held program gets behind its command line's own, as it is (UTF-8, one
// argument, not split again).
void AppendHeldProgramArgument(const char* word);
bool ProgramHeld();
// The held program's exit status (128 + N where signal N ended it); -1 when it cannot start
// after all, with `failure` the Windows error number.
int RunHeldProgram(UINT* failure);
HINSTANCE LoadLibrary(const char* name);
FARPROC GetProcAddress(HINSTANCE module, const char* name);

// The built-in module registry behind LoadLibrary (empty unless a test registers one).
struct BuiltInExport {
  const char* name;
  FARPROC address;
};
void RegisterBuiltInModule(const char* name, const BuiltInExport* exports, int count);
void ClearBuiltInModules();

enum class SystemProfile { Windows95, Windows31, WindowsNT };
SystemProfile CurrentSystemProfile();
// Tests switch profiles within one process; the program takes STOWLY_SYSTEM.
void SetSystemProfileForTests(SystemProfile profile);
