// One local entry: its path below the target folder, the prompts, and its data written out.
#pragma once

void ExtractEntry();
void DecodeEntryData();
