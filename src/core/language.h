// Which of its languages a self-extractor speaks, unless the receiver asks for one.
#pragma once
#include <cstddef>

// The maker's choice in the language record: its language, or for "auto" the receiver's
// (LanguageForUser); the default where it names none the stub has.
size_t LanguageOfTheFile();
// The first of the user's languages that the stub has; else English, as for the C locale.
size_t LanguageForUser();
