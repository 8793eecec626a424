// File services over the MS-DOS services, with the long-name services where the system has
// them. Failures come back as -1 with the codes kept in LastDosError and LastFileError.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/kernel.h"

typedef int HFILE;
constexpr HFILE HFILE_ERROR = -1;

enum : WORD { OpenReadOnly = 0x0000, OpenWriteOnly = 0x0001, OpenReadWrite = 0x0002, OpenCreate = 0x0100,
              OpenTruncate = 0x0200, OpenRaw = 0x8000 };
// Flag bits the file services refuse: a reserved bit, and two that ask for what they do not do.
enum : WORD { OpenReserved = 0x0008, OpenUnsupported = 0x0400, OpenCommit = 0x4000 };
enum : WORD { FileErrorNone = 0, FileErrorNotFound = 2, FileErrorBadHandle = 9, FileErrorAccess = 13,
              FileErrorInvalid = 22, FileErrorTooManyOpen = 24, FileErrorDiskFull = 28 };
constexpr unsigned PathBufferSize = 260;
// A temporary's name ("~" and seven letters or digits ".tmp") beside a path of 259 characters.
constexpr unsigned TemporaryNameLength = 12;
constexpr unsigned TemporaryPathSize = PathBufferSize + TemporaryNameLength;

extern thread_local WORD LastDosError;
extern thread_local WORD LastFileError;

HFILE FileOpen(const char* ansiName, WORD flags, WORD permission);
int FileRead(HFILE handle, void* buffer, uint16_t count);
int FileWrite(HFILE handle, const void* buffer, uint16_t count);
// Reads and writes of 64 KiB and more in one call, like KERNEL's _hread and _hwrite.
int32_t FileReadLarge(HFILE handle, void* buffer, uint32_t count);
int32_t FileWriteLarge(HFILE handle, const void* buffer, uint32_t count);
int32_t FileSeek(HFILE handle, int32_t offset, int origin);
// Linux: positions of 64 bits, unsigned, so that no size of an archive's records can carry a
// seek backwards. To `offset` past the start (0), the current position (1) or the end (2):
// the new position, or FileSeekFailed.
constexpr uint64_t FileSeekFailed = UINT64_MAX;
uint64_t FileSeekLarge(HFILE handle, uint64_t offset, int origin);
// `bytes` forward from the current position: the new position, or FileSeekFailed.
uint64_t FileSkip(HFILE handle, uint64_t bytes);
// Linux: `count` bytes at `offset`, the file's position unmoved; -1 on failure. Any thread may
// call it: the error codes are each thread's own.
int32_t FileReadAt(HFILE handle, uint64_t offset, void* buffer, uint32_t count);
// Linux: `count` bytes written at `offset`, the file's position unmoved; -1 on failure (a
// write that wrote less: a full disk). Any thread may call it.
int32_t FileWriteAt(HFILE handle, uint64_t offset, const void* buffer, uint32_t count);
int FileClose(HFILE handle);
int SetFileDateTime(HFILE handle, WORD date, WORD time);
// Linux: the date and time of a folder, or of a link itself; 0, or -1.
int SetPathDateTime(const char* path, WORD date, WORD time);
int MakeFolder(const char* path);
int ChangeFolder(const char* path);
int EnterFolder(char* path);
int FileExists(const char* path);
// The MS-DOS attributes of what lies at the path (FileReadOnly for a file that cannot be opened
// for writing, FileFolder), or -1.
enum : WORD { FileReadOnly = 0x01, FileFolder = 0x10 };
int FileAttributes(const char* path);
char* ToShortPath(char* destination, const char* path);
char* ToLongPath(char* destination, const char* path);
bool LongNamesSupported();
// Linux: below this folder no symbolic link is followed (the folder itself may be one).
// The services below take paths in the OEM code page, as the classic ones do, so that one path
// names one host file, in every service alike.
void ConfineFilesToFolder(const char* folder);
// A new file, under a name no file has, in the folder of `name`, readable and writable by its
// owner alone; its path is written to `temporary` (TemporaryPathSize bytes; "" on failure). An
// entry is written there, given its mode and renamed to its own name once complete, so that a
// failure leaves an existing file as it was and nobody else reads it before. Renaming and
// deleting take a temporary's path beside any path of 259 characters.
HFILE FileCreateTemporary(const char* name, char* temporary);
// A file for the entry at `name` that has no name yet, in its folder: work on it changes
// nothing a user sees there until FileNameUnnamed gives it a temporary's name, as
// FileCreateTemporary would have made it. False from UnnamedFilesNamed where the system can
// make no such file a name (none is then made).
bool UnnamedFilesNamed();
// *modeGiven: the file has `mode` (permission bits) already, else SetFileMode gives it.
HFILE FileCreateUnnamed(const char* name, WORD mode, bool* modeGiven);
// A handle to the folder of `name`, in which any thread may make files without a name, as
// FileCreateUnnamed makes them for a name in that folder; closed by FileClose. *keepsModes:
// a file may be made there with its mode (FileCreateUnnamedIn), which nothing but the umask
// narrows.
HFILE FileOpenFolder(const char* name, bool* keepsModes);
// `mode`: the file's where the folder keeps modes, else 0; *modeGiven as for FileCreateUnnamed.
HFILE FileCreateUnnamedIn(HFILE folder, WORD mode, bool* modeGiven);
int FileNameUnnamed(HFILE file, const char* name, char* temporary);
// The unnamed file takes `name` itself, where no file has it; -1 where one has, or it fails.
int FileNameUnnamedAs(HFILE file, const char* name);
int FileRename(const char* from, const char* to);
int FileDelete(const char* name);
// Linux: modes and symbolic links, which the classic system (short names only) does not have.
// Modes keep only the permission bits: read, write and run for user, group and others.
bool UnixAttributesSupported();
int SetFileMode(HFILE handle, WORD mode);
// The mode a new file takes where nothing says otherwise: 0666 less the umask.
WORD DefaultFileMode();
int SetFolderMode(const char* path, WORD mode);
// A symbolic link at `path` to `target`, replacing a file or link there.
int MakeLink(const char* target, const char* path);
bool ShortNamesOnly();
// Why the system reads a stored name (OEM) otherwise than as a file's name below the folder (a
// device, a drive, a stream...), as a text in the code page of the texts; nullptr where it
// takes the name as it is, as Linux takes every one.
const char* NameReadOtherwise(const char* oemName);
// Whether the system makes symbolic links: Windows only in developer mode or for a program with
// the privilege.
bool SymbolicLinksAllowed();
int MapDosError();
// Whether the last failed service found no room (or no inode) on the disk; whether it found a
// file (or anything else) under the name it was to give.
bool LastFailureWasDiskFull();
bool LastFailureWasNameTaken();
// Appends the system's reason for the last failed service ("\n\nGrund: Zugriff verweigert.")
// to a text of `size` bytes, where there is one and room for it.
void AppendFileErrorReason(char* text, size_t size);
// The same table's reason for an errno of the host's own calls, ANSI ("Datei nicht gefunden").
const char* ReasonOfHostError(int error);
