#include "extract/decrypt_ahead.h"

#include <pthread.h>
#include <signal.h>

#include "codecs/zipcrypt.h"

namespace {
// Small enough that the decoder starts soon after a chunk arrives, large enough that handing
// a piece over costs little beside its keystream.
constexpr uint32_t PieceSize = 4096;

struct Chunk {
  uint8_t* bytes = nullptr;
  uint32_t count = 0;  // bytes of the chunk
  uint32_t done = 0;   // of them decrypted
  uint64_t order = 0;  // when it was queued
};

// Plain POSIX threads: the standard library's thread classes would add their exception and
// start-up machinery to the stub.
struct Decryptor {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  Chunk chunks[2];
  uint64_t queued = 0;
  bool noThread = false;  // none could be started: chunks are decrypted as they are queued
};
Decryptor* decryptor;  // made with its thread at the first chunk, never destroyed

// The oldest chunk not yet decrypted, or nullptr.
Chunk* NextChunk(Decryptor* d) {
  Chunk* next = nullptr;
  for (Chunk& c : d->chunks)
    if (c.done < c.count && (!next || c.order < next->order)) next = &c;
  return next;
}

Chunk* ChunkAt(const uint8_t* bytes) {
  for (Chunk& c : decryptor->chunks)
    if (c.bytes == bytes) return &c;
  return nullptr;
}

bool AllDone() { return NextChunk(decryptor) == nullptr; }

void* DecryptChunks(void* argument) {
  Decryptor* d = static_cast<Decryptor*>(argument);
  pthread_mutex_lock(&d->lock);
  for (;;) {
    Chunk* c;
    while (!(c = NextChunk(d))) pthread_cond_wait(&d->changed, &d->lock);
    uint32_t at = c->done, n = c->count - at < PieceSize ? c->count - at : PieceSize;
    pthread_mutex_unlock(&d->lock);
    DecryptBytes(c->bytes + at, n);
    pthread_mutex_lock(&d->lock);
    c->done = at + n;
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
}  // namespace

void QueueDecrypting(uint8_t* bytes, uint32_t count) {
  if (!decryptor) decryptor = StartDecryptor();
  pthread_mutex_lock(&decryptor->lock);
  // A buffer keeps its slot; a new one takes the older slot, never that of the chunk just queued.
  Chunk* slot = ChunkAt(bytes);
  if (!slot) slot = decryptor->chunks[0].order < decryptor->chunks[1].order ? &decryptor->chunks[0] : &decryptor->chunks[1];
  *slot = {bytes, count, 0, ++decryptor->queued};
  if (decryptor->noThread) {
    DecryptBytes(bytes, count);
    slot->done = count;
  }
  pthread_cond_broadcast(&decryptor->changed);
  pthread_mutex_unlock(&decryptor->lock);
}

uint32_t WaitForDecrypted(const uint8_t* bytes, uint32_t taken) {
  pthread_mutex_lock(&decryptor->lock);
  Chunk* c = ChunkAt(bytes);
  while (c->done <= taken && c->done != c->count) pthread_cond_wait(&decryptor->changed, &decryptor->lock);
  uint32_t done = c->done;
  pthread_mutex_unlock(&decryptor->lock);
  return done;
}

void FinishDecrypting() {
  if (!decryptor) return;
  pthread_mutex_lock(&decryptor->lock);
  while (!AllDone()) pthread_cond_wait(&decryptor->changed, &decryptor->lock);
  pthread_mutex_unlock(&decryptor->lock);
}
