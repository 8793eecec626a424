// The program that opens ZIP files on Windows, in the INI form the archiver button reads: its
// short path (which has no blanks) and "^.zip".
#include <string>
#include <vector>

#include "platform/kernel/association.h"
#include "platform/text.h"
#include "platform/user.h"
#include "platform/windows/places.h"
#include "platform/windows/system/files.h"
#include "platform/windows/system/registry.h"
#include "platform/windows/utf16.h"

bool SystemAssociation(const char* section, const char* key, std::string* value) {
  if (lstrcmpi(section, "Extensions") != 0 || lstrcmpi(key, "zip") != 0) return false;
  std::vector<std::string> words;
  if (!SplitCommandLine(Utf8Of(sys::OpenCommandOf(L".zip")), &words) || words.empty()) return false;
  std::wstring full = FullWin32Path(words[0]);
  std::string program = full.empty() ? "" : Utf8Of(sys::ShortPath(full));
  if (program.empty() || program.find(' ') != std::string::npos) return false;
  *value = program + " ^.zip";
  return true;
}
