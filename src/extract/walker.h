// A run: the archive's records read in file order from ZipOffset to the end record.
#pragma once
#include <cstdint>

#include "format/zip_format.h"

constexpr unsigned EntryPathSize = 260;

#pragma pack(push, 1)
struct LocalHeaderFields {
  uint16_t versionNeeded;
  uint16_t flags;
  uint16_t method;
  uint16_t modTime;
  uint16_t modDate;
  uint32_t crc;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
};
#pragma pack(pop)
static_assert(sizeof(LocalHeaderFields) == 26, "the local header's fixed part is 26 bytes");


struct CurrentEntryRecord {
  LocalHeaderFields header;  // an AES entry's method is the real one, from its AES block
  // The sizes in 64 bits: the header's, or its ZIP64 block's. compressedSize counts the entry's
  // data: the encryption header's 12 bytes come off it.
  uint64_t compressedSize, uncompressedSize;
  bool zip64;  // the local extra has a ZIP64 block: the data descriptor is 24 bytes
  bool encrypted;      // flag bit 0; before the first run, whether the archive asks for a password
  bool hasDescriptor;  // flag bit 3
  // An AES entry's strength (1 to 3; 0 for every other entry) and whether it keeps the CRC-32
  // of its plain data (AE-1).
  uint8_t aesStrength;
  bool aesKeepsCrc;
  char EntryPath[EntryPathSize];
  char EntryPathAnsi[EntryPathSize + 1];
  // From the local extra field's Unix block (0x756E), where its checksum is right.
  bool hasUnixMode;
  uint16_t unixMode;
  char linkTarget[EntryPathSize];  // "" when the block holds none, or one too long for it
  uint64_t nextRecord;             // where the record after the entry begins
};
extern CurrentEntryRecord CurrentEntry;

int RunExtraction();
static_assert(LocalHeaderSize == 4 + sizeof(LocalHeaderFields), "a local header is its signature and fixed part");
// The local entry at `offset` of ArchiveFile as the walk will read it (the name as stored),
// read without moving the file's position; false where no local header is there or the walk
// would find it damaged. Its next record always lies behind it, so a look that steps by them
// only moves forward.
bool PeekLocalEntry(uint64_t offset, CurrentEntryRecord* entry);
// What the streams do to the run: a failed read or write ends it with a message, the meter
// follows bytesDone every 65,536 bytes, and a key or click may end it after each output buffer.
[[noreturn]] void ReportReadError();
[[noreturn]] void ReportWriteError();
void ReportRunProgress();
void PollRunForAbort();
