// The Win32 side of the MS-DOS services on Windows: the system's own file calls in its own
// terms (handles, UTF-16 names, Win32 error numbers), declared without <windows.h>, so that the
// Win16-shaped side can call them. Every open goes through NtCreateFile, relative to a folder
// held open where there is one, so that a name is looked up in that folder and nowhere else.
#pragma once
#include <cstdint>
#include <string>

namespace sys {
using Handle = void*;  // nullptr for none

// The Win32 error of this thread's last failure in these calls.
uint32_t LastError();
void SetLastErrorCode(uint32_t error);

// A name relative to a folder held open, or, with no folder, an absolute Win32 path
// ("C:\...", "\\server\share\..." or "\\?\...").
struct At {
  Handle folder;
  const std::wstring& name;
};

// A link is a reparse point that stands for another name (symbolic link, junction, mount
// point); other reparse points (cloud placeholders, deduplicated files) are files and folders.
enum class Kind { Missing, File, Folder, Link };
// What lies there, the last part followed only where asked; `attributes` gets its FILE_ATTRIBUTE_ bits.
Kind KindAt(At at, bool follow, uint32_t* attributes = nullptr);

// A folder to open names below, read and written by others but neither renamed nor deleted
// while it is held, so that the path to it cannot change. `follow`: the folder may be a link.
Handle OpenFolder(At at, bool follow);
bool MakeFolder(At at);

enum Access : uint32_t { ReadData = 1, WriteData = 2, DeleteAccess = 4, WriteAttributes = 8 };
enum class Sharing { None, ReadWrite, All };
enum class Disposition { OpenExisting, CreateNew, OpenOrCreate, CreateOrTruncate };
// A file, never a folder. A link there is refused (ERROR_CANT_RESOLVE_FILENAME), or opened
// itself where `linkItself`; `follow` opens what it stands for.
Handle OpenFile(At at, uint32_t access, Sharing sharing, Disposition disposition, bool follow, bool linkItself = false);
// What lies there itself, file, folder or link, for its times and attributes.
Handle OpenAnything(At at, uint32_t access);
void Close(Handle handle);

// Reads and writes at a position: a handle's own position is the caller's to keep, so that
// threads may read one file side by side. A read at or past the end is 0 bytes.
bool ReadAt(Handle handle, uint64_t offset, void* buffer, uint32_t count, uint32_t* done);
bool WriteAt(Handle handle, uint64_t offset, const void* buffer, uint32_t count, uint32_t* done);
bool SizeOf(Handle handle, uint64_t* size);
bool SetSize(Handle handle, uint64_t size);
bool Flush(Handle handle);
// Times as FILETIME counts (100 ns since 1601, UTC); 0 for the local time that does not exist.
uint64_t MomentOfLocalTime(int year, int month, int day, int hour, int minute, int second);
bool SetWriteTime(Handle handle, uint64_t moment);
bool SetReadOnly(Handle handle, bool readOnly);
// The delete disposition: the file goes when its last handle closes, as when the process dies.
bool MarkForDeletion(Handle handle, bool deleted);
// The file of `handle` takes the name `to`, replacing a file there where `replace`.
bool RenameTo(Handle handle, At to, bool replace);

// Volume, file index and last change: a file replaced under a name is another one.
struct Identity {
  uint64_t volume = 0, index = 0, changed = 0;
  bool operator==(const Identity& o) const { return volume == o.volume && index == o.index && changed == o.changed; }
  bool SameFile(const Identity& o) const { return volume == o.volume && index == o.index; }
};
bool IdentityOf(Handle handle, Identity* identity);

// A symbolic link at `path` (absolute) to `target`, made only where the system allows it
// without privileges (developer mode) or the process has them; false, and ERROR_PRIVILEGE_NOT_HELD
// where none came of it.
bool MakeSymbolicLink(const std::wstring& path, const std::wstring& target, bool toFolder);

// Deletes the file at an absolute path, a link itself rather than what it stands for.
bool DeletePath(const std::wstring& fullPath);

// Paths: absolute ("" on failure), and in their short (8.3) and long forms.
std::wstring FullPath(const std::wstring& path);
std::wstring ShortPath(const std::wstring& fullPath);
std::wstring LongPath(const std::wstring& fullPath);
// Names compare as the file system compares them: without regard to case.
bool SameNames(const std::wstring& a, const std::wstring& b);
bool SetCurrentFolder(const std::wstring& fullPath);
std::wstring CurrentFolder();
}  // namespace sys
