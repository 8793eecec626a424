#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/dos/answers.h"
#include "platform/dos/confinement.h"
#include "platform/dos/pending_temporary.h"
#include "platform/dos/placed_files.h"
#include "platform/dos/released_files.h"
#include "platform/keyboard.h"

namespace {
// The extended error of an errno: the system's own reason, where AX has only "access denied".
WORD ExtendedErrorOf(int error, WORD answered) {
  switch (error) {
    case EROFS: return DosErrorWriteProtected;
    case ENOSPC:
    case EDQUOT: return DosErrorDiskFull;
    case EEXIST: return DosErrorFileExists;
    case EIO: return DosErrorGeneralFailure;
    case ENOMEM: return DosErrorNoMemory;
    case EBUSY:
    case ETXTBSY: return DosErrorSharingViolation;
    case ENAMETOOLONG: return DosErrorNameTooLong;
    case EFBIG: return DosErrorFileTooLarge;
    case ELOOP: return DosErrorThroughLink;
    default: return answered;
  }
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// errno as MS-DOS reports it; a missing file whose folder is missing too is "path not found".
WORD DosAnswerOf(int error, const std::string& path) {
  switch (error) {
    case ENOENT: {
      struct stat info;
      return !path.empty() && stat(ParentOf(path).c_str(), &info) != 0 ? DosPathNotFound : DosFileNotFound;
    }
    case ENOTDIR: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyFiles;
    case EBADF: return DosBadHandle;
    default: return DosAccessDenied;
  }
}

WORD DosError(int error, const std::string& path = "") {
  WORD answered = DosAnswerOf(error, path);
  NoteMappedError(answered, ExtendedErrorOf(error, answered));
  return answered;
}

DosResult OpenHost(const std::string& path, int flags) {
  HostLocation at(path);
  if (!at.Resolved()) return Failed(DosError(errno, path));
  struct stat info;
  if (fstatat(at.Folder(), at.Name(), &info, at.StatFlags()) == 0 && S_ISDIR(info.st_mode)) return Failed(DosAccessDenied);
  int fd = openat(at.Folder(), at.Name(), flags | at.OpenFlags() | O_CLOEXEC, 0666);
  return fd < 0 ? Failed(DosError(errno, path)) : Ok(static_cast<WORD>(fd));
}

int AccessFlags(WORD mode) { return (mode & 3) == 1 ? O_WRONLY : (mode & 3) == 2 ? O_RDWR : O_RDONLY; }

// Days from 1970-01-01 to the first of a month (proleptic Gregorian calendar, the month 1 to 12).
int64_t DaysToMonth(int64_t year, int month) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
  return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

// The fields of a packed MS-DOS date and time as the seconds of that time in UTC, fields out of
// range carried over as timegm carries them (month 0 is December of the year before).
int64_t AsUtc(WORD date, WORD time) {
  int64_t year = 1980 + (date >> 9);
  int month = ((date >> 5) & 15) - 1;  // -1 to 14
  year += month < 0 ? -1 : month / 12;
  month = (month + 12) % 12 + 1;
  int64_t days = DaysToMonth(year, month) + (date & 31) - 1;
  return days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
}

// The zone's offset found for a day (its number since 1970 in the high half, the offset in
// seconds in the low one; 0 for none). The C library's conversions take one lock for every
// thread, and most entries of an archive fall on a few days.
uint64_t zoneDay;
// The zone it was found in: TZ as it stood at the first conversion (the address of its value,
// which setenv and unsetenv change). Under another, each conversion finds its own offset.
const char zoneUnset = 0;
const char* zoneOfDay = &zoneUnset;

bool InZoneOfDay() {
  const char* zone = std::getenv("TZ");
  const char* unset = &zoneUnset;
  __atomic_compare_exchange_n(&zoneOfDay, &unset, zone, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
  return __atomic_load_n(&zoneOfDay, __ATOMIC_RELAXED) == zone;
}

// The moment of a local time, as mktime finds it. mktime reads the zone's file again at every
// call, localtime_r once per process; so the zone's offset gives the answer, and mktime
// decides only where the offset changes within two days, as a local time may be missing or
// twice there (no zone changes its offset by more than a day).
std::time_t MomentOfLocalTime(WORD date, WORD time) {
  constexpr std::time_t TwoDays = 2 * 86400;
  int64_t asUtc = AsUtc(date, time), day = asUtc / 86400;
  bool sameZone = InZoneOfDay();
  uint64_t known = __atomic_load_n(&zoneDay, __ATOMIC_RELAXED);
  if (sameZone && known && static_cast<int64_t>(known >> 32) == day) return asUtc - static_cast<int32_t>(known);
  std::tm local{};
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 63;
  local.tm_sec = (time & 31) * 2;
  local.tm_isdst = -1;
  std::time_t at = asUtc;
  std::tm probe;
  if (!localtime_r(&at, &probe)) return std::mktime(&local);
  std::time_t guess = asUtc - probe.tm_gmtoff;
  for (std::time_t near : {guess, guess - TwoDays, guess + TwoDays})
    if (!localtime_r(&near, &probe) || asUtc - probe.tm_gmtoff != guess) return std::mktime(&local);
  if (sameZone) __atomic_store_n(&zoneDay, static_cast<uint64_t>(day) << 32 | static_cast<uint32_t>(asUtc - guess), __ATOMIC_RELAXED);
  return guess;
}

// A packed MS-DOS date and time as the moment of that local time, for access and change alike.
void TimesOf(WORD date, WORD time, struct timespec times[2]) {
  std::time_t when = MomentOfLocalTime(date, time);
  times[0] = times[1] = {when, 0};
}

}  // namespace

DosResult MakeDirectory(const char* path) {
  std::string host = HostPathOf(path);
  HostLocation at(host);
  if (at.Resolved() && mkdirat(at.Folder(), at.Name(), 0777) == 0) return Ok(0);
  return Failed(DosError(errno, host));  // one that exists is "access denied", as MS-DOS says
}

DosResult ChangeDirectory(const char* path) {
  std::string host = HostPathOf(path);
  if ((IsConfiningFolder(host) ? fchdir(ConfiningFolderDescriptor()) : chdir(host.c_str())) == 0) return Ok(0);
  WORD error = DosError(errno, host);
  return Failed(error == DosFileNotFound ? static_cast<WORD>(DosPathNotFound) : error);
}

// Below the confining folder a link is found as a file, so that it is asked about and replaced.
DosResult FindEntry(const char* path, bool ordinaryFilesOnly, WORD searchHandle) {
  std::string host = HostPathOf(path);
  HostLocation at(host);
  struct stat info;
  bool found = at.Resolved() && fstatat(at.Folder(), at.Name(), &info, at.StatFlags()) == 0 &&
               (!ordinaryFilesOnly || S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
  if (found) return Ok(searchHandle);
  return Failed(DosError(ENOENT, host) == DosPathNotFound ? static_cast<WORD>(DosPathNotFound) : static_cast<WORD>(DosNoMoreFiles));
}

// A file is read-only where this process may not write it, as MS-DOS refuses to open a file
// with that attribute for writing.
DosResult AttributesOf(const char* path) {
  std::string host = HostPathOf(path);
  HostLocation at(host);
  struct stat info;
  if (!at.Resolved() || fstatat(at.Folder(), at.Name(), &info, at.StatFlags()) != 0) return Failed(DosError(errno, host));
  if (S_ISDIR(info.st_mode)) return Ok(0x10);
  bool readOnly = S_ISREG(info.st_mode) && faccessat(at.Folder(), at.Name(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS);
  return Ok(readOnly ? 0x01 : 0);
}

DosResult OpenPath(const char* path, WORD mode, bool create, bool truncate) {
  return OpenHost(HostPathOf(path), AccessFlags(mode) | (create ? O_CREAT : 0) | (truncate ? O_TRUNC : 0));
}

std::string HostPathOf(const char* oemPath) {
  std::string host = OemToHost(oemPath);
  for (char& c : host)
    if (c == '\\') c = '/';
  return host;
}

DosResult DosClose(WORD handle) {
  Log(DosFnClose);
  return close(handle) == 0 ? Ok(0) : Failed(DosBadHandle);
}

DosResult DosReadLarge(WORD handle, void* buffer, DWORD count, DWORD* done) {
  Log(DosFnRead, count);
  ssize_t got = read(handle, buffer, count);
  *done = got < 0 ? 0 : static_cast<DWORD>(got);
  return got < 0 ? Failed(DosError(errno)) : Ok(0);
}

DosResult DosReadAt(WORD handle, uint64_t offset, void* buffer, DWORD count, DWORD* done) {
  Log(DosFnReadAt, count);
  ssize_t got = offset > INT64_MAX ? (errno = EINVAL, -1) : pread(handle, buffer, count, static_cast<off_t>(offset));
  *done = got < 0 ? 0 : static_cast<DWORD>(got);
  return got < 0 ? Failed(DosError(errno)) : Ok(0);
}

DosResult DosWriteAt(WORD handle, uint64_t offset, const void* buffer, DWORD count, DWORD* done) {
  Log(DosFnWriteAt, count);
  *done = 0;
  ssize_t put = offset > INT64_MAX ? (errno = EINVAL, -1) : pwrite(handle, buffer, count, static_cast<off_t>(offset));
  if (put < 0) return errno == ENOSPC ? Ok(0) : Failed(DosError(errno));
  *done = static_cast<DWORD>(put);
  return Ok(0);
}

// A write of 0 bytes sets the file's length to the current position; a full disk answers
// with fewer bytes written, not with an error.
DosResult DosWriteLarge(WORD handle, const void* buffer, DWORD count, DWORD* done) {
  Log(DosFnWrite, count);
  *done = 0;
  if (count == 0) {
    off_t at = lseek(handle, 0, SEEK_CUR);
    return at < 0 || ftruncate(handle, at) != 0 ? Failed(DosError(errno)) : Ok(0);
  }
  ssize_t put = write(handle, buffer, count);
  if (put < 0) return errno == ENOSPC ? Ok(0) : Failed(DosError(errno));
  *done = static_cast<DWORD>(put);
  return Ok(0);
}

DosResult DosSeek(WORD handle, BYTE origin, int32_t offset, DWORD* position) {
  Log(DosFnSeek);
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin > 2) return Failed(1);
  off_t at = lseek(handle, offset, whence[origin]);
  if (at < 0) return Failed(errno == EBADF ? DosBadHandle : 25);
  *position = static_cast<DWORD>(at);
  return Ok(static_cast<WORD>(at));
}

DosResult DosSeekLarge(WORD handle, BYTE origin, uint64_t offset, uint64_t* position) {
  Log(DosFnSeek);
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin > 2) return Failed(1);
  off_t at = offset > INT64_MAX ? (errno = EINVAL, -1) : lseek(handle, static_cast<off_t>(offset), whence[origin]);
  if (at < 0) return Failed(errno == EBADF ? DosBadHandle : 25);
  *position = static_cast<uint64_t>(at);
  return Ok(0);
}

DosResult DosSetFileDateTime(WORD handle, WORD date, WORD time) {
  Log(DosFnSetFileDateTime);
  struct timespec times[2];
  TimesOf(date, time, times);
  return futimens(handle, times) == 0 ? Ok(0) : Failed(DosError(errno));
}

DosResult DosSetPathDateTime(const char* path, WORD date, WORD time) {
  Log(DosFnSetPathDateTime);
  std::string host = HostPathOf(path);
  HostLocation at(host);
  struct timespec times[2];
  TimesOf(date, time, times);
  if (!at.Resolved() || utimensat(at.Folder(), at.Name(), times, AT_SYMLINK_NOFOLLOW) != 0) return Failed(DosError(errno, host));
  NoteChangedByRun(at);
  return Ok(0);
}

DosResult DosSetFileMode(WORD handle, WORD mode) {
  Log(DosFnSetFileMode);
  return fchmod(handle, mode) == 0 ? Ok(0) : Failed(DosError(errno));
}

namespace {
// The umask can only be read by setting it: once, and put back at once.
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    mode_t old = umask(022);
    umask(old);
    return old;
  }();
  return mask;
}
}  // namespace

