// The entries ahead of the walk, decoded by workers while the walk goes on. At each local entry
// the walk looks at the records behind it, as it will read them, and hands each file entry it
// will most likely write to a worker, with a file without a name in the entry's folder (or the
// nearest one above it that is there already). Where the walk then comes to such an entry, after every decision and
// question a run on one thread makes, the worker's output is passed on in the same steps as the
// entry's own decoding would pass it: the same meter moves and abort polls, in the same order,
// and the same message where it failed. Jobs of entries the walk passes by are let go.
#pragma once
#include <cstdint>

#include "extract/chunks_ahead.h"
#include "extract/entry_plan.h"
#include "extract/workers.h"

// At the start of a run, whose records stay under `bound`: workers start where the machine
// calls for them, at the first run; where none does, the encrypted entries ahead are queued for
// `decryptAhead`, the program thread's helper.
void StartEntriesAhead(const RecordBoundRecord& bound, ChunksAheadRecord* decryptAhead);
// At the end of a run, or where it was aborted: every job let go, its file (without a name)
// closed.
void ForgetEntriesAhead();
// At the local entry `entry` (its record's bytes at `recordBytes`): jobs of the entries before
// it are let go, the entry itself handed to all workers where it is large and its split index
// holds, and the entries behind it to workers as far as jobs go.
void LookAheadForWorkers(const EntryPlan& entry, const uint8_t* recordBytes);
// Every job let go; false where there was none. A write here that found the disk full may then
// be made again.
bool LetGoEntriesAhead();
// The current entry's job, or nullptr where its data are decoded here: a job whose worker could
// not make its file, or whose file was made above the entry's folder where a file stands in
// that folder's place (CurrentEntry.folderThere), is let go.
DecodeJob* CurrentEntryJob();
// Whether the job's entry has the run's password: once the worker checked it. A worker that
// could not read the entry's header reports that as the header check would.
bool JobPasswordMatches(DecodeJob& job);
// The job's file, which the caller now owns: it has no name until it is complete, so a run that
// ends before leaves nothing of it.
HFILE TakeJobFile(DecodeJob& job);
// The current entry's data from its job: the worker's passes are passed on, and the file left
// as decoding here would leave it, up to its checks. False for a split entry whose ranges did
// not decode as its index says: the entry is to be decoded here from its start, into the same
// file, the first *shown full buffers' passes not made again.
bool PassJobOutputOn(DecodeJob& job, uint32_t* shown);
