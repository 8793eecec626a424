/*
 * Holds the two patchable blocks and reads 64-bit values through them: a 32-bit field equal to
 * ExtendedValue sends the reader to the extension, and any other value is the answer itself.
 */
#include "core/parameters.h"

// The only copies of the markers in the stub's file: the maker finds the block and its
// extension by them.
__attribute__((used)) volatile SfxParametersRecord SfxParameters = {{ParameterMarker[0], ParameterMarker[1], ParameterMarker[2], ParameterMarker[3],
                                                                  ParameterMarker[4], ParameterMarker[5], ParameterMarker[6], ParameterMarker[7]},
                                                                 0, 0, 0, 0, 0, 0};
__attribute__((used)) volatile SfxExtensionRecord SfxExtension = {{ExtensionMarker[0], ExtensionMarker[1], ExtensionMarker[2], ExtensionMarker[3],
                                                                 ExtensionMarker[4], ExtensionMarker[5], ExtensionMarker[6], ExtensionMarker[7]},
                                                                0, 0};

uint64_t EndRecordOffsetOfFile() {
  // Read once into a local, so the test and the result use the same volatile read. An offset of 0
  // passes through as 0.
  uint32_t offset = SfxParameters.EndRecordOffset;
  return offset == ExtendedValue ? SfxExtension.EndRecordOffset : offset;
}

uint64_t TotalSizeOfArchive() {
  uint32_t total = SfxParameters.TotalSize;
  return total == ExtendedValue ? SfxExtension.TotalSize : total;
}
