// The names that Windows reads otherwise than as a file's name: devices in any folder, drives,
// prefixes that leave the folder, streams, the dots and blanks that it drops at the end of a
// part, and the characters it does not take.
#include <cctype>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/windows/places.h"
#include "platform/windows/system/files.h"
#include "platform/windows/system/process.h"
#include "platform/windows/temporaries.h"
#include "platform/windows/utf16.h"

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 and LPT1 to LPT9 (and with ¹, ², ³ for the
// digit), whatever follows a dot, blanks before it not counted.
bool IsDevice(const std::string& part) {
  std::string base = Upper(part.substr(0, part.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (base == device) return true;
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
  std::string digit = base.substr(3);
  return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

WORD PartReadOtherwise(const std::string& part) {
  if (part.empty() || part == "." || part == "..") return NameTakenAsItIs;
  for (unsigned char c : part) {
    if (c < 0x20) return NameHasControlCharacter;
    if (c == ':') return NameHasStream;
    if (std::strchr("<>\"|?*", c)) return NameHasReservedCharacter;
  }
  if (part.back() == '.' || part.back() == ' ') return NameEndsInDotOrBlank;
  return IsDevice(part) ? static_cast<WORD>(NameIsDevice) : static_cast<WORD>(NameTakenAsItIs);
}
}  // namespace

WORD DosNameReadOtherwise(const char* oemName) {
  std::string name = OemToHost(oemName);
  if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) return NameHasPrefix;
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return NameHasDrive;
  for (size_t start = 0; start <= name.size();) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) end++;
    if (WORD reason = PartReadOtherwise(name.substr(start, end - start))) return reason;
    start = end + 1;
  }
  return NameTakenAsItIs;
}

// Tried once, in the temporary folder: the system's own answer is not enough (Wine says it
// made a link that it did not make).
bool DosSymbolicLinksAllowed() {
  static const bool allowed = [] {
    std::wstring folder;
    if (!sys::EnvironmentValue(L"TEMP", &folder) || folder.empty()) return false;
    std::wstring link = sys::FullPath(folder + L"\\" + Utf16Of(TemporaryName()));
    bool made = !link.empty() && sys::MakeSymbolicLink(link, L"x", false);
    if (made) sys::DeletePath(link);
    return made;
  }();
  return allowed;
}
