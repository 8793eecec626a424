// One local entry: its path below the target folder, the prompts, and its data written out.
#pragma once

void ExtractEntry();
void DecodeEntryData();
// The checksum text for the current entry, with the checksum of what was written so far.
[[noreturn]] void ReportDamagedEntry();
