/*
 * Looks up the command that opens a file type in the registry, and asks the system for the user's
 * display languages. A registry value that cannot be read comes back as an empty string, so the
 * search simply moves on to the next place.
 */
#include "platform/windows/system/registry.h"

#include <windows.h>

#include <vector>

namespace sys {
namespace {
// A string value, one of the expandable kind with its variables filled in.
std::wstring Value(HKEY root, const std::wstring& key, const wchar_t* name) {
  DWORD size = 0;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return L"";
  // The size is in bytes. The extra zeroed element keeps the text terminated.
  std::vector<wchar_t> value(size / sizeof(wchar_t) + 1);
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS) return L"";
  return value.data();
}
}  // namespace

std::wstring OpenCommandOf(const std::wstring& extension) {
  std::wstring chosen = Value(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" + extension +
                                                     L"\\UserChoice", L"ProgId");
  // A chosen type without an open command falls through to the extension's own class, the default
  // value of its key.
  for (const std::wstring& type : {chosen, Value(HKEY_CLASSES_ROOT, extension, nullptr)}) {
    std::wstring command = type.empty() ? L"" : Value(HKEY_CLASSES_ROOT, type + L"\\shell\\open\\command", nullptr);
    if (!command.empty()) return command;
  }
  return L"";
}
std::vector<std::wstring> UserDisplayLanguages() {
  std::vector<std::wstring> languages;
  ULONG count = 0, size = 0;
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
    std::vector<wchar_t> names(size);
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size))
      for (const wchar_t* name = names.data(); *name; name += wcslen(name) + 1) languages.push_back(name);
  }
  // Falls back on the single interface language: 0x0407 becomes "de-DE".
  if (languages.empty()) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 0)
      languages.push_back(name);
  }
  return languages;
}
}  // namespace sys
