// Runs that only look at the archive, for --list and --test: every local entry is read as a
// run of extraction reads it, and nothing is written.
#pragma once

enum class InspectPurpose { List, Test };

// A run over the archive for the purpose; true when it reached the end record.
bool InspectArchive(InspectPurpose purpose);
