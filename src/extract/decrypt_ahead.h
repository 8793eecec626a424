// Decryption of encrypted input on a second thread. The entry being decoded comes first: the
// chunk the decoder reads and the one read ahead of it, in file order, a piece at a time, with
// ZipKeys. Then the first chunks of the entries behind it, which the thread reads itself and
// decrypts with keys of their own, so that it has work while the program's own thread writes,
// names and dates files. A queued chunk's bytes and keys belong to that thread until the chunk
// is done; everything a user sees stays on the program's own thread.
#pragma once
#include <cstdint>

#include "codecs/zipcrypt.h"
#include "fileio/files.h"

// Entries whose first chunks may be queued ahead at a time.
constexpr int EntriesAhead = 6;

// Queues `count` bytes at `bytes` of the entry being decoded behind its chunks queued before.
void QueueDecrypting(uint8_t* bytes, uint32_t count);
// Waits until more than `taken` bytes of the chunk at `bytes` are decrypted, or all of them;
// returns how many are.
uint32_t WaitForDecrypted(const uint8_t* bytes, uint32_t taken);
// Waits until the entry's queued chunks are decrypted, so that ZipKeys and its buffers may be used.
void FinishDecrypting();

// Queues an entry's 12-byte encryption header at `offset` of `file` and the `count` bytes of
// data behind it, which the thread reads into `bytes` without moving the file's position and
// decrypts starting from `passwordKeys`. A chunk still queued in `bytes` is waited for first.
void QueueEntryAhead(HFILE file, uint64_t offset, uint8_t* bytes, uint32_t count, const ZipKeysRecord& passwordKeys);
// Waits for the chunk ahead in `bytes`; true when it was read at `offset` and holds `count`
// bytes, and its header left the keys at `headerKeys`: ZipKeys then continue behind it, and it
// is the entry's first chunk. Call it after FinishDecrypting.
bool TakeEntryAhead(const uint8_t* bytes, uint64_t offset, uint32_t count, const ZipKeysRecord& headerKeys);
// Waits until every queued chunk is done, so that all buffers may be used or freed.
void FinishEntriesAhead();
