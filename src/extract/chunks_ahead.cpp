#include "extract/chunks_ahead.h"

#include <cstring>

#include "extract/archive_reader.h"
#include "extract/buffers.h"
#include "fileio/files.h"

namespace {
// Buffers in use: those decrypted and not yet taken, and the one the decoder works in.
bool RoomForAChunk(const ChunksAheadRecord& r) {
  return r.filled - r.taken + (r.taken > 0 ? 1 : 0) < static_cast<uint32_t>(ChunksAheadRing);
}

struct ChunkClaim {
  uint8_t* bytes;
  uint64_t at;
  uint32_t length;
};

void* RunChunksAhead(void* argument) {
  ChunksAheadRecord& r = *static_cast<ChunksAheadRecord*>(argument);
  for (;;) {
    ChunkClaim c = Await(
        r.handOff, [&] { return r.active && !r.stop && !r.failed && r.remaining > 0 && RoomForAChunk(r); },
        [&] {
          uint32_t length = r.remaining < InputChunkSize ? static_cast<uint32_t>(r.remaining) : InputChunkSize;
          ChunkClaim claim{r.buffers[r.filled % ChunksAheadRing], r.at, length};
          r.at += length;
          r.remaining -= length;
          r.busy = true;
          return claim;
        });
    bool read = FileReadAt(ArchiveFile, c.at, c.bytes, c.length) == static_cast<int32_t>(c.length);
    if (read && r.aes) ZipAesDecrypt(*r.aes, c.bytes, c.length);
    else if (read) DecryptWith(r.keys, c.bytes, c.length);
    Change(r.handOff, [&] {
      r.busy = false;
      if (!read) {
        r.failed = true;
        return;
      }
      r.lengths[r.filled % ChunksAheadRing] = c.length;
      r.filled++;
    });
  }
}
}  // namespace

bool PrepareChunksAhead(ChunksAheadRecord& r) {
  if (r.helperStarted) return true;
  for (uint8_t*& buffer : r.buffers) {
    if (!buffer) buffer = GlobalBuffer(InputChunkSize);
    if (!buffer) return false;
  }
  r.helperStarted = StartHelperThread(RunChunksAhead, &r);
  return r.helperStarted;
}

void StartChunksAhead(ChunksAheadRecord& r, uint64_t at, uint64_t length, const ZipKeysRecord& keys, ZipAesRecord* aes) {
  Change(r.handOff, [&] {
    r.keys = keys;
    r.aes = aes;
    r.at = at;
    r.remaining = length;
    r.filled = r.taken = 0;
    r.busy = r.stop = r.failed = false;
    r.active = true;
  });
}

int32_t TakeChunkAhead(ChunksAheadRecord& r, uint8_t** bytes) {
  return Change(r.handOff, [&]() -> int32_t {
    AwaitHeld(r.handOff, [&] { return r.filled > r.taken || r.failed || (r.remaining == 0 && !r.busy); });
    if (r.filled == r.taken) return r.failed ? -1 : 0;
    int at = static_cast<int>(r.taken % ChunksAheadRing);
    r.taken++;
    *bytes = r.buffers[at];
    return static_cast<int32_t>(r.lengths[at]);
  });
}

void StopChunksAhead(ChunksAheadRecord& r) {
  Change(r.handOff, [&] {
    if (!r.active) return;
    r.stop = true;
    AwaitHeld(r.handOff, [&] { return !r.busy; });
    r.active = false;
    r.aes = nullptr;
    std::memset(&r.keys, 0, sizeof r.keys);
  });
}
