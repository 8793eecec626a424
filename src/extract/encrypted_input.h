// Encrypted input. The entry being decoded is decrypted on a second thread a chunk ahead of the
// decoder; the first chunks of the encrypted entries behind it are read and decrypted there too,
// so that the thread has work while the program's own thread writes, names and dates files.
// This unit owns the chunk buffers and every key the thread uses; ZipKeys is the program
// thread's alone (the header check). Everything a user sees stays on the program's thread.
#pragma once
#include <cstdint>

// Entries whose first chunks may be read ahead at a time.
constexpr int EntriesAhead = 6;

// The unit's buffers, from the global heap; false when one is not to be had.
bool AllocateEncryptedInput();
void FreeEncryptedInput();

// True when the current entry's 12-byte header, read from ArchiveFile, matches the run's
// password; ZipKeys then stand behind it.
bool CheckEncryptionHeader();
// The current entry's data behind its header, InputStream.remaining bytes at the file's
// position, continuing ZipKeys; `nextRecord` is where the record after the entry begins.
void StartEncryptedInput(uint64_t nextRecord);
// The next decrypted bytes into InputStream; 0 at the end of the entry's data.
uint32_t RefillEncryptedInput();
// Waits until the thread holds nothing of the entry's: its chunks and keys.
void FinishEncryptedInput();
// At the end of a run: the entries read ahead are waited for and forgotten.
void ForgetEncryptedAhead();

// What the look ahead has done since the program started: entries whose first chunk was
// queued, those of them the walk took, and the most queued at one time.
struct EncryptedAheadCounts {
  uint32_t queued, taken, mostAtOnce;
};
EncryptedAheadCounts CountsOfEncryptedAhead();
