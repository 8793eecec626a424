// What a run put into the confining folder itself, by name and identity: a program named there
// by a bare name is run only where this run put it there, so that a file planted in a shared
// destination is never taken for the one meant.
#pragma once
#include <string>

#include "platform/dos/confinement.h"

// A new confining folder: nothing is placed in it yet.
void ForgetPlacedFiles();
// A file was renamed, or a link made, at `at`; noted where that is the confining folder itself.
void NotePlaced(const HostLocation& at);
// The run changed what it placed at `at` (gave it its date and time): while it is the same
// file or link, it is still the one placed.
void NoteChangedByRun(const HostLocation& at);
// True when the current folder is the confining folder and `name` there is still the file or
// link this run put there.
bool PlacedInCurrentFolder(const std::string& name);
