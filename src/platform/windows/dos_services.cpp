// The MS-DOS services on Windows: the host's side of the services (answers.h) and those
// without a classic form, over the system's file calls (system/files.h), relative to the folders
// that places.h holds open.
#include <cstring>
#include <string>

#include "platform/dos/answers.h"
#include "platform/keyboard.h"
#include "platform/windows/file_handles.h"
#include "platform/windows/places.h"
#include "platform/windows/temporaries.h"
#include "platform/windows/utf16.h"

namespace {
// Win32 error numbers; most MS-DOS extended errors have the same number.
enum : uint32_t {
  ErrorFileNotFound = 2, ErrorPathNotFound = 3, ErrorTooManyOpenFiles = 4, ErrorInvalidHandle = 6, ErrorNotEnoughMemory = 8,
  ErrorOutOfMemory = 14, ErrorInvalidDrive = 15, ErrorWriteProtect = 19, ErrorCrc = 23, ErrorGeneralFailure = 31,
  ErrorSharingViolation = 32, ErrorLockViolation = 33, ErrorHandleDiskFull = 39, ErrorBadNetPath = 53, ErrorBadNetName = 67,
  ErrorFileExists = 80, ErrorDiskFull = 112, ErrorInvalidName = 123, ErrorBadPathName = 161, ErrorAlreadyExists = 183,
  ErrorFileNameTooLong = 206, ErrorFileTooLarge = 223, ErrorDirectory = 267, ErrorIoDevice = 1117,
  ErrorPrivilegeNotHeld = 1314, ErrorCantResolveFileName = 1921,
};
constexpr int Attempts = 16;

WORD AnswerOf(uint32_t error) {
  switch (error) {
    case ErrorFileNotFound: return DosFileNotFound;
    case ErrorPathNotFound:
    case ErrorInvalidDrive:
    case ErrorBadNetPath:
    case ErrorBadNetName:
    case ErrorInvalidName:
    case ErrorBadPathName:
    case ErrorDirectory: return DosPathNotFound;
    case ErrorTooManyOpenFiles: return DosTooManyFiles;
    case ErrorInvalidHandle: return DosBadHandle;
    default: return DosAccessDenied;
  }
}

WORD ExtendedOf(uint32_t error, WORD answered) {
  switch (error) {
    case ErrorNotEnoughMemory:
    case ErrorOutOfMemory: return DosErrorNoMemory;
    case ErrorWriteProtect: return DosErrorWriteProtected;
    case ErrorSharingViolation:
    case ErrorLockViolation: return DosErrorSharingViolation;
    case ErrorHandleDiskFull:
    case ErrorDiskFull: return DosErrorDiskFull;
    case ErrorFileExists:
    case ErrorAlreadyExists: return DosErrorFileExists;
    case ErrorFileNameTooLong: return DosErrorNameTooLong;
    case ErrorFileTooLarge: return DosErrorFileTooLarge;
    case ErrorCantResolveFileName: return DosErrorThroughLink;
    case ErrorPrivilegeNotHeld: return DosErrorPrivilegeNotHeld;
    case ErrorCrc:
    case ErrorGeneralFailure:
    case ErrorIoDevice: return DosErrorGeneralFailure;
    default: return answered;
  }
}

// A Win32 error as MS-DOS reports it, the extended error noted for the failure it becomes.
WORD DosError(uint32_t error) {
  WORD answered = AnswerOf(error);
  NoteMappedError(answered, ExtendedOf(error, answered));
  return answered;
}

DosResult FailedWith(uint32_t error) { return Failed(DosError(error)); }
DosResult SystemFailure() { return FailedWith(sys::LastError()); }

bool Exists(uint32_t error) { return error == ErrorFileExists || error == ErrorAlreadyExists; }

std::string FolderOfPath(const std::string& host) {
  size_t separator = host.find_last_of('\\');
  return separator == std::string::npos ? "" : host.substr(0, separator + 1);
}

DosResult Added(const OpenFileRecord& record) {
  WORD handle = AddOpenFile(record);
  return handle ? Ok(handle) : Failed(DosTooManyFiles);
}

// The moment of a packed MS-DOS date and time, read as local time; 0 where it is none.
uint64_t MomentOf(WORD date, WORD time) {
  return sys::MomentOfLocalTime(1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
}

// Once named, a file takes the read-only attribute that its mode asked for.
void GiveReadOnly(OpenFileRecord& file) {
  if (file.readOnlyWanted) sys::SetReadOnly(file.handle, true);
  file.readOnlyWanted = false;
}

// Unmarked, flushed and renamed; marked again where the name cannot be taken.
bool TakeName(OpenFileRecord& file, const Place& to, bool replace) {
  if (!sys::MarkForDeletion(file.handle, false)) return false;
  if (sys::Flush(file.handle) && sys::RenameTo(file.handle, to.At(), replace)) {
    file.unnamed = file.written = false;
    return true;
  }
  uint32_t error = sys::LastError();
  sys::MarkForDeletion(file.handle, true);
  sys::SetLastErrorCode(error);
  return false;
}
}  // namespace

std::string HostPathOf(const char* oemPath) {
  std::string host = OemToHost(oemPath);
  for (char& c : host)
    if (c == '/') c = '\\';
  return host;
}

DosResult MakeDirectory(const char* path) {
  Place at(HostPathOf(path));
  if (at.Resolved() && sys::MakeFolder(at.At())) return Ok(0);
  return FailedWith(at.Resolved() ? sys::LastError() : at.Error());  // one that exists is "access denied", as MS-DOS says
}

DosResult ChangeDirectory(const char* path) {
  std::wstring full = FullWin32Path(HostPathOf(path));
  if (!full.empty() && sys::SetCurrentFolder(full)) return Ok(0);
  WORD error = DosError(full.empty() ? ErrorPathNotFound : sys::LastError());
  return Failed(error == DosFileNotFound ? static_cast<WORD>(DosPathNotFound) : error);
}

DosResult OpenPath(const char* path, WORD mode, bool create, bool truncate) {
  Place at(HostPathOf(path));
  if (!at.Resolved()) return FailedWith(at.Error());
  uint32_t access = (mode & 3) == 0 ? sys::ReadData : (mode & 3) == 1 ? sys::WriteData : sys::ReadData | sys::WriteData;
  sys::Disposition disposition = create ? (truncate ? sys::Disposition::CreateOrTruncate : sys::Disposition::OpenOrCreate)
                                        : sys::Disposition::OpenExisting;
  sys::Handle handle = sys::OpenFile(at.At(), access, sys::Sharing::ReadWrite, disposition, !at.Confined());
  if (!handle) return SystemFailure();
  if (truncate && !create && !sys::SetSize(handle, 0)) {
    uint32_t error = sys::LastError();
    sys::Close(handle);
    return FailedWith(error);
  }
  OpenFileRecord record;
  record.handle = handle;
  record.written = (access & sys::WriteData) != 0;
  return Added(record);
}

// Below the confining folder a link is found as a file, so that it is asked about and replaced.
DosResult FindEntry(const char* path, bool ordinaryFilesOnly, WORD searchHandle) {
  Place at(HostPathOf(path));
  sys::Kind kind = at.Resolved() ? sys::KindAt(at.At(), !at.Confined()) : sys::Kind::Missing;
  if (kind != sys::Kind::Missing && (!ordinaryFilesOnly || kind != sys::Kind::Folder)) return Ok(searchHandle);
  uint32_t error = at.Resolved() ? sys::LastError() : at.Error();
  return Failed(AnswerOf(error) == DosPathNotFound ? static_cast<WORD>(DosPathNotFound) : static_cast<WORD>(DosNoMoreFiles));
}

DosResult AttributesOf(const char* path) {
  constexpr uint32_t ReadOnlyAttribute = 0x1;
  Place at(HostPathOf(path));
  uint32_t attributes = 0;
  sys::Kind kind = at.Resolved() ? sys::KindAt(at.At(), !at.Confined(), &attributes) : sys::Kind::Missing;
  if (kind == sys::Kind::Missing) return FailedWith(at.Resolved() ? sys::LastError() : at.Error());
  if (kind == sys::Kind::Folder) return Ok(0x10);
  return Ok((attributes & ReadOnlyAttribute) ? 0x01 : 0);
}

// A file the run wrote reaches the disk before anything may take it by its name.
DosResult DosClose(WORD handle) {
  Log(DosFnClose);
  OpenFileRecord* file = OpenFileOf(handle);
  if (!file) return Failed(DosBadHandle);
  if (file->written && !file->unnamed) sys::Flush(file->handle);
  if (!file->unnamed) GiveReadOnly(*file);
  sys::Close(file->handle);
  RemoveOpenFile(handle);
  return Ok(0);
}

DosResult DosReadLarge(WORD handle, void* buffer, DWORD count, DWORD* done) {
  Log(DosFnRead, count);
  OpenFileRecord* file = OpenFileOf(handle);
  *done = 0;
  if (!file) return Failed(DosBadHandle);
  uint32_t got;
  if (!sys::ReadAt(file->handle, file->position, buffer, count, &got)) return SystemFailure();
  file->position += got;
  *done = got;
  return Ok(0);
}

DosResult DosReadAt(WORD handle, uint64_t offset, void* buffer, DWORD count, DWORD* done) {
  OpenFileRecord* file = OpenFileOf(handle);
  *done = 0;
  if (!file) return Failed(DosBadHandle);
  uint32_t got;
  if (offset > INT64_MAX || !sys::ReadAt(file->handle, offset, buffer, count, &got)) return SystemFailure();
  *done = got;
  return Ok(0);
}

// At a position of its own, so that threads may write one file side by side; a full disk
// answers with fewer bytes written.
DosResult DosWriteAt(WORD handle, uint64_t offset, const void* buffer, DWORD count, DWORD* done) {
  Log(DosFnWriteAt, count);
  OpenFileRecord* file = OpenFileOf(handle);
  *done = 0;
  if (!file) return Failed(DosBadHandle);
  uint32_t put;
  bool written = offset <= INT64_MAX && sys::WriteAt(file->handle, offset, buffer, count, &put);
  *done = written ? put : 0;
  if (written || ExtendedOf(sys::LastError(), 0) == DosErrorDiskFull) return Ok(0);
  return SystemFailure();
}

// A write of 0 bytes sets the file's length to the current position; a full disk answers
// with fewer bytes written, not with an error.
DosResult DosWriteLarge(WORD handle, const void* buffer, DWORD count, DWORD* done) {
  Log(DosFnWrite, count);
  OpenFileRecord* file = OpenFileOf(handle);
  *done = 0;
  if (!file) return Failed(DosBadHandle);
  file->written = true;
  if (count == 0) return sys::SetSize(file->handle, file->position) ? Ok(0) : SystemFailure();
  uint32_t put;
  bool written = sys::WriteAt(file->handle, file->position, buffer, count, &put);
  file->position += put;
  *done = put;
  if (written || ExtendedOf(sys::LastError(), 0) == DosErrorDiskFull) return Ok(0);
  return SystemFailure();
}

namespace {
bool MoveTo(WORD handle, BYTE origin, int64_t offset, uint64_t* position, DosResult* failure) {
  OpenFileRecord* file = OpenFileOf(handle);
  uint64_t size = 0;
  if (!file || origin > 2 || (origin == 2 && !sys::SizeOf(file->handle, &size))) {
    *failure = Failed(!file ? static_cast<WORD>(DosBadHandle) : origin > 2 ? 1 : DosError(sys::LastError()));
    return false;
  }
  int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(file->position) : static_cast<int64_t>(size);
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) {
    *failure = Failed(25);
    return false;
  }
  *position = file->position = static_cast<uint64_t>(base + offset);
  return true;
}
}  // namespace

