// The parameter block in the stub's initialised data, which the maker patches in each
// self-extractor. The stub reads it only from its loaded copy.
#pragma once
#include <cstdint>

#include "format/sfx_layout.h"

// volatile: the values are the file's, patched after the build, never the compiler's.
extern volatile SfxParametersRecord SfxParameters;

inline bool FlagSet(uint16_t flag) { return (SfxParameters.Flags & flag) != 0; }
