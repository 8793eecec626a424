// The system's reason for a failed file service, for the texts that report the failure.
#include <cstring>

#include "fileio/files.h"
#include "platform/dos.h"

namespace {
// In the code page of the texts (1252).
const char* ReasonOf(WORD code) {
  switch (code) {
    case 2: return "Datei nicht gefunden";
    case 3: return "Pfad nicht gefunden";
    case 4: return "Zu viele offene Dateien";
    case 5: return "Zugriff verweigert";
    case DosErrorNoMemory: return "Nicht gen\xFCgend Speicher";
    case DosErrorWriteProtected: return "Schreibgesch\xFCtzt";
    case DosErrorGeneralFailure: return "E/A-Fehler";
    case DosErrorSharingViolation: return "Datei wird verwendet";
    case DosErrorDiskFull: return "Datentr\xE4ger voll";
    case DosErrorFileExists: return "Datei ist bereits vorhanden";
    case DosErrorNameTooLong: return "Name zu lang";
    case DosErrorFileTooLarge: return "Datei zu gro\xDF";
    case DosErrorThroughLink: return "Verkn\xFCpfung im Pfad";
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

void AppendFileErrorReason(char* text, size_t size) {
  const char* reason = LastReason();
  size_t used = std::strlen(text);
  if (!*reason || used + 1 >= size) return;
  char* end = text + used;
  size_t room = size - used;
  std::strncat(end, "\n\nGrund: ", room - 1);
  std::strncat(end, reason, room - 1 - std::strlen(end));
  std::strncat(end, ".", room - 1 - std::strlen(end));
}
