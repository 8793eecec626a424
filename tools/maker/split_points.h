// The split index of an entry that the maker deflated in pieces that decode on their own (its
// libdeflate path): room for it is made in the entry's local extra field before its header is
// first written, and it is filled in behind the last piece, when the header is written again.
// One part covers several pieces of a very large entry (MostSplitParts at most); the parts'
// CRC-32s are left out of an encrypted entry's index, whose plain data they would tell of.
#pragma once
#include <vector>

#include "format/split_index.h"
#include "maker/zip_records.h"

struct SplitPoints {
  uint32_t room = 0;  // the parts its block has room for; 0 where the entry has none
  bool crcs = false;
  std::vector<SplitPartRecord> pieces;  // where each piece begins, and its CRC-32
  uint64_t compressed = 0, uncompressed = 0;  // the pieces' lengths so far
};

// Room for the index of an entry whose file claims `claimedSize` bytes, in pieces of
// `pieceSize`.
void ReserveSplitIndex(SplitPoints& s, ZipEntry& e, uint64_t claimedSize, size_t pieceSize, bool crcs);
void AddSplitPiece(SplitPoints& s, uint64_t compressedLength, uint64_t uncompressedLength, uint32_t crc);
// The index written into the room made for it, from the pieces as they came; `kept` false for
// an entry whose data are no longer those pieces (stored instead): it is left with no parts.
void FillSplitIndex(const SplitPoints& s, ZipEntry& e, bool kept);
