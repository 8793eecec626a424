// One local entry: its path below the target folder, the prompts, and its data written out.
#pragma once
#include "core/catalogue.h"

// At the start of a run: nothing is known yet of the folders made and the files in use.
void PrepareEntries();
void ExtractEntry();
void DecodeEntryData();
// The current entry's data into the output stream, once the streams are reset for it.
void CopyStoredData();
void InflateData();
// The checksum text for the current entry, with the checksum of what was written so far.
[[noreturn]] void ReportDamagedEntry();

// On the current entry's composed path.
void MakeAnsiPath();
void MakeMissingFolders();
// False when the entry is to be skipped; Cancel ends the run.
bool MayOverwrite();
// A file there that cannot be opened for writing is kept: the run ends with text 22, as the
// system's create would end it. Call it after MayOverwrite.
void RefuseReadOnlyFile();
[[noreturn]] void FailNaming(TextId text, const char* argument);
// The same for a file service that failed, with the system's reason appended.
[[noreturn]] void FailFileService(TextId text, const char* argument);
