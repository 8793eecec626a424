#include "extract/decrypt_ahead.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <thread>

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

struct Decryptor {
  std::mutex lock;
  std::condition_variable changed;
  Chunk chunks[2];
  uint64_t queued = 0;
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

void DecryptChunks(Decryptor* d) {
  std::unique_lock<std::mutex> hold(d->lock);
  for (;;) {
    d->changed.wait(hold, [d] { return NextChunk(d) != nullptr; });
    Chunk* c = NextChunk(d);
    uint32_t at = c->done, n = c->count - at < PieceSize ? c->count - at : PieceSize;
    hold.unlock();
    DecryptBytes(c->bytes + at, n);
    hold.lock();
    c->done = at + n;
    d->changed.notify_all();
  }
}

// The thread takes no signals: they reach the program's own thread, as without it.
Decryptor* StartDecryptor() {
  Decryptor* d = new Decryptor;
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread(DecryptChunks, d).detach();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return d;
}
}  // namespace

void QueueDecrypting(uint8_t* bytes, uint32_t count) {
  if (!decryptor) decryptor = StartDecryptor();
  std::lock_guard<std::mutex> hold(decryptor->lock);
  // A buffer keeps its slot; a new one takes the older slot, never that of the chunk just queued.
  Chunk* slot = ChunkAt(bytes);
  if (!slot) slot = decryptor->chunks[0].order < decryptor->chunks[1].order ? &decryptor->chunks[0] : &decryptor->chunks[1];
  *slot = {bytes, count, 0, ++decryptor->queued};
  decryptor->changed.notify_all();
}

uint32_t WaitForDecrypted(const uint8_t* bytes, uint32_t taken) {
  std::unique_lock<std::mutex> hold(decryptor->lock);
  Chunk* c = ChunkAt(bytes);
  decryptor->changed.wait(hold, [c, taken] { return c->done > taken || c->done == c->count; });
  return c->done;
}

void FinishDecrypting() {
  if (!decryptor) return;
  std::unique_lock<std::mutex> hold(decryptor->lock);
  decryptor->changed.wait(hold, AllDone);
}
