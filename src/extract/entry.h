// One local entry: its path below the target folder, the prompts, and its data written out.
#pragma once
#include <cstdint>

// With CurrentEntry filled by the walk: the entry extracted, skipped or refused.
void ExtractEntry();
// The current entry's file made, filled (here or by a worker), checked, dated and named.
void DecodeEntryData();
// An encrypted entry's header against the run's password: no password or a wrong one ends the run.
void CheckEntryPassword();
// A method the decoders do not have ends the run (text 23).
void CheckEntryMethod();
// Once the current entry's data are decoded: its authentication code (AES) and its checksum
// `crc` against those the archive keeps; where they differ the run ends.
void CheckEntryIntact(uint32_t crc, bool codeMatches);