DosResult DosSeek(WORD handle, BYTE origin, int32_t offset, DWORD* position) {
  Log(DosFnSeek);
  uint64_t at;
  DosResult failure;
  if (!MoveTo(handle, origin, offset, &at, &failure)) return failure;
  *position = static_cast<DWORD>(at);
  return Ok(static_cast<WORD>(at));
}

DosResult DosSeekLarge(WORD handle, BYTE origin, uint64_t offset, uint64_t* position) {
  Log(DosFnSeek);
  DosResult failure;
  if (offset > INT64_MAX) return Failed(25);
  return MoveTo(handle, origin, static_cast<int64_t>(offset), position, &failure) ? Ok(0) : failure;
}

DosResult DosSetFileDateTime(WORD handle, WORD date, WORD time) {
  Log(DosFnSetFileDateTime);
  OpenFileRecord* file = OpenFileOf(handle);
  if (!file) return Failed(DosBadHandle);
  uint64_t moment = MomentOf(date, time);
  return moment == 0 || sys::SetWriteTime(file->handle, moment) ? Ok(0) : SystemFailure();
}

DosResult DosSetPathDateTime(const char* path, WORD date, WORD time) {
  Log(DosFnSetPathDateTime);
  Place at(HostPathOf(path));
  if (!at.Resolved()) return FailedWith(at.Error());
  sys::Handle handle = sys::OpenAnything(at.At(), sys::WriteAttributes);
  uint64_t moment = MomentOf(date, time);
  bool set = handle && (moment == 0 || sys::SetWriteTime(handle, moment));
  uint32_t error = sys::LastError();
  sys::Close(handle);
  if (!set) return FailedWith(error);
  NoteChangedByRun(at);
  return Ok(0);
}

