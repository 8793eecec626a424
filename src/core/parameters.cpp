#include "core/parameters.h"

namespace {
constexpr SfxParametersRecord InitialParameters() {
  SfxParametersRecord p{};
  for (int i = 0; i < 8; i++) p.Marker[i] = Unmasked(ParameterMarkerMasked).bytes[i];
  return p;
}
constexpr SfxExtensionRecord InitialExtension() {
  SfxExtensionRecord x{};
  for (int i = 0; i < 8; i++) x.Marker[i] = Unmasked(ExtensionMarkerMasked).bytes[i];
  return x;
}
}  // namespace

// The only copies of the markers in the stub's file: the maker finds the block and its
// extension by them.
__attribute__((used)) volatile SfxParametersRecord SfxParameters = InitialParameters();
__attribute__((used)) volatile SfxExtensionRecord SfxExtension = InitialExtension();

uint64_t EndRecordOffsetOfFile() {
  uint32_t offset = SfxParameters.EndRecordOffset;
  return offset == ExtendedValue ? SfxExtension.EndRecordOffset : offset;
}

uint64_t TotalSizeOfArchive() {
  uint32_t total = SfxParameters.TotalSize;
  return total == ExtendedValue ? SfxExtension.TotalSize : total;
}