WORD DosDefaultFileMode() { return static_cast<WORD>(0666 & ~ProcessUmask()); }

DosResult DosSetFolderMode(const char* path, WORD mode) {
  Log(DosFnSetFolderMode);
  std::string host = HostPathOf(path);
  HostLocation at(host);
  int folder = at.Resolved() ? openat(at.Folder(), at.Name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (folder < 0) return Failed(DosError(errno, host));
  int changed = fchmod(folder, mode);
  int error = errno;
  close(folder);
  return changed == 0 ? Ok(0) : Failed(DosError(error, host));
}

// Made under a name of its own beside `path` and renamed over what stands there, so that a file
// it replaces stays until the link is in place.
DosResult DosMakeLink(const char* target, const char* path) {
  Log(DosFnMakeLink);
  std::string host = HostPathOf(path), hostTarget = HostPathOf(target);
  HostLocation at(host);
  if (!at.Resolved()) return Failed(DosError(errno, host));
  for (int attempt = 0; attempt < 16; attempt++) {
    std::string name = TemporaryName();
    if (name.empty()) return Failed(DosAccessDenied);
    HostLocation made(ParentOf(host) + "/" + name, at);
    if (!made.Resolved()) return Failed(DosError(errno, host));
    // No signal may end the program between the link's making and its rename.
    EndingSignalsHeld held;
    if (symlinkat(hostTarget.c_str(), made.Folder(), made.Name()) != 0) {
      if (errno == EEXIST) continue;
      return Failed(DosError(errno, host));
    }
    if (renameat(made.Folder(), made.Name(), at.Folder(), at.Name()) == 0) {
      NotePlaced(at);
      return Ok(0);
    }
    int error = errno;
    unlinkat(made.Folder(), made.Name(), 0);
    return Failed(DosError(error, host));
  }
  return Failed(DosAccessDenied);
}

DosResult DosCreateTemp(char* path, WORD) {
  Log(DosFnCreateTemp);
  std::string folder = HostPathOf(path);
  for (int attempt = 0; attempt < 16; attempt++) {
    std::string name = TemporaryName(), host = folder + name;
    HostLocation at(host);
    if (!at.Resolved()) return Failed(DosError(errno, host));
    if (name.empty()) return Failed(DosAccessDenied);
    EndingSignalsHeld held;
    int fd = openat(at.Folder(), at.Name(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return Failed(DosError(errno, host));
    RememberPendingTemporary(at.Folder(), at.Name(), host);
    std::strcat(path, name.c_str());
    return Ok(static_cast<WORD>(fd));
  }
  return Failed(DosAccessDenied);
}

namespace {
// Links the unnamed file `fd` at `name` in `folder`: by its descriptor where the program may
// (CAP_DAC_READ_SEARCH), else through /proc.
int LinkUnnamed(int fd, int folder, const char* name) {
  if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, proc.c_str(), folder, name, AT_SYMLINK_FOLLOW);
}

int OpenUnnamed(const std::string& folder) { return open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); }
}  // namespace

bool DosUnnamedFilesNamed() {
  // Tried once, in a folder of the system's own: a destination's folders are not touched.
  static const bool named = [] {
    const char* folder = std::getenv("TMPDIR");
    std::string tried = folder && *folder ? folder : "/tmp";
    int fd = OpenUnnamed(tried);
    if (fd < 0) return false;
    std::string name = tried + "/" + TemporaryName();
    bool linked = LinkUnnamed(fd, AT_FDCWD, name.c_str()) == 0;
    if (linked) unlink(name.c_str());
    close(fd);
    return linked;
  }();
  return named;
}

// Nobody but this process can open a file without a name, so it may have its mode from the
// start: where neither the umask nor a default ACL of the folder takes bits of it, no change
// of mode is needed later.
DosResult DosCreateUnnamed(const char* path, WORD mode, bool* modeGiven) {
  Log(DosFnCreateUnnamed);
  std::string folder = HostPathOf(path);
  HostLocation at(folder + "x");
  *modeGiven = false;
  if (!at.Resolved()) return Failed(DosError(errno, folder));
  mode_t bits = mode & 0777;
  bool given = at.Folder() != AT_FDCWD && (bits & ProcessUmask()) == 0 && at.FolderKeepsModes();
  int fd = at.Folder() == AT_FDCWD ? OpenUnnamed(folder) : openat(at.Folder(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, given ? bits : 0600);
  if (fd < 0) return Failed(DosError(errno, folder));
  *modeGiven = given;
  return Ok(static_cast<WORD>(fd));
}

DosResult DosOpenFolder(const char* path, bool* keepsModes) {
  Log(DosFnOpenFolder);
  std::string folder = HostPathOf(path);
  HostLocation at(folder + "x");
  *keepsModes = false;
  if (!at.Resolved()) return Failed(DosError(errno, folder));
  int fd = at.Folder() == AT_FDCWD ? open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                                   : fcntl(at.Folder(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return Failed(DosError(errno, folder));
  // Read here, before any other thread makes a file in the folder: reading it sets it a moment.
  ProcessUmask();
  *keepsModes = at.Folder() != AT_FDCWD && at.FolderKeepsModes();
  return Ok(static_cast<WORD>(fd));
}

DosResult DosCreateUnnamedIn(WORD folder, WORD mode, bool* modeGiven) {
  Log(DosFnCreateUnnamedIn);
  mode_t bits = mode & 0777;
  bool given = bits != 0 && (bits & ProcessUmask()) == 0;
  int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, given ? bits : 0600);
  *modeGiven = fd >= 0 && given;
  return fd < 0 ? Failed(DosError(errno)) : Ok(static_cast<WORD>(fd));
}

DosResult DosNameUnnamed(WORD handle, char* path) {
  Log(DosFnNameUnnamed);
  std::string folder = HostPathOf(path);
  for (int attempt = 0; attempt < 16; attempt++) {
    std::string name = TemporaryName(), host = folder + name;
    if (name.empty()) return Failed(DosAccessDenied);
    HostLocation at(host);
    if (!at.Resolved()) return Failed(DosError(errno, host));
    EndingSignalsHeld held;
    if (LinkUnnamed(handle, at.Folder(), at.Name()) != 0) {
      if (errno == EEXIST) continue;
      return Failed(DosError(errno, host));
    }
    RememberPendingTemporary(at.Folder(), at.Name(), host);
    std::strcat(path, name.c_str());
    return Ok(0);
  }
  return Failed(DosAccessDenied);
}

DosResult DosNameUnnamedAs(WORD handle, const char* path) {
  Log(DosFnNameUnnamedAs);
  std::string host = HostPathOf(path);
  HostLocation at(host);
  if (!at.Resolved() || LinkUnnamed(handle, at.Folder(), at.Name()) != 0) return Failed(DosError(errno, host));
  ForgetFolderAt(host);
  NotePlaced(at);
  return Ok(0);
}

DosResult DosRename(const char* from, const char* to) {
  Log(DosFnRename);
  std::string hostFrom = HostPathOf(from), hostTo = HostPathOf(to);
  HostLocation source(hostFrom), destination(hostTo, source);
  if (!source.Resolved() || !destination.Resolved()) return Failed(DosError(errno, hostTo));
  if (RenameReplacing(source.Folder(), source.Name(), destination.Folder(), destination.Name()) != 0)
    return Failed(DosError(errno, hostTo));
  ForgetFolderAt(hostFrom);
  ForgetFolderAt(hostTo);
  ForgetPendingTemporary(hostFrom);
  NotePlaced(destination);
  return Ok(0);
}

DosResult DosDelete(const char* path) {
  Log(DosFnDelete);
  std::string host = HostPathOf(path);
  HostLocation at(host);
  if (!at.Resolved() || unlinkat(at.Folder(), at.Name(), 0) != 0) return Failed(DosError(errno, host));
  ForgetPendingTemporary(host);
  return Ok(0);
}

void DosConfineToFolder(const char* path) { SetConfiningFolder(HostPathOf(path)); }

// Linux keeps one name per file, so the short and the long form are both the full path.
DosResult HostPathForm(BYTE, const char* path, std::string* form) {
  char resolved[PATH_MAX];
  if (!realpath(HostPathOf(path).c_str(), resolved)) return Failed(DosError(errno));
  *form = resolved;
  return Ok(0);
}

const char* HostFileSystem(WORD* flags) {
  *flags = VolumeLongNames | VolumeCasePreserved | VolumeCaseSensitive;
  return "LINUX";
}

WORD DosNameReadOtherwise(const char*) { return NameTakenAsItIs; }

bool DosSymbolicLinksAllowed() { return true; }
