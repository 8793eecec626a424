#include "extract/decrypt_ahead.h"

#include <pthread.h>
#include <signal.h>

namespace {
// Small enough that the decoder starts soon after a chunk arrives, large enough that handing
// a piece over costs little beside its keystream.
constexpr uint32_t PieceSize = 4096;
// The entry's two chunks and those of the entries ahead.
constexpr int SlotCount = 2 + EntriesAhead;

struct Chunk {
  uint8_t* bytes = nullptr;
  uint32_t count = 0;  // bytes of the chunk
  uint32_t done = 0;   // of them decrypted
  uint64_t order = 0;  // when it was queued
  ZipKeysRecord* keys = &ZipKeys;
  // An entry ahead's chunk, which the thread reads itself (file is HFILE_ERROR for the others).
  HFILE file = HFILE_ERROR;
  uint64_t offset = 0;  // of its encryption header
  bool read = false, failed = false;
  ZipKeysRecord ownKeys, headerKeys;

  bool Pending() const { return done < count; }
  bool Ahead() const { return file != HFILE_ERROR; }
};

// Plain POSIX threads: the standard library's thread classes would add their exception and
// start-up machinery to the stub.
struct Decryptor {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  Chunk chunks[SlotCount];
  uint64_t queued = 0;
  bool noThread = false;  // none could be started: chunks are decrypted as they are queued
};
Decryptor* decryptor;  // made with its thread at the first chunk, never destroyed

// The oldest pending chunk of the entry (`ahead` false) or of those ahead, leaving out the
// first `skipped` of `chosen`; nullptr when none is left.
Chunk* OldestPending(Decryptor* d, bool ahead, Chunk* const* chosen, int skipped) {
  Chunk* oldest = nullptr;
  for (Chunk& c : d->chunks) {
    bool taken = false;
    for (int i = 0; i < skipped; i++) taken = taken || chosen[i] == &c;
    if (c.Pending() && c.Ahead() == ahead && !taken && (!oldest || c.order < oldest->order)) oldest = &c;
  }
  return oldest;
}

// What a round decrypts side by side: the entry's oldest pending chunk (its chunks follow one
// another through ZipKeys), then entries ahead in the order queued.
int ChooseStreams(Decryptor* d, Chunk** chosen) {
  int n = 0;
  if (Chunk* own = OldestPending(d, false, chosen, 0)) chosen[n++] = own;
  while (n < MaxDecryptStreams) {
    Chunk* next = OldestPending(d, true, chosen, n);
    if (!next) break;
    chosen[n++] = next;
  }
  return n;
}

bool AnyPending(bool countAhead) {
  for (const Chunk& c : decryptor->chunks)
    if (c.Pending() && (countAhead || !c.Ahead())) return true;
  return false;
}

void WaitForChunk(const Chunk* c) {
  while (c->Pending()) pthread_cond_wait(&decryptor->changed, &decryptor->lock);
}

Chunk* ChunkAt(const uint8_t* bytes) {
  for (Chunk& c : decryptor->chunks)
    if (c.bytes == bytes) return &c;
  return nullptr;
}

// A buffer keeps its slot; a new one takes the oldest, which is done.
Chunk* SlotFor(const uint8_t* bytes) {
  Chunk* slot = ChunkAt(bytes);
  if (slot) return slot;
  slot = &decryptor->chunks[0];
  for (Chunk& c : decryptor->chunks)
    if (c.order < slot->order) slot = &c;
  return slot;
}

// An entry ahead's header and data, outside the lock: until the chunk is done, its fields are
// the thread's alone.
bool ReadEntryAhead(Chunk* c) {
  uint8_t header[EncryptionHeaderSize];
  if (FileReadAt(c->file, c->offset, header, EncryptionHeaderSize) != EncryptionHeaderSize) return false;
  if (FileReadAt(c->file, c->offset + EncryptionHeaderSize, c->bytes, c->count) != static_cast<int32_t>(c->count))
    return false;
  DecryptWith(c->ownKeys, header, EncryptionHeaderSize);
  c->headerKeys = c->ownKeys;
  return true;
}

// Entries ahead are read before their first round, outside the lock.
void ReadChosen(Chunk* const* chosen, int n) {
  for (int i = 0; i < n; i++) {
    Chunk* c = chosen[i];
    if (!c->Ahead() || c->read) continue;
    c->failed = !ReadEntryAhead(c);
    c->read = true;
  }
}

// One piece of each chosen chunk (as long as the shortest one left), outside the lock; returns
// the length of the piece.
uint32_t DecryptPieces(Chunk* const* chosen, int n) {
  ZipKeysRecord* keys[MaxDecryptStreams];
  uint8_t* bytes[MaxDecryptStreams];
  int streams = 0;
  uint32_t piece = PieceSize;
  for (int i = 0; i < n; i++) {
    Chunk* c = chosen[i];
    if (c->failed) continue;
    if (c->count - c->done < piece) piece = c->count - c->done;
    keys[streams] = c->keys;
    bytes[streams++] = c->bytes + c->done;
  }
  if (streams) DecryptStreams(keys, bytes, streams, piece);
  return piece;
}

void* DecryptChunks(void* argument) {
  Decryptor* d = static_cast<Decryptor*>(argument);
  pthread_mutex_lock(&d->lock);
  for (;;) {
    Chunk* chosen[MaxDecryptStreams];
    int n;
    while (!(n = ChooseStreams(d, chosen))) pthread_cond_wait(&d->changed, &d->lock);
    pthread_mutex_unlock(&d->lock);
    ReadChosen(chosen, n);
    uint32_t piece = DecryptPieces(chosen, n);
    pthread_mutex_lock(&d->lock);
    for (int i = 0; i < n; i++) chosen[i]->done = chosen[i]->failed ? chosen[i]->count : chosen[i]->done + piece;
    pthread_cond_broadcast(&d->changed);
  }
}

// The thread takes no signals: they reach the program's own thread, as without it.
Decryptor* StartDecryptor() {
  Decryptor* d = new Decryptor;
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, DecryptChunks, d) == 0)
    pthread_detach(thread);
  else
    d->noThread = true;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return d;
}

