/*
 * Holds the records that the maker patches, each starting out with its unmasked marker, and reads
 * two sizes from them, turning to the extension where the block's 32-bit value is ExtendedValue.
 */
#include "core/parameters.h"

#include "platform/interface_texts.h"

namespace {
// Constant evaluation puts the marker's plain bytes into the initialised data; filled in at
// start-up, they would not be in the file to be found.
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
constexpr SfxLanguageRecord InitialLanguage() {
  static_assert(sizeof InterfaceLanguageList <= sizeof(SfxLanguageRecord::Available), "the languages' codes fit the record");
  SfxLanguageRecord r{};
  for (int i = 0; i < 8; i++) r.Marker[i] = Unmasked(LanguageMarkerMasked).bytes[i];
  for (size_t i = 0; i < sizeof InterfaceLanguageList; i++) r.Available[i] = InterfaceLanguageList[i];
  return r;
}
}  // namespace

// The only copies of the markers in the stub's file: the maker finds the block, its extension
// and the language record by them.
__attribute__((used)) volatile SfxParametersRecord SfxParameters = InitialParameters();
__attribute__((used)) volatile SfxExtensionRecord SfxExtension = InitialExtension();
__attribute__((used)) volatile SfxLanguageRecord SfxLanguage = InitialLanguage();

uint64_t EndRecordOffsetOfFile() {
  // One read of the volatile field serves both the test and the result; a value other than
  // ExtendedValue is the offset itself.
  uint32_t offset = SfxParameters.EndRecordOffset;
  return offset == ExtendedValue ? SfxExtension.EndRecordOffset : offset;
}

uint64_t TotalSizeOfArchive() {
  uint32_t total = SfxParameters.TotalSize;
  return total == ExtendedValue ? SfxExtension.TotalSize : total;
}
