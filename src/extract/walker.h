// A run: the archive's records read in file order from ZipOffset to the end record.
#pragma once

// The records walked in file order, each local entry's plan put into CurrentEntry (its name as
// stored in EntryPath) and handed to `takeEntry`; the walk goes on behind the entry however
// much of its data was read. 0 when the end record was reached, else the abort code with which
// the run ended.
int WalkArchive(void (*takeEntry)());
// A run of extraction below TargetFolder, its entries ahead decoded by workers where the
// machine calls for them.
int RunExtraction();
