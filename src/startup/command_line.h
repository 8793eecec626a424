// The switches AUTO and NOAUTO, and the folder behind AUTO.
#pragma once

void ParseCommandLine(char* commandLine);