void Queue(const Chunk& chunk) {
  if (!decryptor) decryptor = StartDecryptor();
  pthread_mutex_lock(&decryptor->lock);
  Chunk* slot = SlotFor(chunk.bytes);
  WaitForChunk(slot);
  *slot = chunk;
  slot->order = ++decryptor->queued;
  slot->keys = slot->Ahead() ? &slot->ownKeys : &ZipKeys;
  if (decryptor->noThread) {
    ReadChosen(&slot, 1);
    if (!slot->failed) DecryptWith(*slot->keys, slot->bytes, slot->count);
    slot->done = slot->count;
  }
  pthread_cond_broadcast(&decryptor->changed);
  pthread_mutex_unlock(&decryptor->lock);
}

bool SameKeys(const ZipKeysRecord& a, const ZipKeysRecord& b) {
  return a.key0 == b.key0 && a.key1 == b.key1 && a.key2 == b.key2;
}

void WaitUntilNonePending(bool countAhead) {
  if (!decryptor) return;
  pthread_mutex_lock(&decryptor->lock);
  while (AnyPending(countAhead)) pthread_cond_wait(&decryptor->changed, &decryptor->lock);
  pthread_mutex_unlock(&decryptor->lock);
}
}  // namespace

void QueueDecrypting(uint8_t* bytes, uint32_t count) {
  Chunk chunk;
  chunk.bytes = bytes;
  chunk.count = count;
  Queue(chunk);
}

uint32_t WaitForDecrypted(const uint8_t* bytes, uint32_t taken) {
  pthread_mutex_lock(&decryptor->lock);
  Chunk* c = ChunkAt(bytes);
  while (c->done <= taken && c->Pending()) pthread_cond_wait(&decryptor->changed, &decryptor->lock);
  uint32_t done = c->done;
  pthread_mutex_unlock(&decryptor->lock);
  return done;
}

void FinishDecrypting() { WaitUntilNonePending(false); }

void QueueEntryAhead(HFILE file, uint64_t offset, uint8_t* bytes, uint32_t count, const ZipKeysRecord& passwordKeys) {
  Chunk chunk;
  chunk.bytes = bytes;
  chunk.count = count;
  chunk.file = file;
  chunk.offset = offset;
  chunk.ownKeys = passwordKeys;
  Queue(chunk);
}

bool TakeEntryAhead(const uint8_t* bytes, uint64_t offset, uint32_t count, const ZipKeysRecord& headerKeys) {
  if (!decryptor) return false;
  pthread_mutex_lock(&decryptor->lock);
  Chunk* c = ChunkAt(bytes);
  WaitForChunk(c);
  bool taken = c->Ahead() && !c->failed && c->offset == offset && c->count == count && SameKeys(c->headerKeys, headerKeys);
  if (taken) ZipKeys = c->ownKeys;
  c->file = HFILE_ERROR;
  c->keys = &ZipKeys;
  pthread_mutex_unlock(&decryptor->lock);
  return taken;
}

void FinishEntriesAhead() { WaitUntilNonePending(true); }