// Windows keeps one bit of a mode: a file its owner may not write is read-only.
DosResult DosSetFileMode(WORD handle, WORD mode) {
  Log(DosFnSetFileMode);
  OpenFileRecord* file = OpenFileOf(handle);
  if (!file) return Failed(DosBadHandle);
  file->readOnlyWanted = !(mode & 0200);
  return Ok(0);
}

WORD DosDefaultFileMode() { return 0666; }

// A folder's read-only attribute tells Explorer only that the folder is customised: no mode is given.
DosResult DosSetFolderMode(const char* path, WORD) {
  Log(DosFnSetFolderMode);
  Place at(HostPathOf(path));
  if (!at.Resolved()) return FailedWith(at.Error());
  return sys::KindAt(at.At(), false) == sys::Kind::Folder ? Ok(0) : FailedWith(ErrorPathNotFound);
}

// Made under a name of its own beside `path` and renamed over what stands there, so that a file
// it replaces stays until the link is in place. The folders of both paths are held open
// meanwhile, so the absolute path that the system's call takes leads where they do.
DosResult DosMakeLink(const char* target, const char* path) {
  Log(DosFnMakeLink);
  std::string host = HostPathOf(path), hostTarget = HostPathOf(target), folder = FolderOfPath(host);
  Place at(host);
  if (!at.Resolved()) return FailedWith(at.Error());
  bool toFolder = false;
  {
    Place pointed(folder + hostTarget);
    toFolder = pointed.Resolved() && sys::KindAt(pointed.At(), !pointed.Confined()) == sys::Kind::Folder;
  }
  for (int attempt = 0; attempt < Attempts; attempt++) {
    std::string name = TemporaryName();
    if (name.empty()) return Failed(DosAccessDenied);
    Place made(folder + name, at);
    if (!made.Resolved()) return FailedWith(made.Error());
    if (!sys::MakeSymbolicLink(made.FullPath(), Utf16Of(hostTarget), toFolder)) {
      if (Exists(sys::LastError())) continue;
      return SystemFailure();
    }
    sys::Handle link = sys::OpenFile(made.At(), sys::DeleteAccess, sys::Sharing::All, sys::Disposition::OpenExisting, false, true);
    if (link && sys::RenameTo(link, at.At(), true)) {
      sys::Close(link);
      NotePlaced(at);
      return Ok(0);
    }
    uint32_t error = sys::LastError();
    if (link) sys::MarkForDeletion(link, true);
    sys::Close(link);
    return FailedWith(error);
  }
  return Failed(DosAccessDenied);
}

