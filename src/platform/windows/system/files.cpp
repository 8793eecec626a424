#include "platform/windows/system/files.h"

#include <windows.h>
#include <winternl.h>

#include <vector>

namespace sys {
namespace {
// The failure is kept where the system keeps each thread's: its last error.
bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}
bool FailWithSystemError() { return Fail(GetLastError()); }

// NtCreateFile is ntdll's, which every process has loaded: looked up there rather than
// imported, so that the stub's imports stay those of the documented libraries.
using CreateCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG,
                                    ULONG, ULONG, ULONG, PVOID, ULONG);
using SetCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using ErrorCall = ULONG(NTAPI*)(NTSTATUS);
struct NtCalls {
  CreateCall create;
  SetCall set;
  ErrorCall errorOf;
};
template <class Call>
Call Find(HMODULE module, const char* name) {
  return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
const NtCalls& Nt() {
  static const NtCalls calls = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return NtCalls{Find<CreateCall>(ntdll, "NtCreateFile"), Find<SetCall>(ntdll, "NtSetInformationFile"),
                   Find<ErrorCall>(ntdll, "RtlNtStatusToDosError")};
  }();
  return calls;
}

// The kernel's own rename: the new name relative to the folder given, where
// SetFileInformationByHandle would read it relative to the current folder.
struct RenameInformation {
  BOOLEAN replaceIfExists;
  HANDLE rootDirectory;
  ULONG fileNameLength;
  WCHAR fileName[1];
};
constexpr FILE_INFORMATION_CLASS FileRenameInformationClass = static_cast<FILE_INFORMATION_CLASS>(10);

// An absolute Win32 path in the form the kernel reads: "\??\C:\...", "\??\UNC\server\...".
std::wstring KernelPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) return L"\\??\\" + path.substr(4);
  if (path.rfind(L"\\\\", 0) == 0) return L"\\??\\UNC\\" + path.substr(2);
  return L"\\??\\" + path;
}

constexpr ULONG NoFollow = FILE_OPEN_REPARSE_POINT;

HANDLE Create(At at, ACCESS_MASK access, ULONG sharing, ULONG disposition, ULONG options, ULONG attributes = 0) {
  std::wstring name = at.folder ? at.name : KernelPath(at.name);
  if (name.size() > 32000) return Fail(ERROR_FILENAME_EXCED_RANGE), nullptr;
  UNICODE_STRING unicode;
  unicode.Buffer = const_cast<PWSTR>(name.c_str());
  unicode.Length = unicode.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &unicode, OBJ_CASE_INSENSITIVE, static_cast<HANDLE>(at.folder), nullptr);
  IO_STATUS_BLOCK io;
  HANDLE handle = nullptr;
  NTSTATUS status = Nt().create(&handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &object, &io, nullptr, attributes,
                                sharing, disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) return Fail(Nt().errorOf(status)), nullptr;
  return handle;
}

struct Tagged {
  DWORD attributes = 0, tag = 0;
};
bool TagOf(HANDLE handle, Tagged* tagged) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) return FailWithSystemError();
  tagged->attributes = info.FileAttributes;
  tagged->tag = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.ReparseTag : 0;
  return true;
}

bool IsLink(const Tagged& t) { return t.tag && IsReparseTagNameSurrogate(t.tag); }

