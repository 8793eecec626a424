/*
 * Looks language codes up in the build's parallel tables of codes and names, and joins them into
 * lists in the order of those tables. The automatic choice is handled apart from the tables:
 * KnownLanguage and LanguageSpoken test for it first, and LanguageChoiceList and LanguageWords put
 * it last.
 */
#include "maker/languages.h"

#include "format/sfx_layout.h"
#include "platform/interface_texts.h"

bool KnownLanguage(const std::string& choice) {
  if (choice == AutomaticLanguage) return true;
  for (const char* code : InterfaceLanguageCodes)
    if (choice == code) return true;
  return false;
}

std::string LanguageName(const std::string& code) {
  for (size_t i = 0; i < InterfaceLanguageCount; i++)
    if (code == InterfaceLanguageCodes[i]) return InterfaceLanguageNames[i];
  return code;
}

std::string LanguageChoiceList() {
  std::string codes;
  for (const char* code : InterfaceLanguageCodes) codes += std::string(code) + ", ";
  return codes + AutomaticLanguage;
}

std::string LanguageWords() {
  std::string words;
  for (const char* code : InterfaceLanguageCodes) words += std::string(code) + " ";
  return words + AutomaticLanguage;
}

std::string LanguagesWithNames() {
  std::string choices;
  for (const char* code : InterfaceLanguageCodes)
    choices += (choices.empty() ? "" : ", ") + std::string(code) + " (" + LanguageName(code) + ")";
  return choices;
}

std::string LanguageSpoken(const std::string& choice, const std::vector<std::string>& available) {
  if (choice != AutomaticLanguage) return LanguageName(choice);
  std::string names;
  // One name stands alone, since i == 0 is tested first; two give "A or B", three "A, B or C".
  for (size_t i = 0; i < available.size(); i++)
    names += (i == 0 ? "" : i + 1 == available.size() ? " or " : ", ") + LanguageName(available[i]);
  return "the receiver's language (" + names + ")";
}
