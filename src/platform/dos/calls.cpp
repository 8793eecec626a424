// The services that are the same on every host: the call log, the extended error, the transfer
// area, and the classic and long-name forms over the host's side (answers.h).
#include <pthread.h>

#include <cstring>

#include "platform/dos/answers.h"
#include "platform/keyboard.h"

namespace {
std::vector<DosCall> callLog;
bool logging;  // from the first ClearDosCallLog on: a run does not grow a log nobody reads

// Threads beside the program's read the archive and write files too.
pthread_mutex_t logLock = PTHREAD_MUTEX_INITIALIZER;

// What the last failed service of this thread knows beyond AX (service 59h), and what the
// last host error mapped to, for the failure it is about to report.
struct ExtendedError {
  WORD answered, extended;
};
thread_local ExtendedError lastFailure, lastMapped;
}  // namespace

void Log(WORD function, DWORD count) {
  if (!logging) return;
  pthread_mutex_lock(&logLock);
  callLog.push_back({function, count});
  pthread_mutex_unlock(&logLock);
}

DosResult Ok(WORD ax) { return {false, ax}; }

DosResult Failed(WORD code) {
  lastFailure = {code, lastMapped.answered == code ? lastMapped.extended : code};
  lastMapped = {};
  return {true, code};
}

void NoteMappedError(WORD answered, WORD extended) { lastMapped = {answered, extended}; }

bool LongNamesAnswer() { return CurrentSystemProfile() != SystemProfile::Windows31; }

const std::vector<DosCall>& DosCallLog() { return callLog; }
void ClearDosCallLog() {
  callLog.clear();
  logging = true;
}

DosResult DosGetExtendedError(WORD* answered) {
  Log(DosFnGetExtendedError);
  *answered = lastFailure.answered;
  return Ok(lastFailure.extended);
}

// Drive letters are parts of the paths: selecting one is accepted and changes nothing.
DosResult DosSelectDisk(BYTE) {
  Log(DosFnSelectDisk);
  return Ok(26);
}

DosResult DosGetDta(void** area) {
  static void* current;
  Log(DosFnGetDta);
  *area = current;
  return Ok(0);
}

DosResult DosSetDta(void*) {
  Log(DosFnSetDta);
  return Ok(0);
}

DosResult DosMakeDir(const char* path) {
  Log(DosFnMakeDir);
  return MakeDirectory(path);
}

DosResult DosChangeDir(const char* path) {
  Log(DosFnChangeDir);
  return ChangeDirectory(path);
}

DosResult DosCreate(const char* path, WORD) {
  Log(DosFnCreate);
  return OpenPath(path, 2, true, true);
}

DosResult DosOpen(const char* path, BYTE mode) {
  Log(DosFnOpen);
  return OpenPath(path, mode, false, false);
}

DosResult DosRead(WORD handle, void* buffer, WORD count) {
  DWORD done;
  DosResult r = DosReadLarge(handle, buffer, count, &done);
  return r.carry ? r : Ok(static_cast<WORD>(done));
}

DosResult DosWrite(WORD handle, const void* buffer, WORD count) {
  DWORD done;
  DosResult r = DosWriteLarge(handle, buffer, count, &done);
  return r.carry ? r : Ok(static_cast<WORD>(done));
}

DosResult DosFindFirst(const char* path, WORD) {
  Log(DosFnFindFirst);
  return FindEntry(path, true, 0);
}

DosResult DosGetAttributes(const char* path) {
  Log(DosFnGetAttributes);
  return AttributesOf(path);
}

DosResult DosLongMakeDir(const char* path) {
  Log(DosFnLongMakeDir);
  return LongNamesAnswer() ? MakeDirectory(path) : Failed(DosNoLongNameService);
}

DosResult DosLongChangeDir(const char* path) {
  Log(DosFnLongChangeDir);
  return LongNamesAnswer() ? ChangeDirectory(path) : Failed(DosNoLongNameService);
}

// Folders are found only when the allowed attributes name them; the search handle needs no
// closing here.
DosResult DosLongFindFirst(const char* path, WORD allowed, WORD, void*) {
  Log(DosFnLongFindFirst);
  constexpr WORD FolderAttribute = 0x10;
  return LongNamesAnswer() ? FindEntry(path, !(allowed & FolderAttribute), 1) : Failed(DosNoLongNameService);
}

DosResult DosLongGetAttributes(const char* path) {
  Log(DosFnLongGetAttributes);
  return LongNamesAnswer() ? AttributesOf(path) : Failed(DosNoLongNameService);
}

DosResult DosLongFindClose(WORD) {
  Log(DosFnLongFindClose);
  return LongNamesAnswer() ? Ok(0) : Failed(DosNoLongNameService);
}

DosResult DosLongExtendedOpen(const char* path, WORD mode, WORD, WORD action) {
  Log(DosFnLongExtendedOpen);
  if (!LongNamesAnswer()) return Failed(DosNoLongNameService);
  return OpenPath(path, mode, (action & 0x10) != 0, (action & 0x0F) == 0x02);
}

// subfunction 1: the short form, 2: the long one; 260 bytes of OEM at most.
DosResult DosLongGetPathName(BYTE subfunction, const char* path, char* result) {
  Log(DosFnLongGetPathName);
  if (!LongNamesAnswer()) return Failed(DosNoLongNameService);
  std::string form;
  DosResult found = HostPathForm(subfunction, path, &form);
  if (found.carry) return found;
  std::string oem = HostToOem(form);
  if (oem.size() >= 260) return Failed(DosPathNotFound);
  std::memcpy(result, oem.c_str(), oem.size() + 1);
  return Ok(0);
}

DosResult DosLongVolumeInfo(const char*, char* fileSystemName, WORD nameSize, WORD* flags) {
  Log(DosFnLongVolumeInfo);
  if (!LongNamesAnswer()) return Failed(DosNoLongNameService);
  const char* name = HostFileSystem(flags);
  if (nameSize > 0) std::strncpy(fileSystemName, name, nameSize - 1);
  return Ok(0);
}
