// Encrypted entries read and decrypted by a helper thread ahead of their decoding, in a ring of
// buffers: a large entry of a worker's, or, where the program's thread decodes alone, the
// encrypted entries the walk comes to next. The keystream of the traditional kind is one chain
// of dependent steps, as long as the decoding itself, and an AES entry's keys take as long as a
// small entry's decoding: side by side the two take the time of the longer one.
//
// The helper takes the entries in the order queued: an entry whose header is still to be
// checked has it read first (the traditional keys from the password then stand behind it; an
// AES entry's keys are derived from its salt), then its data a chunk at a time, as far as the
// ring has room. The thread that queues them takes the chunks, the front entry's in order.
//
// Who owns what. An entry's fields are set before it is queued; from then on the helper alone
// reads and decrypts its data (and, for AES, takes the authentication code) until it has been
// taken or let go: its keys, where it reads and the buffers it fills are the helper's. Its
// header is read by whichever thread claims it under the record's hand-off (the caller does
// where it would otherwise wait); `headerRead`, `failed` and the chunks pass under the hand-off.
#pragma once
#include <cstdint>

#include "codecs/zip_aes.h"
#include "codecs/zipcrypt.h"
#include "format/zip_format.h"
#include "platform/threads.h"

// Encrypted data of this many bytes or more are decrypted ahead on a worker.
constexpr uint64_t DecryptAheadFrom = uint64_t{1} << 20;
constexpr int ChunksAheadRing = 8;
constexpr int EntriesAheadQueued = 8;

struct AheadEntryRecord {
  uint64_t record;          // the entry's local header: its name
  uint64_t at;              // where the helper reads next: the header, then the data
  uint64_t left;            // data bytes not yet read
  uint8_t headerLength;     // of the encryption header still to be read (0: the keys are given)
  uint8_t strength;         // AES's, or 0 for the traditional kind
  ZipKeysRecord keys;       // the traditional kind's
  ZipAesRecord* aes;        // AES: where its keys are (derived here where the header is read here)
  const char* password;     // the run's, where the header is read here
  uint8_t header[AesLargestSaltSize + AesVerifierSize];  // as read: traditional decrypted, AES as stored
  bool headerRead;          // the header is read and the keys stand behind it
  bool headerClaimed;       // a thread reads it and derives its keys now
  bool failed;              // a read came short, or the keys could not be had:
  bool keysFailed;
  uint64_t serial;          // the order queued, which each of its chunks carries
};

struct ChunksAheadRecord {
  HandOff handOff;
  uint8_t* buffers[ChunksAheadRing];
  uint32_t lengths[ChunksAheadRing];
  uint64_t owners[ChunksAheadRing];  // the serial of the entry a chunk is of
  bool helperStarted;
  AheadEntryRecord entries[EntriesAheadQueued];  // queued, oldest first from `first`
  ZipAesRecord aesKeys[EntriesAheadQueued];      // the keys derived here, one for each place
  int first, count;
  uint64_t queued;           // entries queued so far
  uint32_t filled, taken;    // chunks decrypted, chunks handed over
  bool busy;                 // the helper works outside the lock, for the entry of this serial:
  uint64_t busySerial;
};

// The record's buffers and helper thread, at the first call; false where there are none to be
// had (the caller then decrypts itself).
bool PrepareChunksAhead(ChunksAheadRecord& r);
// Queues an entry; false where the queue is full, or where `alone` asks for an empty one. `e.aes`
// may be left nullptr for an AES entry whose header is read here: one of the record's key sets is
// taken for it.
bool QueueChunksAhead(ChunksAheadRecord& r, AheadEntryRecord e, bool alone = false);
// The entry whose local header begins at `record`, where it is queued at the front; entries
// queued before it are let go first. nullptr where it is not queued.
AheadEntryRecord* FrontEntryAhead(ChunksAheadRecord& r, uint64_t record);
// Waits until the front entry's header has been read, meanwhile reading a header nobody works on
// (the front's, or the one farthest ahead); false where it could not be read (`keysFailed` says
// whether for want of memory for its keys).
bool AwaitHeaderAhead(ChunksAheadRecord& r, AheadEntryRecord& front);
// The front entry's next chunk, decrypted: its length (0 at the end of its data) and where it
// is; the chunk taken before is given back. -1 where the helper could not read it.
int32_t TakeChunkAhead(ChunksAheadRecord& r, uint8_t** bytes);
// The caller is done with the front entry: the rest of its data are not read.
void LetGoFrontEntryAhead(ChunksAheadRecord& r);
// Every entry let go, every key the helper holds wiped; returns once it works on none.
void StopChunksAhead(ChunksAheadRecord& r);