ULONG SharingOf(Sharing sharing) {
  switch (sharing) {
    case Sharing::None: return 0;
    case Sharing::ReadWrite: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
}

ULONG DispositionOf(Disposition disposition) {
  switch (disposition) {
    case Disposition::OpenExisting: return FILE_OPEN;
    case Disposition::CreateNew: return FILE_CREATE;
    case Disposition::OpenOrCreate: return FILE_OPEN_IF;
    default: return FILE_OVERWRITE_IF;
  }
}

ACCESS_MASK AccessOf(uint32_t access) {
  ACCESS_MASK mask = 0;
  if (access & ReadData) mask |= FILE_GENERIC_READ;
  if (access & WriteData) mask |= FILE_GENERIC_WRITE;
  if (access & DeleteAccess) mask |= DELETE;
  if (access & WriteAttributes) mask |= FILE_WRITE_ATTRIBUTES;
  return mask;
}

// Long paths in the form that passes every path call without the 260-character limit.
std::wstring Extended(const std::wstring& full) {
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring Plain(const std::wstring& extended) {
  if (extended.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + extended.substr(8);
  if (extended.rfind(L"\\\\?\\", 0) == 0) return extended.substr(4);
  return extended;
}

template <class Call>
std::wstring PathCall(const std::wstring& path, Call call) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = call(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return FailWithSystemError(), std::wstring();
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(n + 1);
  }
}
}  // namespace

uint32_t LastError() { return GetLastError(); }
void SetLastErrorCode(uint32_t error) { SetLastError(error); }

Kind KindAt(At at, bool follow, uint32_t* attributes) {
  HANDLE handle = Create(at, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, follow ? 0 : NoFollow);
  if (!handle) return Kind::Missing;
  Tagged t;
  bool known = TagOf(handle, &t);
  CloseHandle(handle);
  if (!known) return Kind::Missing;
  if (attributes) *attributes = t.attributes;
  if (IsLink(t)) return Kind::Link;
  return (t.attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
}

Handle OpenFolder(At at, bool follow) {
  HANDLE handle = Create(at, FILE_LIST_DIRECTORY | FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                         FILE_DIRECTORY_FILE | (follow ? 0 : NoFollow));
  Tagged t;
  if (handle && !follow && (!TagOf(handle, &t) || IsLink(t))) {
    CloseHandle(handle);
    if (IsLink(t)) Fail(ERROR_CANT_RESOLVE_FILENAME);
    return nullptr;
  }
  return handle;
}

bool MakeFolder(At at) {
  HANDLE handle = Create(at, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE, FILE_DIRECTORY_FILE);
  if (!handle) return false;
  CloseHandle(handle);
  return true;
}

Handle OpenFile(At at, uint32_t access, Sharing sharing, Disposition disposition, bool follow, bool linkItself) {
  HANDLE handle = Create(at, AccessOf(access), SharingOf(sharing), DispositionOf(disposition),
                         FILE_NON_DIRECTORY_FILE | (follow ? 0 : NoFollow), FILE_ATTRIBUTE_NORMAL);
  Tagged t;
  if (handle && !follow && !linkItself && (!TagOf(handle, &t) || IsLink(t))) {
    CloseHandle(handle);
    if (IsLink(t)) Fail(ERROR_CANT_RESOLVE_FILENAME);
    return nullptr;
  }
  return handle;
}

Handle OpenAnything(At at, uint32_t access) {
  return Create(at, AccessOf(access), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, NoFollow);
}

void Close(Handle handle) {
  if (handle) CloseHandle(handle);
}

bool ReadAt(Handle handle, uint64_t offset, void* buffer, uint32_t count, uint32_t* done) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  *done = 0;
  if (!ReadFile(handle, buffer, count, &got, &at)) return GetLastError() == ERROR_HANDLE_EOF || FailWithSystemError();
  *done = got;
  return true;
}

bool WriteAt(Handle handle, uint64_t offset, const void* buffer, uint32_t count, uint32_t* done) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD put = 0;
  bool written = WriteFile(handle, buffer, count, &put, &at);
  *done = put;
  return written || FailWithSystemError();
}

bool SizeOf(Handle handle, uint64_t* size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(handle, &value)) return FailWithSystemError();
  *size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

bool SetSize(Handle handle, uint64_t size) {
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) || FailWithSystemError();
}

bool Flush(Handle handle) { return FlushFileBuffers(handle) || FailWithSystemError(); }

