/*
 * Chooses the interface language as an index: the maker's code if the stub has it, the user's
 * languages for the automatic setting, and 0 when nothing matches.
 */
#include "core/language.h"

#include <string>

#include "core/parameters.h"
#include "platform/language.h"

namespace {
constexpr const char* FallbackLanguage = "en";

std::string ChosenByTheMaker() {
  std::string chosen;
  // A code may fill the field with no zero behind it, so the size bounds the loop too.
  for (size_t i = 0; i < sizeof SfxLanguage.Chosen && SfxLanguage.Chosen[i]; i++) chosen += SfxLanguage.Chosen[i];
  return chosen;
}
}  // namespace

size_t LanguageForUser() {
  for (const std::string& code : UserLanguages())
    if (LanguageOfCode(code) < InterfaceLanguageCount) return LanguageOfCode(code);
  size_t fallback = LanguageOfCode(FallbackLanguage);
  return fallback < InterfaceLanguageCount ? fallback : 0;
}

size_t LanguageOfTheFile() {
  std::string chosen = ChosenByTheMaker();
  if (chosen == AutomaticLanguage) return LanguageForUser();
  size_t language = LanguageOfCode(chosen);
  return language < InterfaceLanguageCount ? language : 0;
}
