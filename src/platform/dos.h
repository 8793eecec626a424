// MS-DOS: the int 21h services the file services use, one function each, on POSIX calls.
// Each answers the carry flag and AX as the service would (AX is the error code when carry is
// set); paths are OEM text with "\" or "/" between their parts. The system profile decides
// whether the long-name services (71xxh) answer or report 7100h.
#pragma once
#include <string>
#include <vector>

#include "platform/kernel.h"

struct DosResult {
  bool carry;
  WORD ax;
};

// The MS-DOS function number of each service, as the call log records it.
enum : WORD {
  DosFnSelectDisk = 0x0E, DosFnSetDta = 0x1A, DosFnGetDta = 0x2F, DosFnMakeDir = 0x39, DosFnChangeDir = 0x3B,
  DosFnCreate = 0x3C, DosFnOpen = 0x3D, DosFnClose = 0x3E, DosFnRead = 0x3F, DosFnWrite = 0x40, DosFnDelete = 0x41,
  DosFnSeek = 0x42, DosFnGetAttributes = 0x4300, DosFnFindFirst = 0x4E, DosFnRename = 0x56, DosFnCreateTemp = 0x5A, DosFnSetFileDateTime = 0x5701,
  DosFnLongMakeDir = 0x7139, DosFnLongChangeDir = 0x713B, DosFnLongGetAttributes = 0x7143, DosFnLongFindFirst = 0x714E, DosFnLongGetPathName = 0x7160,
  DosFnLongExtendedOpen = 0x716C, DosFnLongVolumeInfo = 0x71A0, DosFnLongFindClose = 0x71A1,
  DosFnGetExtendedError = 0x59,
};
// Linux additions, numbered above the services of MS-DOS.
enum : WORD { DosFnSetFileMode = 0xF001, DosFnSetFolderMode = 0xF002, DosFnMakeLink = 0xF003, DosFnSetPathDateTime = 0xF004,
              DosFnCreateUnnamed = 0xF005, DosFnNameUnnamed = 0xF006, DosFnNameUnnamedAs = 0xF007,
              DosFnReadAt = 0xF008, DosFnOpenFolder = 0xF009, DosFnCreateUnnamedIn = 0xF00A, DosFnWriteAt = 0xF00B };
constexpr WORD DosNoLongNameService = 0x7100;
// File system flags of the volume information (71A0h): names keep their case, names differ by
// case, the volume offers the long-name services.
enum : WORD { VolumeCaseSensitive = 0x0001, VolumeCasePreserved = 0x0002, VolumeLongNames = 0x4000 };
// Extended errors (59h) that tell more than the services' answers in AX, which give access
// denied (5) for all of them; the last four are the numbers later systems gave them (a name that
// cannot be resolved, here a link where no link may be followed; a privilege not held, here a
// link that Windows makes only in developer mode or for an administrator).
enum : WORD {
  DosErrorNoMemory = 0x08, DosErrorWriteProtected = 0x13, DosErrorGeneralFailure = 0x1F, DosErrorSharingViolation = 0x20,
  DosErrorDiskFull = 0x27, DosErrorFileExists = 0x50, DosErrorNameTooLong = 0xCE, DosErrorFileTooLarge = 0xDF,
  DosErrorThroughLink = 0x781, DosErrorPrivilegeNotHeld = 0x522,
};

