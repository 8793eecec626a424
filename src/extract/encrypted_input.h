// Encrypted input, of the traditional kind and AES. The entry being decoded is decrypted on a
// second thread a chunk ahead of the decoder; the first chunks of the encrypted entries behind
// it are read and decrypted there too (an AES entry's keys derived first), so that the thread
// has work while the program's own thread writes, names and dates files. The unit's state is a
// record of the caller's: the chunk buffers and every key the thread uses. ZipKeys is the
// program thread's alone (the header check). Everything a user sees stays on the program's
// thread.
#pragma once
#include <cstdint>

#include "codecs/zip_aes.h"
#include "codecs/zipcrypt.h"
#include "format/zip_format.h"
#include "platform/threads.h"

// Entries whose first chunks may be read ahead at a time.
constexpr int EntriesAhead = 6;
// The entry's chunk being read and the one read ahead of it, and the entries ahead.
constexpr int EncryptedSlotCount = 2 + EntriesAhead;

enum class SlotUse : uint8_t { Free, Reading, Next, Ahead };

struct EncryptedSlot {
  uint8_t* bytes;
  SlotUse use;
  uint8_t strength;  // AES: the entry's strength; 0: the traditional kind
  bool claimed;      // a thread works on it outside the lock
  bool read;         // its bytes are in (an entry ahead's are read by whoever works on it)
  bool failed;       // an entry ahead whose bytes could not be read or whose keys not derived
  uint32_t count;    // bytes in the slot
  uint32_t done;     // of them decrypted
  uint64_t order;    // when it was queued
  // An entry ahead's encryption header (traditional) or salt (AES), its data behind it.
  uint64_t headerOffset;
  ZipKeysRecord keys;        // traditional: from the password on, then behind its header and its chunk
  ZipKeysRecord headerKeys;  // traditional: behind its header: which password it was decrypted with
  ZipAesRecord* aes;         // AES: an entry ahead's keys, one of the record's
  uint8_t salt[AesLargestSaltSize];  // AES: the salt its keys were derived from

  bool Pending() const { return !read || done < count; }
};

// What the look ahead has done since the program started: entries whose first chunk was
// queued, those of them the walk took, and the most queued at one time; AES keys derived for
// entries ahead (by either thread) and by the header check of the entry itself.
struct EncryptedAheadCounts {
  uint32_t queued, taken, mostAtOnce;
  uint32_t derivedAhead, derivedAtEntry;
};

struct EncryptedInputRecord {
  HandOff handOff;
  EncryptedSlot slots[EncryptedSlotCount];
  // One set of AES keys for each slot and one for the entry being decoded; an entry's keys
  // taken from the slot they were derived ahead in trade places with the entry's set.
  ZipAesRecord aesKeys[EncryptedSlotCount + 1];
  ZipAesRecord* entryAes;
  ZipKeysRecord entryKeys;  // the traditional entry being decoded
  uint8_t entryStrength;    // the entry's kind, as a slot's strength
  EncryptedSlot* firstChunkAhead;  // the entry's first chunk, found ahead by its header check
  const char* password;     // the run's, for the keys of the entries ahead
  uint32_t taken;           // bytes of the Reading slot handed to the decoder
  uint64_t queued;          // slots queued so far, for their order
  uint64_t lookFrom;        // the first record the look ahead has not looked at
  bool started, noThread;
  bool entriesByWorkers;    // workers decode the entries ahead: no look ahead here
  EncryptedAheadCounts counts;
};

// The record's buffers, from the global heap; false when one is not to be had.
bool AllocateEncryptedInput(EncryptedInputRecord& r);
void FreeEncryptedInput(EncryptedInputRecord& r);

// True when the current entry's header (traditional: 12 bytes; AES: salt and verifier), read
// from ArchiveFile, matches the run's password. Its keys are then ready for its data, which
// CurrentEntry.compressedSize counts from then on (an AES entry's authentication code
// not among them).
bool CheckEncryptionHeader(EncryptedInputRecord& r);
// The current entry's data behind its header, InputStream.remaining bytes at the file's
// position, after CheckEncryptionHeader; `nextRecord` is where the record after the entry begins.
void StartEncryptedInput(EncryptedInputRecord& r, uint64_t nextRecord);
// The next decrypted bytes into InputStream; 0 at the end of the entry's data.
uint32_t RefillEncryptedInput(EncryptedInputRecord& r);
// An AES entry whose data have all been taken: whether the authentication code that follows
// them in ArchiveFile is the one they give. The entry's keys are wiped.
bool AuthenticationCodeMatches(EncryptedInputRecord& r);
// Until nobody works on the entry's chunks any more.
void FinishEncryptedInput(EncryptedInputRecord& r);
// At the end of a run: the entries read ahead are waited for and forgotten, every key wiped.
void ForgetEncryptedAhead(EncryptedInputRecord& r);
