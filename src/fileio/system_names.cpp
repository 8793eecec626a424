// Names the system reads otherwise than as a file's name below the folder, and links it will
// not make: why, for the texts that refuse such an entry.
#include "fileio/files.h"
#include "platform/dos.h"

// In the code page of the texts (1252).
const char* NameReadOtherwise(const char* oemName) {
  switch (DosNameReadOtherwise(oemName)) {
    case NameIsDevice: return "Windows liest einen Teil des Namens als Ger\xE4t (CON, PRN, AUX, NUL, COM1 bis COM9, LPT1 bis LPT9)";
    case NameHasDrive: return "der Name beginnt mit einem Laufwerk";
    case NameHasPrefix: return "der Name beginnt mit \\\\?\\ oder \\\\Server\\";
    case NameHasStream: return "ein Doppelpunkt nennt unter Windows einen Datenstrom";
    case NameEndsInDotOrBlank: return "ein Teil des Namens endet mit Punkt oder Leerzeichen, die Windows fortl\xE4sst";
    case NameHasReservedCharacter: return "der Name enth\xE4lt eines der Zeichen < > \" | ? *, die Windows nicht zul\xE4sst";
    case NameHasControlCharacter: return "der Name enth\xE4lt ein Steuerzeichen";
    default: return nullptr;
  }
}

bool SymbolicLinksAllowed() { return DosSymbolicLinksAllowed(); }
