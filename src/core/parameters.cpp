#include "core/parameters.h"

// The only copy of the marker in the stub's file: the maker finds the block by it.
__attribute__((used)) volatile SfxParametersRecord SfxParameters = {{ParameterMarker[0], ParameterMarker[1], ParameterMarker[2], ParameterMarker[3],
                                                                  ParameterMarker[4], ParameterMarker[5], ParameterMarker[6], ParameterMarker[7]},
                                                                 0, 0, 0, 0, 0, 0};
