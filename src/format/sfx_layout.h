// What the stub and the maker agree on in a self-extractor's file: the parameter block that the
// maker patches into the stub's initialised data, found by its marker, and the limits of the
// header block's strings.
#pragma once
#include <cstdint>

// Occurs exactly once in a stub's file: in the parameter block itself.
constexpr uint8_t ParameterMarker[8] = {'Q', 'D', 'X', 0x01, 's', 'f', 'x', 0x02};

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

// The header block: deflated, at most HeaderBlockLimit bytes between the stub and the archive;
// NUL-terminated strings of at most these many bytes (the third is unused and empty).
constexpr unsigned HeaderBlockLimit = 1000;
constexpr unsigned LongestFolder = 260;
constexpr unsigned LongestRunCommand = 99;
constexpr unsigned LongestStartupMessage = 513;
constexpr unsigned LongestCaption = 64;
// A path the stub composes below the folder: the folder, "/" and the entry's name.
constexpr unsigned LongestPath = 259;
