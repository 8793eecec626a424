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
enum : WORD { FileErrorNone = 0, FileErrorNotFound = 2, FileErrorBadHandle = 9, FileErrorAccess = 13,
              FileErrorInvalid = 22, FileErrorTooManyOpen = 24, FileErrorDiskFull = 28 };
constexpr unsigned PathBufferSize = 260;

extern WORD LastDosError;
extern WORD LastFileError;

HFILE FileOpen(const char* ansiName, WORD flags, WORD permission);
int FileRead(HFILE handle, void* buffer, uint16_t count);
int FileWrite(HFILE handle, const void* buffer, uint16_t count);
// Reads and writes of 64 KiB and more in one call, like KERNEL's _hread and _hwrite.
int32_t FileReadLarge(HFILE handle, void* buffer, uint32_t count);
int32_t FileWriteLarge(HFILE handle, const void* buffer, uint32_t count);
int32_t FileSeek(HFILE handle, int32_t offset, int origin);
// Linux: `count` bytes at `offset`, the file's position unmoved; -1 on failure. It leaves
// LastDosError alone, so that a second thread may call it.
int32_t FileReadAt(HFILE handle, uint32_t offset, void* buffer, uint32_t count);
int FileClose(HFILE handle);
int SetFileDateTime(HFILE handle, WORD date, WORD time);
int MakeFolder(const char* path);
int ChangeFolder(const char* path);
int EnterFolder(char* path);
int FileExists(const char* path);
char* ToShortPath(char* destination, const char* path);
char* ToLongPath(char* destination, const char* path);
bool LongNamesSupported();
// Linux: below this folder no symbolic link is followed (the folder itself may be one).
void ConfineFilesToFolder(const char* ansiFolder);
// A new file, under a name no file has, in the folder of `ansiName`; its path is written to
// ansiTemporary (PathBufferSize bytes; "" on failure). An entry is written there and renamed to
// its own name once complete, so that a failure leaves an existing file as it was.
HFILE FileCreateTemporary(const char* ansiName, char* ansiTemporary);
int FileRename(const char* ansiFrom, const char* ansiTo);
int FileDelete(const char* ansiName);
// Linux: modes and symbolic links, which the classic system (short names only) does not have.
// Modes keep only the permission bits: read, write and run for user, group and others.
bool UnixAttributesSupported();
int SetFileMode(HFILE handle, WORD mode);
int SetFolderMode(const char* ansiPath, WORD mode);
// A symbolic link at `ansiPath` to `ansiTarget`, replacing a file or link there.
int MakeLink(const char* ansiTarget, const char* ansiPath);
bool ShortNamesOnly();
int MapDosError();
// Appends the system's reason for the last failed service ("\n\nGrund: Zugriff verweigert.")
// to a text of `size` bytes, where there is one and room for it.
void AppendFileErrorReason(char* text, size_t size);