namespace {
// A new file under a temporary's name no file has in `folder` (a host path ending in a
// separator), opened by nobody else, with delete access: its handle, its name and path.
struct Temporary {
  sys::Handle handle = nullptr;
  std::string name;
  std::wstring fullPath;
};
DosResult CreateTemporary(const std::string& folder, Temporary* made) {
  for (int attempt = 0; attempt < Attempts; attempt++) {
    made->name = TemporaryName();
    if (made->name.empty()) return Failed(DosAccessDenied);
    Place at(folder + made->name);
    if (!at.Resolved()) return FailedWith(at.Error());
    made->handle = sys::OpenFile(at.At(), sys::ReadData | sys::WriteData | sys::DeleteAccess, sys::Sharing::None,
                                 sys::Disposition::CreateNew, false);
    if (!made->handle && Exists(sys::LastError())) continue;
    if (!made->handle) return SystemFailure();
    made->fullPath = at.FullPath();
    return Ok(0);
  }
  return Failed(DosAccessDenied);
}
}  // namespace

// Opened by nobody else while it is written; should Ctrl+C end the program, it is removed.
DosResult DosCreateTemp(char* path, WORD) {
  Log(DosFnCreateTemp);
  Temporary made;
  DosResult created = CreateTemporary(HostPathOf(path), &made);
  if (created.carry) return created;
  OpenFileRecord record;
  record.handle = made.handle;
  record.written = true;
  DosResult added = Added(record);
  if (added.carry) return added;
  RememberPendingTemporary(made.fullPath);
  std::strcat(path, made.name.c_str());
  return added;
}

