// Names the system reads otherwise than as a file's name below the folder, and links it will
// not make: why, for the texts that refuse such an entry.
#include "fileio/files.h"
#include "platform/dos.h"
#include "platform/language.h"

// In the interface's language and the code page of the texts (1252).
const char* NameReadOtherwise(const char* oemName) {
  switch (DosNameReadOtherwise(oemName)) {
    case NameIsDevice: return InterfaceTextOf(InterfaceText::NameIsDevice);
    case NameHasDrive: return InterfaceTextOf(InterfaceText::NameHasDrive);
    case NameHasPrefix: return InterfaceTextOf(InterfaceText::NameHasPrefix);
    case NameHasStream: return InterfaceTextOf(InterfaceText::NameHasStream);
    case NameEndsInDotOrBlank: return InterfaceTextOf(InterfaceText::NameEndsInDotOrBlank);
    case NameHasReservedCharacter: return InterfaceTextOf(InterfaceText::NameHasReservedCharacter);
    case NameHasControlCharacter: return InterfaceTextOf(InterfaceText::NameHasControlCharacter);
    default: return nullptr;
  }
}

bool SymbolicLinksAllowed() { return DosSymbolicLinksAllowed(); }