// 59h: AX the extended error of this thread's last failed service; *answered its answer in AX.
DosResult DosGetExtendedError(WORD* answered);
DosResult DosSelectDisk(BYTE drive);
DosResult DosGetDta(void** area);
DosResult DosSetDta(void* area);
DosResult DosMakeDir(const char* path);
DosResult DosChangeDir(const char* path);
DosResult DosCreate(const char* path, WORD attributes);
DosResult DosOpen(const char* path, BYTE mode);
DosResult DosClose(WORD handle);
DosResult DosRead(WORD handle, void* buffer, WORD count);
DosResult DosWrite(WORD handle, const void* buffer, WORD count);
// The same with 32-bit counts, as the huge-block file services need; *done: bytes moved.
DosResult DosReadLarge(WORD handle, void* buffer, DWORD count, DWORD* done);
DosResult DosWriteLarge(WORD handle, const void* buffer, DWORD count, DWORD* done);
DosResult DosSeek(WORD handle, BYTE origin, int32_t offset, DWORD* position);
// Linux: a seek by an unsigned 64-bit offset, forward from the start (0), the current position
// (1) or the end (2), for files of 2 GiB and more; *position: the new one.
DosResult DosSeekLarge(WORD handle, BYTE origin, uint64_t offset, uint64_t* position);
// Linux: a read at `offset` that leaves the file's position alone. It keeps no log and no
// state of its own, so that a second thread may call it.
DosResult DosReadAt(WORD handle, uint64_t offset, void* buffer, DWORD count, DWORD* done);
// Linux: a write at `offset`, the file's position unmoved, which any thread may make (a full
// disk answers with fewer bytes written).
DosResult DosWriteAt(WORD handle, uint64_t offset, const void* buffer, DWORD count, DWORD* done);
DosResult DosFindFirst(const char* path, WORD attributes);
// 4300h: the attributes of a file or folder in AX: 0x10 a folder, 0x01 a file that this
// process may not open for writing (below the confining folder a link is an ordinary file).
DosResult DosGetAttributes(const char* path);
DosResult DosSetFileDateTime(WORD handle, WORD date, WORD time);
// Linux: the permission bits of an open file, of a folder (a link there is not followed), and
// a symbolic link to `target` at `path`, in place of a file or link there but not of a folder.
DosResult DosSetFileMode(WORD handle, WORD mode);
// Linux: the mode the classic create (3Ch) gives a new file: 0666 less the umask.
WORD DosDefaultFileMode();
DosResult DosSetFolderMode(const char* path, WORD mode);
DosResult DosMakeLink(const char* target, const char* path);
// Linux: the date and time of what lies at `path`, a folder or a link itself (a link there is
// not followed).
DosResult DosSetPathDateTime(const char* path, WORD date, WORD time);
// 5Ah: a new file, under a name no file has, in the folder that `path` names (ending in "\" or
// "/"); the name (12 characters) is appended to path. On Linux it is readable and writable by its
// owner alone until its mode is set. Should a signal end the program before the file was
// renamed or deleted, it is removed.
DosResult DosCreateTemp(char* path, WORD attributes);
// Linux: a file without a name in the folder that `path` names (ending in "\" or "/"), readable
// and writable by its owner alone: it changes nothing in the folder, and is gone with the
// program unless named. False from DosUnnamedFilesNamed where the system cannot name one (no
// /proc and no right to link by descriptor): then none is made.
bool DosUnnamedFilesNamed();
// *modeGiven: it has `mode`'s permission bits already (only where the umask and the folder leave
// them whole; Windows gives none): else it is readable and writable by its owner alone.
DosResult DosCreateUnnamed(const char* path, WORD mode, bool* modeGiven);
// Linux: a handle to the folder that `path` names (ending in "\" or "/"), in which any thread may
// then make files without a name (DosCreateUnnamedIn, which keeps no state of its own), until
// the handle is closed (3Eh). *keepsModes: files made there get the permission bits they are
// made with, less the umask (the folder has no default ACL; never on Windows).
DosResult DosOpenFolder(const char* path, bool* keepsModes);
// `mode`: its permission bits where the folder keeps modes, else 0; *modeGiven as for
// DosCreateUnnamed.
DosResult DosCreateUnnamedIn(WORD folder, WORD mode, bool* modeGiven);
// Linux: the unnamed file `handle` takes a name no file has in the folder that `path` names,
// appended to path as by 5Ah, and is removed as a temporary is should a signal end the program.
DosResult DosNameUnnamed(WORD handle, char* path);
// Linux: the unnamed file `handle` takes the name `path`, where no file has it (else access
// denied, extended error 50h: the file exists).
DosResult DosNameUnnamedAs(WORD handle, const char* path);
DosResult DosRename(const char* from, const char* to);
DosResult DosDelete(const char* path);
// Why Windows would take a part of a stored name for something other than a file's name below
// the folder; NameTakenAsItIs on Linux, which takes every name so.
enum : WORD {
  NameTakenAsItIs = 0, NameIsDevice, NameHasDrive, NameHasPrefix, NameHasStream, NameEndsInDotOrBlank, NameHasReservedCharacter,
  NameHasControlCharacter,
};
WORD DosNameReadOtherwise(const char* oemName);
// Whether a symbolic link can be made: on Windows only in developer mode or with the privilege.
bool DosSymbolicLinksAllowed();
// Linux: below this folder no service follows a symbolic link (the folder itself may be one);
// a link where a file is looked for is found as a file. An empty path lifts the rule.
void DosConfineToFolder(const char* path);
DosResult DosLongMakeDir(const char* path);
DosResult DosLongChangeDir(const char* path);
DosResult DosLongFindFirst(const char* path, WORD allowed, WORD required, void* findData);
DosResult DosLongGetAttributes(const char* path);
DosResult DosLongFindClose(WORD searchHandle);
// subfunction 1: short form, 2: long form; the answer is written to result (260 bytes).
DosResult DosLongGetPathName(BYTE subfunction, const char* path, char* result);
DosResult DosLongExtendedOpen(const char* path, WORD mode, WORD attributes, WORD action);
DosResult DosLongVolumeInfo(const char* root, char* fileSystemName, WORD nameSize, WORD* flags);

struct DosCall {
  WORD function;
  DWORD count;  // bytes asked for by reads and writes
};
// An OEM path as the host names it: UTF-8, "/" between the parts ("\\" is read as one too).
std::string HostPathOf(const char* oemPath);

const std::vector<DosCall>& DosCallLog();
// Empties the log and starts it: nothing is recorded before the first call.
void ClearDosCallLog();