bool DosUnnamedFilesNamed() { return true; }

// Windows names every file: an unnamed one is a temporary's that nobody else may open, marked
// for deletion at once, so that it goes with its last handle, with the program at the latest.
DosResult DosCreateUnnamed(const char* path, WORD, bool* modeGiven) {
  Log(DosFnCreateUnnamed);
  *modeGiven = false;
  std::string folder = HostPathOf(path);
  Temporary made;
  DosResult created = CreateTemporary(folder, &made);
  if (created.carry) return created;
  if (!sys::MarkForDeletion(made.handle, true)) {
    uint32_t error = sys::LastError();
    sys::Close(made.handle);
    sys::DeletePath(made.fullPath);
    return FailedWith(error);
  }
  OpenFileRecord record;
  record.handle = made.handle;
  record.written = record.unnamed = true;
  record.folder = folder;
  record.name = Utf16Of(made.name);
  return Added(record);
}

// The folder held open by a handle of its own, which any thread may make files in (its record
// is not changed while it is open).
DosResult DosOpenFolder(const char* path, bool* keepsModes) {
  Log(DosFnOpenFolder);
  *keepsModes = false;
  std::string folder = HostPathOf(path), bare = folder;
  while (bare.size() > 1 && (bare.back() == '/' || bare.back() == '\\')) bare.pop_back();
  Place at(bare);
  if (!at.Resolved()) return FailedWith(at.Error());
  sys::Handle handle = sys::OpenFolder(at.At(), !at.Confined());
  if (!handle) return SystemFailure();
  OpenFileRecord record;
  record.handle = handle;
  record.folder = folder;
  return Added(record);
}

// As DosCreateUnnamed, its temporary opened in the folder held open: no path is resolved, so
// that any thread may call it.
DosResult DosCreateUnnamedIn(WORD folderHandle, WORD, bool* modeGiven) {
  Log(DosFnCreateUnnamedIn);
  *modeGiven = false;
  OpenFileRecord* folder = OpenFileOf(folderHandle);
  if (!folder) return Failed(DosBadHandle);
  for (int attempt = 0; attempt < Attempts; attempt++) {
    std::string name = TemporaryName();
    if (name.empty()) return Failed(DosAccessDenied);
    std::wstring wide = Utf16Of(name);
    sys::Handle made = sys::OpenFile({folder->handle, wide}, sys::ReadData | sys::WriteData | sys::DeleteAccess, sys::Sharing::None,
                                     sys::Disposition::CreateNew, false);
    if (!made && Exists(sys::LastError())) continue;
    if (!made) return SystemFailure();
    if (!sys::MarkForDeletion(made, true)) {
      uint32_t error = sys::LastError();
      sys::Close(made);
      sys::DeletePath(FullWin32Path(folder->folder + name));
      return FailedWith(error);
    }
    OpenFileRecord record;
    record.handle = made;
    record.written = record.unnamed = true;
    record.folder = folder->folder;
    record.name = wide;
    return Added(record);
  }
  return Failed(DosAccessDenied);
}

