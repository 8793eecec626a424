// The platform's settings: environment variables, an empty one counting as unset.
#pragma once
#include <string>

std::string PlatformSetting(const char* name, const std::string& fallback = "");
