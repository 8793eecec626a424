// Where an entry's file goes and how it gets there: the folders it needs, made and noted for
// the run; the overwrite question about a file there already; the entry's file, which has no
// name until it is complete and checked, and its naming, which replaces a file there.
#pragma once
#include "extract/path_table.h"
#include "fileio/files.h"

// The entry's file while it is written, the temporary name it has ("" while it has none), and
// whether it was made with its mode already.
extern HFILE OutputFile;
extern char OutputTemporary[TemporaryPathSize];
extern bool OutputModeGiven;

// At the start of a run: nothing is known yet of the folders made and the files in use.
void PrepareEntries();
// At the end of a run: the folders it made forgotten.
void ForgetFoldersMade();
// The record of a folder this run made, by its path; nullptr where the run did not make it.
PathRecord* FolderMadeInRun(const char* path);

// On a composed path (OEM) below the target folder: the folders it needs are made (a folder
// that cannot be made ends the run, text 26). False where a file stands where one of them
// should be (the entry's file cannot be made then).
bool MakeFoldersFor(const char* path);
// Whether the run knows that nothing stands at the composed path: its folder is one this run
// made, and the run named nothing there. A name that another program takes meanwhile is met
// where the file is named.
bool PathFreeInRun(const char* path);
// False when the file there is to be kept (Cancel ends the run). Where the path is `free`
// (PathFreeInRun), nothing is asked of the system.
bool MayOverwritePath(const char* path, bool free = false);
// A file there that cannot be opened for writing ends the run with text 22, as the system's
// create would (call it after MayOverwritePath).
void RefuseReadOnlyPath(const char* path);

// The current entry's file, in the folder of its composed path: without a name where the
// system has such files, else under a temporary name beside it. HFILE_ERROR where it cannot
// be made (LastDosError says why).
HFILE CreateOutputFile();
// OutputFile, complete and checked, takes the current entry's name: at once where no file has
// it, else through a temporary name that replaces the file there; then it is closed. False,
// with nothing done, where the overwrite decision found the path free and a file has taken it
// since: the caller asks about it as about any file there, and names the file again.
bool NameOutputFile();
// OutputFile closed, its temporary (where it has one) removed: an old file there stays as it was.
void DiscardOutputFile();