// In its own folder it keeps its temporary's name; into another it moves under a new one.
DosResult DosNameUnnamed(WORD handle, char* path) {
  Log(DosFnNameUnnamed);
  OpenFileRecord* file = OpenFileOf(handle);
  if (!file || !file->unnamed) return Failed(DosBadHandle);
  std::string folder = HostPathOf(path);
  for (int attempt = 0; attempt < Attempts; attempt++) {
    bool sameFolder = sys::SameNames(FullWin32Path(folder + "x"), FullWin32Path(file->folder + "x"));
    std::string name = sameFolder ? Utf8Of(file->name) : TemporaryName();
    if (name.empty()) return Failed(DosAccessDenied);
    Place at(folder + name);
    if (!at.Resolved()) return FailedWith(at.Error());
    bool named = sameFolder ? sys::MarkForDeletion(file->handle, false) && sys::Flush(file->handle) : TakeName(*file, at, false);
    if (!named && !sameFolder && Exists(sys::LastError())) continue;
    if (!named) return SystemFailure();
    file->unnamed = file->written = false;
    RememberPendingTemporary(at.FullPath());
    std::strcat(path, name.c_str());
    return Ok(0);
  }
  return Failed(DosAccessDenied);
}

DosResult DosNameUnnamedAs(WORD handle, const char* path) {
  Log(DosFnNameUnnamedAs);
  OpenFileRecord* file = OpenFileOf(handle);
  if (!file || !file->unnamed) return Failed(DosBadHandle);
  std::string host = HostPathOf(path);
  Place at(host);
  if (!at.Resolved()) return FailedWith(at.Error());
  if (!TakeName(*file, at, false)) return SystemFailure();
  GiveReadOnly(*file);
  ForgetFolderAt(host);
  NotePlaced(at);
  return Ok(0);
}

DosResult DosRename(const char* from, const char* to) {
  Log(DosFnRename);
  std::string hostFrom = HostPathOf(from), hostTo = HostPathOf(to);
  Place source(hostFrom), destination(hostTo, source);
  if (!source.Resolved() || !destination.Resolved()) return FailedWith(source.Resolved() ? destination.Error() : source.Error());
  sys::Handle file = sys::OpenFile(source.At(), sys::DeleteAccess, sys::Sharing::All, sys::Disposition::OpenExisting, false, true);
  bool renamed = file && sys::RenameTo(file, destination.At(), true);
  uint32_t error = sys::LastError();
  sys::Close(file);
  if (!renamed) return FailedWith(error);
  ForgetFolderAt(hostFrom);
  ForgetFolderAt(hostTo);
  ForgetPendingTemporary(source.FullPath());
  NotePlaced(destination);
  return Ok(0);
}

DosResult DosDelete(const char* path) {
  Log(DosFnDelete);
  Place at(HostPathOf(path));
  if (!at.Resolved()) return FailedWith(at.Error());
  sys::Handle file = sys::OpenFile(at.At(), sys::DeleteAccess, sys::Sharing::All, sys::Disposition::OpenExisting, false, true);
  bool deleted = file && sys::MarkForDeletion(file, true);
  uint32_t error = sys::LastError();
  sys::Close(file);
  if (!deleted) return FailedWith(error);
  ForgetPendingTemporary(at.FullPath());
  return Ok(0);
}

void DosConfineToFolder(const char* path) { SetConfiningFolder(HostPathOf(path)); }

DosResult HostPathForm(BYTE subfunction, const char* path, std::string* form) {
  std::wstring full = FullWin32Path(HostPathOf(path));
  std::wstring shown = full.empty() ? full : subfunction == 1 ? sys::ShortPath(full) : sys::LongPath(full);
  if (shown.empty()) return FailedWith(full.empty() ? ErrorPathNotFound : sys::LastError());
  *form = Utf8Of(shown);
  return Ok(0);
}

// Names keep their case and do not differ by it.
const char* HostFileSystem(WORD* flags) {
  *flags = VolumeLongNames | VolumeCasePreserved;
  return "WIN32";
}
