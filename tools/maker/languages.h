// The languages a self-extractor can speak (those of the maker's build, from po/), and the
// choice that leaves it to the receiver's locale.
#pragma once
#include <string>
#include <vector>

constexpr const char* DefaultLanguage = "de";

// A code of the build's languages, or "auto".
bool KnownLanguage(const std::string& choice);
// "de, en, auto", and as the completion offers them, "de en auto".
std::string LanguageChoiceList();
std::string LanguageWords();
// "de (German), en (English)", for --help.
std::string LanguagesWithNames();
// What the summary says: "German", or for "auto" the stub's languages that the locale chooses among.
std::string LanguageSpoken(const std::string& choice, const std::vector<std::string>& available);
// The English name of a language's code ("German"); the code itself where the build has none.
std::string LanguageName(const std::string& code);
