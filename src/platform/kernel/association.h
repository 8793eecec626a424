// The system's file association where the INI file has none, in the INI form ("PROGRAM ^.zip"):
// on Linux the desktop's archive manager, on Windows the program that opens ZIP files.
#pragma once
#include <string>

bool SystemAssociation(const char* section, const char* key, std::string* value);
