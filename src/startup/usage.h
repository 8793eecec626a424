// What the self-extractor says on the shell: its usage and version, before anything starts,
// and why an unattended start without /AUTO extracted nothing.
#pragma once

// True when the first argument asks for the usage (--help, -h, /?) or the version, which
// are then written on standard output.
bool AnswerInformationRequest(const char* program, const char* firstArgument);
// After a run of the program with no one to answer the dialog: one line on standard error
// when nothing was unpacked because /AUTO was missing.
void NoteStartWithoutAuto(int exitCode);
