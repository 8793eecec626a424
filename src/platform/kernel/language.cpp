/*
 * Keeps the chosen interface language as an index into the text tables. The setter turns an index
 * out of range into 0, which includes the count LanguageOfCode returns for an unknown code, so
 * lookups need no check.
 */
#include "platform/language.h"

#include <cstdarg>
#include <cstdio>

namespace {
size_t current;
}  // namespace

size_t LanguageOfCode(const std::string& code) {
  for (size_t i = 0; i < InterfaceLanguageCount; i++)
    if (code == InterfaceLanguageCodes[i]) return i;
  return InterfaceLanguageCount;
}

void SetInterfaceLanguage(size_t language) { current = language < InterfaceLanguageCount ? language : 0; }

size_t InterfaceLanguage() { return current; }

const char* InterfaceTextOf(InterfaceText id) { return InterfaceTexts[current][static_cast<size_t>(id)]; }

std::string InterfaceFormatted(InterfaceText id, ...) {
  va_list arguments, again;
  va_start(arguments, id);
  // The measuring pass uses up the first list, so the writing pass needs its own copy.
  va_copy(again, arguments);
  int length = std::vsnprintf(nullptr, 0, InterfaceTextOf(id), arguments);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(&text[0], text.size() + 1, InterfaceTextOf(id), again);
  va_end(again);
  va_end(arguments);
  return text;
}
