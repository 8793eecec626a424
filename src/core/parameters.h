// The parameter block in the stub's initialised data, which the maker patches in each
// self-extractor, its extension for archives beyond 4 GiB and the language record. The stub
// reads them only from its loaded copy.
#pragma once
#include <cstdint>

#include "format/sfx_layout.h"

// volatile: the values are the file's, patched after the build, never the compiler's.
extern volatile SfxParametersRecord SfxParameters;
extern volatile SfxExtensionRecord SfxExtension;
extern volatile SfxLanguageRecord SfxLanguage;

inline bool FlagSet(uint16_t flag) { return (SfxParameters.Flags & flag) != 0; }

// The end record's offset (0: not checked) and the total unpacked size, from the extension
// where the block's own field stands for it.
uint64_t EndRecordOffsetOfFile();
uint64_t TotalSizeOfArchive();
