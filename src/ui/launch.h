// Starting other programs: the command after unpacking, and the archiver for ZIP files.
#pragma once
#include <cstddef>

#include "platform/kernel.h"

bool LaunchProgram(const char* commandLine);
bool StartArchiver();
// After a completed run: into the folder, and RunCommand held to start once the display is
// gone; true when the dialog should end.
bool RunAfterUnpacking();
// Catalogue text 8 for a command that could not start.
void FormatLaunchFailure(char* text, size_t size, UINT result, const char* commandLine);
