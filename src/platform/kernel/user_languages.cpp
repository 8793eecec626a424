// The user's languages: the environment as gettext reads it for messages (on Windows too), then
// the system's settings.
#include "platform/language.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace {
// "de_AT.UTF-8@euro" is "de".
std::string LanguagePart(const std::string& locale) { return locale.substr(0, locale.find_first_of("_.@")); }
}  // namespace

std::vector<std::string> UserLanguages() {
  std::vector<std::string> languages;
  for (const std::string& entry : SplitFields(PlatformSetting("LANGUAGE"), ':'))
    if (!entry.empty()) languages.push_back(LanguagePart(entry));
  if (!languages.empty()) return languages;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string locale = PlatformSetting(name);
    if (!locale.empty()) return {LanguagePart(locale)};
  }
  return SystemLanguages();
}
