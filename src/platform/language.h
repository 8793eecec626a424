// The language the interface speaks: one of the build's (platform/interface_texts.h, made from
// po/), chosen once at start before anything is shown, and what the user asks for.
#pragma once
#include <string>
#include <vector>

#include "platform/interface_texts.h"

// The build's language of this code ("de"); InterfaceLanguageCount where it has none.
size_t LanguageOfCode(const std::string& code);
// The language from now on; the first of the build's (German) until one is set.
void SetInterfaceLanguage(size_t language);
size_t InterfaceLanguage();
// A text in the language: ansi texts in code page 1252, host texts in UTF-8.
const char* InterfaceTextOf(InterfaceText id);
// A text with its arguments, formatted as printf formats them (%s, %lu, %u).
std::string InterfaceFormatted(InterfaceText id, ...);

// The languages the user asks for, the one wanted most first, each as a code ("de" of
// "de_AT.UTF-8", "C" of the C locale). On Linux LANGUAGE's list where it is set, else the first
// of LC_ALL, LC_MESSAGES and LANG that is set; where none is, the system's (SystemLanguages).
std::vector<std::string> UserLanguages();
// The languages the system's own settings ask for, as codes: none on Linux, where the environment
// is all there is; on Windows the user's display languages ("de" of "de-DE").
std::vector<std::string> SystemLanguages();
