// What the stub and the maker agree on in a self-extractor's file: the parameter block that the
// maker patches into the stub's initialised data, found by its marker, its extension for 64-bit
// values, and the limits of the header block's strings.
#pragma once
#include <cstdint>

// A marker occurs exactly once in a stub's file: in its record itself. A build that keeps
// constants as objects of their own (unoptimised, sanitized) would store a plain copy too, so
// the markers are written here only masked and unmasked byte by byte at compile time.
struct MarkerBytes {
  uint8_t bytes[8];
};
constexpr uint8_t MarkerMask = 0xA5;
constexpr MarkerBytes Unmasked(const MarkerBytes& masked) {
  MarkerBytes plain{};
  for (int i = 0; i < 8; i++) plain.bytes[i] = static_cast<uint8_t>(masked.bytes[i] ^ MarkerMask);
  return plain;
}
constexpr MarkerBytes Masked(const char (&text)[9]) {
  MarkerBytes masked{};
  for (int i = 0; i < 8; i++) masked.bytes[i] = static_cast<uint8_t>(text[i] ^ MarkerMask);
  return masked;
}
constexpr MarkerBytes ParameterMarkerMasked = Masked("QDX\x01sfx\x02");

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

// The extension of the parameter block, in a stub that unpacks archives beyond 4 GiB: behind the
// block in the stub's initialised data, found by its own marker, which occurs exactly once in such
// a stub; both fields are 0 in the stub's file. The maker fills them only in a self-extractor whose
// end record's offset or total size is 0xFFFFFFFF or more, and then writes 0xFFFFFFFF into the
// block's field of that value. A field of the block that holds 0xFFFFFFFF is read from here; the
// record is covered by StubCrc like the rest of the stub. A stub without the record is never given
// such an archive.
constexpr MarkerBytes ExtensionMarkerMasked = Masked("QDX\x01x64\x02");
constexpr uint32_t ExtendedValue = 0xFFFFFFFF;

#pragma pack(push, 1)
struct SfxExtensionRecord {
  uint8_t Marker[8];
  uint64_t EndRecordOffset;  // of the end record, as the block's; 0 means that it is not verified
  uint64_t TotalSize;
};
#pragma pack(pop)
static_assert(sizeof(SfxExtensionRecord) == 24, "the extension record is 24 bytes");

// The language record, in a stub that speaks more than German: behind the extension in the
// stub's initialised data, found by its own marker, which occurs exactly once in such a stub.
// The build writes the codes of the stub's languages into Available ("de en", blank-separated,
// the default first); the maker writes its choice into Chosen: a code of Available, "auto" (the
// receiver's locale chooses when the self-extractor starts), or nothing (the default). Covered
// by StubCrc like the rest of the stub. A stub without the record speaks German only.
constexpr MarkerBytes LanguageMarkerMasked = Masked("QDX\x01lng\x02");
constexpr char AutomaticLanguage[] = "auto";

#pragma pack(push, 1)
struct SfxLanguageRecord {
  uint8_t Marker[8];
  char Chosen[8];      // NUL-terminated
  char Available[48];  // NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(SfxLanguageRecord) == 64, "the language record is 64 bytes");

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
