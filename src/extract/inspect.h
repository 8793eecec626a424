// Runs that only look at the archive, for --list and --test: every local entry is read as a
// run of extraction reads it, and nothing is written.
#pragma once

enum class RunPurpose { Extract, List, Test };
extern RunPurpose CurrentRunPurpose;

// A run over the archive for the purpose; true when it reached the end record.
bool InspectArchive(RunPurpose purpose);
// For the walker's current entry: listed on standard output, or decoded into nothing and its
// checksum compared. False when the entry's data is still to be skipped.
bool InspectEntry();
