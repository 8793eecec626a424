// Starting other programs: the command after unpacking, and the archiver for ZIP files.
#pragma once

bool LaunchProgram(const char* commandLine);
bool StartArchiver();
// After a completed run: into the folder and start RunCommand; true when the dialog should end.
bool RunAfterUnpacking();
