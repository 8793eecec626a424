// What the MS-DOS services share on every host: the call log, their answers and the extended
// error, and the host's side of the services that come in a classic and a long-name form.
#pragma once
#include "platform/dos.h"

enum : WORD { DosFileNotFound = 2, DosPathNotFound = 3, DosTooManyFiles = 4, DosAccessDenied = 5, DosBadHandle = 6,
              DosNoMoreFiles = 18 };

void Log(WORD function, DWORD count = 0);
DosResult Ok(WORD ax);
// A failure with `code` in AX; the extended error is the one noted for it, else the code.
DosResult Failed(WORD code);
// What the host's error just mapped to: the answer in AX and the extended error behind it.
void NoteMappedError(WORD answered, WORD extended);
bool LongNamesAnswer();

// The host's services behind both forms.
DosResult MakeDirectory(const char* path);
DosResult ChangeDirectory(const char* path);
// An existing or new file; `mode`'s low bits: 0 read, 1 write, 2 both.
DosResult OpenPath(const char* path, WORD mode, bool create, bool truncate);
// Searches find ordinary files, and folders where the caller asks for them.
DosResult FindEntry(const char* path, bool ordinaryFilesOnly, WORD searchHandle);
// 0x10 a folder, 0x01 a file that may not be opened for writing.
DosResult AttributesOf(const char* path);
// The path's short (1) or long (2) form in the host's text (UTF-8).
DosResult HostPathForm(BYTE subfunction, const char* path, std::string* form);
// The host file system's name and its flags (VolumeCaseSensitive, ...).
const char* HostFileSystem(WORD* flags);
