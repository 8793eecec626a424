// The parameter block in the stub's initialised data, which the maker patches in each
// self-extractor. The stub reads it only from its loaded copy.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct SfxParametersRecord {
  uint8_t Marker[8];
  uint32_t StubCrc;
  uint32_t ZipOffset;
  uint32_t HeaderBlockOffset;
  uint32_t EndRecordOffset;
  uint32_t TotalSize;
  uint16_t Flags;
};
#pragma pack(pop)
static_assert(sizeof(SfxParametersRecord) == 30, "the parameter block is 30 bytes");

enum : uint16_t {
  Use3dControls = 0x0001,
  OverwriteDefault = 0x0002,
  WarnNoLongNames = 0x0008,
  CaptionInHeader = 0x0010,
  PasswordRequired = 0x0100,
  AutoDefault = 0x0200,
};

// volatile: the values are the file's, patched after the build, never the compiler's.
extern volatile SfxParametersRecord SfxParameters;

inline bool FlagSet(uint16_t flag) { return (SfxParameters.Flags & flag) != 0; }
