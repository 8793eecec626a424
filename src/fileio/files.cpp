/*
 * Wraps the DOS-style services, which answer with a carry flag and a code in AX, in calls that
 * report failure by their return value. The DOS code normally goes into LastDosError and a coarser
 * one into LastFileError, both separate for each thread. Services on paths copy the path into a
 * private buffer and let MapDosError derive the coarse code; most of those on handles go through
 * HandleFailure.
 */
#include "fileio/files.h"

#include <cstring>

#include "fileio/dos_calls.h"
#include "platform/keyboard.h"

thread_local WORD LastDosError;
thread_local WORD LastFileError;

namespace {
// Files a failed service as FileErrorBadHandle whatever DOS answered; the cause survives only in
// LastDosError.
int HandleFailure(DosResult result) {
  LastDosError = result.ax;
  LastFileError = FileErrorBadHandle;
  return -1;
}

bool RefusedFlags(WORD flags) {
  WORD access = flags & 3;
  return access == 3 || (flags & (OpenReserved | OpenUnsupported | OpenCommit)) || ((flags & OpenTruncate) && access == OpenReadOnly);
}

}  // namespace

bool ShortNamesOnly() {
  static bool decided, answer;
  if (!decided) {
    // The low byte of GetVersion is the major version and the next one the minor, so 0x0A03 is
    // Windows 3.10.
    answer = !(GetWinFlags() & WF_WINNT) && (GetVersion() & 0xFFFF) == 0x0A03;
    decided = true;
  }
  return answer;
}

// Reads LastDosError, which must have been set or cleared just before. A code of 3 gives
// FileErrorNotFound and -1; one without a case of its own, such as 32, falls to FileErrorAccess.
int MapDosError() {
  switch (LastDosError) {
    case 0: LastFileError = FileErrorNone; return 0;
    case 2:
    case 3: LastFileError = FileErrorNotFound; break;
    case 4: LastFileError = FileErrorTooManyOpen; break;
    default: LastFileError = FileErrorAccess;
  }
  return -1;
}

HFILE FileOpen(const char* ansiName, WORD flags, WORD) {
  char name[PathBufferSize];
  // Cleared here because the last return takes a nonzero value as a failed truncation.
  LastDosError = 0;
  if (!CopyPath(name, ansiName)) return MapDosError();
  AnsiToOem(name, name);
  if (RefusedFlags(flags)) {
    LastFileError = FileErrorInvalid;
    return -1;
  }
  WORD access = flags & 3;
  // The low digit 1 opens an existing file and 2 empties it; 0x10 creates a missing one.
  // OpenCreate with OpenTruncate gives 0x12.
  WORD action = ((flags & OpenTruncate) ? 0x02 : 0x01) | ((flags & OpenCreate) ? 0x10 : 0);
  bool usedLongService;
  DosResult open = LongOrClassic([&] { return DosLongExtendedOpen(name, access | 0x0040, 0, action); },
                                 [&] { return (flags & OpenCreate) ? DosCreate(name, 0) : DosOpen(name, static_cast<BYTE>(access)); },
                                 &usedLongService);
  if (open.carry) {
    LastDosError = open.ax;
    return MapDosError();
  }
  if (usedLongService) return open.ax;
  // The classic open takes no action code, so the file is emptied by hand: a DOS write of zero
  // bytes at the start cuts it there.
  if (flags & OpenTruncate) {
    DWORD position;
    DosResult seek = DosSeek(open.ax, 0, 0, &position);
    DosResult cut = seek.carry ? seek : DosWrite(open.ax, nullptr, 0);
    if (cut.carry) LastDosError = cut.ax;
  }
  return LastDosError ? MapDosError() : open.ax;
}

// A short count, as at the end of the file, is no failure here: callers compare the result with
// `count`.
int32_t FileReadLarge(HFILE handle, void* buffer, uint32_t count) {
  LastDosError = 0;
  DWORD done;
  DosResult r = DosReadLarge(static_cast<WORD>(handle), buffer, count, &done);
  return r.carry ? HandleFailure(r) : static_cast<int32_t>(done);
}

int32_t FileWriteLarge(HFILE handle, const void* buffer, uint32_t count) {
  LastDosError = 0;
  DWORD done;
  DosResult r = DosWriteLarge(static_cast<WORD>(handle), buffer, count, &done);
  if (r.carry) return HandleFailure(r);
  // A full disk shows as a short count without carry, so LastDosError stays 0 and only
  // LastFileError marks the failure.
  if (done != count) {
    LastFileError = FileErrorDiskFull;
    return -1;
  }
  return static_cast<int32_t>(done);
}

int32_t FileReadAt(HFILE handle, uint64_t offset, void* buffer, uint32_t count) {
  DWORD done;
  DosResult r = DosReadAt(static_cast<WORD>(handle), offset, buffer, count, &done);
  if (r.carry) return HandleFailure(r);
  LastDosError = 0;
  return static_cast<int32_t>(done);
}

int32_t FileWriteAt(HFILE handle, uint64_t offset, const void* buffer, uint32_t count) {
  DWORD done;
  DosResult r = DosWriteAt(static_cast<WORD>(handle), offset, buffer, count, &done);
  if (r.carry) return HandleFailure(r);
  LastDosError = 0;
  if (done != count) {
    LastFileError = FileErrorDiskFull;
    return -1;
  }
  return static_cast<int32_t>(done);
}

int FileRead(HFILE handle, void* buffer, uint16_t count) { return FileReadLarge(handle, buffer, count); }

int FileWrite(HFILE handle, const void* buffer, uint16_t count) { return FileWriteLarge(handle, buffer, count); }

int32_t FileSeek(HFILE handle, int32_t offset, int origin) {
  LastDosError = 0;
  if (origin > 2 || origin < 0) {
    LastFileError = FileErrorInvalid;
    return -1;
  }
  DWORD position;
  DosResult r = DosSeek(static_cast<WORD>(handle), static_cast<BYTE>(origin), offset, &position);
  return r.carry ? HandleFailure(r) : static_cast<int32_t>(position);
}

uint64_t FileSeekLarge(HFILE handle, uint64_t offset, int origin) {
  LastDosError = 0;
  if (origin > 2 || origin < 0) {
    LastFileError = FileErrorInvalid;
    return FileSeekFailed;
  }
  uint64_t position;
  DosResult r = DosSeekLarge(static_cast<WORD>(handle), static_cast<BYTE>(origin), offset, &position);
  if (!r.carry) return position;
  HandleFailure(r);
  return FileSeekFailed;
}

uint64_t FileSkip(HFILE handle, uint64_t bytes) { return FileSeekLarge(handle, bytes, 1); }

int FileClose(HFILE handle) {
  LastDosError = 0;
  DosResult r = DosClose(static_cast<WORD>(handle));
  return r.carry ? HandleFailure(r) : 0;
}

int SetPathDateTime(const char* path, WORD date, WORD time) {
  char buffer[PathBufferSize];
  LastDosError = 0;
  if (!CopyPath(buffer, path)) return MapDosError();
  return Outcome(DosSetPathDateTime(buffer, date, time));
}

// A failure gives the low byte of the DOS code rather than -1, and neither error variable is set
// here.
int SetFileDateTime(HFILE handle, WORD date, WORD time) {
  DosResult r = DosSetFileDateTime(static_cast<WORD>(handle), date, time);
  return r.carry ? (r.ax & 0xFF) : 0;
}
