#include "maker/split_points.h"

#include <zlib.h>

#include <algorithm>

void ReserveSplitIndex(SplitPoints& s, ZipEntry& e, uint64_t claimedSize, size_t pieceSize, bool crcs) {
  uint64_t pieces = (claimedSize + pieceSize - 1) / pieceSize;
  uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(pieces, MostSplitParts));
  // Room stays for the ZIP64 block in front of it.
  if (room < 2 || e.localExtra.size() + SplitIndexBlockSize(room) > 0xFFFF - 20) return;
  s.room = room;
  s.crcs = crcs;
  size_t at = e.localExtra.size();
  e.localExtra.resize(at + SplitIndexBlockSize(room));
  WriteSplitIndexBlock(e.localExtra.data() + at, nullptr, 0, room, crcs);
}

void AddSplitPiece(SplitPoints& s, uint64_t compressedLength, uint64_t uncompressedLength, uint32_t crc) {
  s.pieces.push_back({s.compressed, s.uncompressed, crc});
  s.compressed += compressedLength;
  s.uncompressed += uncompressedLength;
}

// Piece j falls in part j * parts / pieces: the parts hold whole pieces, as many in each as
// can be, their CRC-32s combined.
void FillSplitIndex(const SplitPoints& s, ZipEntry& e, bool kept) {
  if (!s.room) return;
  size_t pieces = s.pieces.size();
  uint32_t count = kept ? static_cast<uint32_t>(std::min<size_t>(pieces, s.room)) : 0;
  std::vector<SplitPartRecord> parts;
  for (size_t j = 0; j < pieces && count; j++) {
    size_t part = j * count / pieces;
    const SplitPartRecord& piece = s.pieces[j];
    uint64_t length = (j + 1 < pieces ? s.pieces[j + 1].uncompressed : s.uncompressed) - piece.uncompressed;
    if (part == parts.size()) parts.push_back(piece);
    else parts.back().crc = static_cast<uint32_t>(crc32_combine(parts.back().crc, piece.crc, static_cast<z_off_t>(length)));
  }
  // Other blocks may have been put in front of it since (the AES block).
  ForEachExtraBlock(e.localExtra, [&](uint16_t tag, size_t at, size_t) {
    if (tag == SplitIndexTag) WriteSplitIndexBlock(e.localExtra.data() + at - 4, parts.data(), count, s.room, s.crcs);
  });
}
