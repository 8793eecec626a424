// The platform's settings: environment variables, an empty one counting as unset.
#pragma once
#include <string>

std::string PlatformSetting(const char* name, const std::string& fallback = "");
// Sets or removes a variable of the process's environment (what a program started later inherits).
void SetPlatformSetting(const char* name, const char* value);
void ClearPlatformSetting(const char* name);
