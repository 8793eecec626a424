// One local entry: its path below the target folder, the prompts, and its data written out.
#pragma once
#include "core/catalogue.h"

#include "extract/walker.h"
#include "platform/kernel.h"

struct DecodeJob;

// At the start of a run: nothing is known yet of the folders made and the files in use.
void PrepareEntries();
void ExtractEntry();
void DecodeEntryData();
// The current entry's data into the output stream, once the streams are reset for it.
void CopyStoredData();
void InflateData();
// An encrypted entry's header against the run's password: no password or a wrong one ends the run.
void CheckEntryPassword();
// Once the current entry's data are decoded: its authentication code (AES) and its checksum,
// as the job found them where a worker decoded the entry.
void CheckEntryIntact(const DecodeJob* job);
// A method other than stored or deflated ends the run.
void CheckEntryMethod();
// The complete output file dated and given its mode (where no worker did), closed and named.
void FinishOutputFile(const DecodeJob* job);
// The mode an entry's file gets once it is complete.
WORD OutputFileMode(const CurrentEntryRecord& e);
// The checksum text for the current entry, with the checksum of what was written so far (an
// AES entry's text says its encrypted data are damaged).
[[noreturn]] void ReportDamagedEntry();

// On a composed path (OEM) below the target folder: the folders it needs are made; false when
// the file there is to be kept (Cancel ends the run); a file there that cannot be opened for
// writing ends the run with text 22, as the system's create would (call it after
// MayOverwritePath).
void MakeFoldersFor(const char* path);
bool MayOverwritePath(const char* path);
void RefuseReadOnlyPath(const char* path);

// The same on the current entry's composed path, and its ANSI form made.
void MakeAnsiPath();
void MakeMissingFolders();
bool MayOverwrite();
void RefuseReadOnlyFile();
[[noreturn]] void FailNaming(TextId text, const char* argument);
// The same for a file service that failed, with the system's reason appended.
[[noreturn]] void FailFileService(TextId text, const char* argument);