// Through the rules of the time zone for that day, not the offset in force now.
uint64_t MomentOfLocalTime(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME local{}, universal;
  local.wYear = static_cast<WORD>(year);
  local.wMonth = static_cast<WORD>(month);
  local.wDay = static_cast<WORD>(day);
  local.wHour = static_cast<WORD>(hour);
  local.wMinute = static_cast<WORD>(minute);
  local.wSecond = static_cast<WORD>(second);
  FILETIME moment;
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) || !SystemTimeToFileTime(&universal, &moment)) return 0;
  return (static_cast<uint64_t>(moment.dwHighDateTime) << 32) | moment.dwLowDateTime;
}

bool SetWriteTime(Handle handle, uint64_t moment) {
  FILE_BASIC_INFO basic{};
  basic.LastWriteTime.QuadPart = basic.LastAccessTime.QuadPart = static_cast<LONGLONG>(moment);
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) || FailWithSystemError();
}

bool SetReadOnly(Handle handle, bool readOnly) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return FailWithSystemError();
  DWORD attributes = readOnly ? basic.FileAttributes | FILE_ATTRIBUTE_READONLY : basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
  if (attributes == basic.FileAttributes) return true;
  FILE_BASIC_INFO changed{};
  changed.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle, FileBasicInfo, &changed, sizeof changed) || FailWithSystemError();
}

bool MarkForDeletion(Handle handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = deleted;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) || FailWithSystemError();
}

bool RenameTo(Handle handle, At to, bool replace) {
  std::wstring name = to.folder ? to.name : KernelPath(to.name);
  std::vector<BYTE> buffer(sizeof(RenameInformation) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<RenameInformation*>(buffer.data());
  info->replaceIfExists = replace;
  info->rootDirectory = static_cast<HANDLE>(to.folder);
  info->fileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->fileName);
  IO_STATUS_BLOCK io;
  NTSTATUS status = Nt().set(handle, &io, info, static_cast<ULONG>(buffer.size()), FileRenameInformationClass);
  return status >= 0 || Fail(Nt().errorOf(status));
}

bool IdentityOf(Handle handle, Identity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandle(handle, &info) || !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
    return FailWithSystemError();
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity->changed = static_cast<uint64_t>(basic.ChangeTime.QuadPart);
  return true;
}

// The system's answer alone is not taken: a link that was not made has no reparse tag.
bool MakeSymbolicLink(const std::wstring& path, const std::wstring& target, bool toFolder) {
  constexpr DWORD Unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  DWORD flags = Unprivileged | (toFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  if (!CreateSymbolicLinkW(Extended(path).c_str(), target.c_str(), flags)) {
    DWORD error = GetLastError();
    return Fail(error == ERROR_INVALID_PARAMETER ? ERROR_PRIVILEGE_NOT_HELD : error);
  }
  HANDLE link = Create(At{nullptr, path}, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, NoFollow);
  Tagged t;
  bool made = link && TagOf(link, &t) && t.tag == IO_REPARSE_TAG_SYMLINK;
  if (link) CloseHandle(link);
  return made || Fail(ERROR_PRIVILEGE_NOT_HELD);
}

bool DeletePath(const std::wstring& fullPath) { return DeleteFileW(Extended(fullPath).c_str()) || FailWithSystemError(); }

std::wstring FullPath(const std::wstring& path) {
  return PathCall(path, [](const wchar_t* p, wchar_t* b, DWORD n) { return GetFullPathNameW(p, n, b, nullptr); });
}

std::wstring ShortPath(const std::wstring& fullPath) { return Plain(PathCall(Extended(fullPath), GetShortPathNameW)); }

std::wstring LongPath(const std::wstring& fullPath) { return Plain(PathCall(Extended(fullPath), GetLongPathNameW)); }

bool SameNames(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Plain: the current folder takes no "\\?\" form, and none longer than the classic limit.
bool SetCurrentFolder(const std::wstring& fullPath) { return SetCurrentDirectoryW(fullPath.c_str()) || FailWithSystemError(); }

std::wstring CurrentFolder() {
  return Plain(PathCall(L"", [](const wchar_t*, wchar_t* b, DWORD n) { return GetCurrentDirectoryW(n, b); }));
}
}  // namespace sys
