// One local entry as the walk reads it: the record that travels with the entry, to the walk's
// decisions, to the workers and to the listing and the test. What the record says is checked
// once, where it is read, and each rule about an entry (its sizes, encryption, check byte,
// method, kind) lives here.
#pragma once
#include <cstdint>

#include "codecs/zip_aes.h"
#include "codecs/zipcrypt.h"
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
static_assert(LocalHeaderSize == 4 + sizeof(LocalHeaderFields), "a local header is its signature and fixed part");

struct EntryPlan {
  LocalHeaderFields header;  // an AES entry's method is the real one, from its AES block
  uint64_t record;           // where its local header begins
  uint64_t dataOffset;       // where its data begin: the encryption header or salt first
  // The sizes in 64 bits: the header's, or its ZIP64 block's. compressedSize counts all of the
  // entry's data, the encryption header (or salt, verifier and authentication code) included.
  uint64_t compressedSize, uncompressedSize;
  uint64_t nextRecord;  // where the record after the entry begins
  bool zip64;           // the local extra has a ZIP64 block: the data descriptor is 24 bytes
  bool encrypted;       // flag bit 0; before the first run, whether the archive asks for a password
  bool hasDescriptor;   // flag bit 3
  // An AES entry's strength (1 to 3; 0 for every other entry) and whether it keeps the CRC-32
  // of its plain data (AE-1).
  uint8_t aesStrength;
  bool aesKeepsCrc;
  // The split index of the local extra field (SplitIndexTag), where its fixed part reads: where
  // its data begin, counted from the record's start; 0 parts where there is none.
  uint32_t splitIndexAt;
  uint16_t splitParts;
  // From the local extra field's Unix block (0x756E), where its checksum is right.
  bool hasUnixMode;
  uint16_t unixMode;
  char linkTarget[EntryPathSize];  // "" when the block holds none, or one too long for it
  char name[EntryPathSize];        // as stored
};

// The bound a record must stay under: the end record's offset where it is checked, else the
// end of the file.
struct RecordBoundRecord {
  uint64_t end;
  bool endRecord;
};

enum class PlanRead { Whole, Damaged, CutShort };

// The plan of the local entry at `record` from `bytes`: its header from the signature, its name
// (shorter than EntryPathSize) and its extra field. Damaged where the extra field or the sizes
// are damage, CutShort where the data reach past the end of the file (without an end record to
// go by). Every size is checked against the room left before the bound, so no sum can wrap.
PlanRead ReadEntryPlan(const uint8_t* bytes, uint64_t record, const RecordBoundRecord& bound, EntryPlan* plan);

// Encryption header (or salt and verifier) in front of the data, and an AES entry's
// authentication code behind them.
uint32_t EncryptionHeaderLength(const EntryPlan& plan);
// The bytes the decoder takes: the data less what the encryption puts around them.
uint64_t DecodedDataSize(const EntryPlan& plan);
// The traditional kind's check of the password: the last byte of the decrypted header.
uint8_t PasswordCheckByte(const EntryPlan& plan);
// The keys `password` gives an entry of AES `strength` (0: the traditional kind) whose
// encryption header is `header` (EncryptionHeaderLength bytes, as stored): the traditional keys
// behind it, the header decrypted in place; AES's derived from its salt into `aes`. False where
// AES's keys cannot be had.
bool KeysForHeader(const char* password, uint8_t strength, uint8_t* header, ZipKeysRecord& keys, ZipAesRecord* aes);
// Whether the header (as KeysForHeader left it) checks the password: the traditional check
// byte, or AES's verifier of the keys.
bool HeaderMatches(const EntryPlan& plan, const uint8_t* header, const ZipAesRecord& aes);
bool MethodSupported(const EntryPlan& plan);
// What the decoder of the entry's method may hold at most (0 for stored and deflated data,
// whose decoding takes no memory of its own): an LZMA dictionary or a Zstandard window no larger
// than the entry, and the library's own.
uint64_t DecoderMemoryOf(const EntryPlan& plan);
// The name ends with a separator: a folder entry.
bool IsFolderPlan(const EntryPlan& plan);
// The entry is a symbolic link, and the system makes links.
bool MakesLink(const EntryPlan& plan);
// The mode the entry's file gets once it is complete: its Unix mode, else 0666 less the umask.
uint16_t FileModeOf(const EntryPlan& plan);

// A range of an entry's data that decodes on its own, as its split index tells: where it begins
// and ends in the compressed data (behind the encryption header) and in the plain data, and
// the CRC-32 the index gives for it.
struct SplitRangeRecord {
  uint64_t compressedBegin, compressedEnd, uncompressedBegin, uncompressedEnd;
  uint32_t crc;
};
// The ranges of the entry whose record begins at `record` (its local header and extra field),
// at most `most` of them, of about the same size each; each index part is whole in one range.
// 0 where the index is not to be used: none, or one that cannot hold of the entry (a method
// other than deflate, the traditional encryption, parts out of order or outside the entry, a
// part that does not begin on an output buffer's boundary). `crcs`: whether the index gives the
// CRC-32s.
uint32_t ReadSplitRanges(const uint8_t* record, const EntryPlan& plan, uint32_t most, SplitRangeRecord* ranges, bool* crcs);

// The run's record of the entry being handled: its plan, and its path below the target folder.
struct CurrentEntryRecord : EntryPlan {
  char EntryPath[EntryPathSize];          // OEM: the name as stored, then the composed path
  char EntryPathAnsi[EntryPathSize + 1];  // its ANSI form, for the texts and the status line
  bool folderThere;                       // its folders made or found, no file in their place
};
extern CurrentEntryRecord CurrentEntry;

void MakeAnsiPath();
