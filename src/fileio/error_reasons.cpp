// The system's reason for a failed file service, for the texts that report the failure: the
// project's own table, in the interface's language (ANSI), not the C library's.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fileio/files.h"
#include "platform/dos.h"
#include "platform/language.h"

namespace {
const char* ReasonOf(WORD code) {
  switch (code) {
    case 2: return InterfaceTextOf(InterfaceText::ReasonFileNotFound);
    case 3: return InterfaceTextOf(InterfaceText::ReasonPathNotFound);
    case 4: return InterfaceTextOf(InterfaceText::ReasonTooManyOpenFiles);
    case 5: return InterfaceTextOf(InterfaceText::ReasonAccessDenied);
    case DosErrorNoMemory: return InterfaceTextOf(InterfaceText::ReasonNoMemory);
    case DosErrorWriteProtected: return InterfaceTextOf(InterfaceText::ReasonWriteProtected);
    case DosErrorGeneralFailure: return InterfaceTextOf(InterfaceText::ReasonIoError);
    case DosErrorSharingViolation: return InterfaceTextOf(InterfaceText::ReasonFileInUse);
    case DosErrorDiskFull: return InterfaceTextOf(InterfaceText::ReasonDiskFull);
    case DosErrorFileExists: return InterfaceTextOf(InterfaceText::ReasonFileExists);
    case DosErrorNameTooLong: return InterfaceTextOf(InterfaceText::ReasonNameTooLong);
    case DosErrorFileTooLarge: return InterfaceTextOf(InterfaceText::ReasonFileTooLarge);
    case DosErrorThroughLink: return InterfaceTextOf(InterfaceText::ReasonLinkInPath);
    case DosErrorPrivilegeNotHeld: return InterfaceTextOf(InterfaceText::ReasonPrivilegeNotHeld);
    default: return "";
  }
}

// The extended error where it belongs to the failure at hand: a path refused before any service
// ran (too long for the buffers) leaves the one of an earlier failure.
WORD LastReasonCode() {
  if (LastFileError == FileErrorDiskFull) return DosErrorDiskFull;
  if (LastDosError == 0) return 0;
  WORD answered;
  WORD extended = DosGetExtendedError(&answered).ax;
  return answered == LastDosError ? extended : LastDosError;
}

const char* LastReason() {
  WORD code = LastReasonCode();
  return code ? ReasonOf(code) : "";
}
}  // namespace

bool LastFailureWasDiskFull() { return LastReasonCode() == DosErrorDiskFull; }

bool LastFailureWasNameTaken() { return LastReasonCode() == DosErrorFileExists; }

void AppendFileErrorReason(char* text, size_t size) {
  const char* reason = LastReason();
  size_t used = std::strlen(text);
  if (!*reason || used + 1 >= size) return;
  std::snprintf(text + used, size - used, "\n\n");
  used = std::strlen(text);
  std::snprintf(text + used, size - used, InterfaceTextOf(InterfaceText::Reason), reason);
}

const char* ReasonOfHostError(int error) {
  switch (error) {
    case ENOENT: return ReasonOf(2);
    case ENOTDIR: return ReasonOf(3);
    case EMFILE:
    case ENFILE: return ReasonOf(4);
    case ENOMEM: return ReasonOf(DosErrorNoMemory);
    case EROFS: return ReasonOf(DosErrorWriteProtected);
    case EIO: return ReasonOf(DosErrorGeneralFailure);
    case ENAMETOOLONG: return ReasonOf(DosErrorNameTooLong);
    case ELOOP: return ReasonOf(DosErrorThroughLink);
    default: return ReasonOf(5);
  }
}
