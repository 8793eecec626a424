#include "startup/parameters.h"

// The only copy of the marker in the stub's file: the maker finds the block by it.
__attribute__((used)) volatile SfxParametersRecord SfxParameters = {{'Q', 'D', 'X', 0x01, 's', 'f', 'x', 0x02}, 0, 0, 0, 0, 0, 0};
