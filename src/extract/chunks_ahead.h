// A large encrypted entry on a worker: its chunks read and decrypted by a helper thread of the
// worker's, ahead of the worker's decoding, in a ring of buffers. The keystream of the
// traditional kind is one chain of dependent steps, as long as the decoding itself; side by
// side the two take the time of the longer one.
//
// Who owns what. The worker starts the record with the entry's keys and input; from then on the
// helper alone reads, decrypts (and, for AES, takes the authentication code) until the worker
// stops it: the keys, the read position and the buffers it fills are the helper's. Chunks pass
// under the record's hand-off: `filled` is raised by the helper, `taken` by the worker.
#pragma once
#include <cstdint>

#include "codecs/zip_aes.h"
#include "codecs/zipcrypt.h"
#include "platform/threads.h"

// Encrypted data of this many bytes or more are decrypted ahead.
constexpr uint64_t DecryptAheadFrom = uint64_t{1} << 20;
constexpr int ChunksAheadRing = 3;

struct ChunksAheadRecord {
  HandOff handOff;
  uint8_t* buffers[ChunksAheadRing];
  uint32_t lengths[ChunksAheadRing];
  bool helperStarted;
  // The entry's, set before `active`.
  ZipKeysRecord keys;  // the traditional kind's, behind the header
  ZipAesRecord* aes;   // AES: the job's record; nullptr for the traditional kind
  uint64_t at, remaining;  // where the next chunk is read, and the bytes left to read
  uint32_t filled, taken;  // chunks decrypted, chunks handed to the decoder
  bool active;             // the helper works for an entry
  bool busy;               // it reads or decrypts a chunk outside the lock
  bool stop;               // the worker wants no more chunks
  bool failed;             // a read came short
};

// The record's buffers and helper thread, at the first call; false where there are none to be
// had (the worker then decrypts itself).
bool PrepareChunksAhead(ChunksAheadRecord& r);
// The helper begins with the entry's data at `at`, `length` bytes, with traditional keys or
// the AES record (its keys derived).
void StartChunksAhead(ChunksAheadRecord& r, uint64_t at, uint64_t length, const ZipKeysRecord& keys, ZipAesRecord* aes);
// The next chunk, decrypted: its length (0 at the end of the data) and where it is; the chunk
// taken before is given back. -1 where the helper could not read it.
int32_t TakeChunkAhead(ChunksAheadRecord& r, uint8_t** bytes);
// Returns once the helper has stopped working for the entry (at once where it was not).
void StopChunksAhead(ChunksAheadRecord& r);
