#include "extract/chunks_ahead.h"

#include <cstring>

#include "extract/archive_reader.h"
#include "extract/buffers.h"
#include "extract/entry_plan.h"
#include "fileio/files.h"

namespace {
AheadEntryRecord& Queued(ChunksAheadRecord& r, int i) { return r.entries[(r.first + i) % EntriesAheadQueued]; }

bool OwnKeys(ChunksAheadRecord& r, const ZipAesRecord* aes) { return aes >= r.aesKeys && aes < r.aesKeys + EntriesAheadQueued; }

// Buffers in use: those decrypted and not yet taken, and the one the caller works in.
bool RoomForAChunk(const ChunksAheadRecord& r) {
  // With filled 4 and taken 2, two chunks wait and one is being decoded, so the ring of 3 is full.
  // Before the first take, all three may be filled.
  return r.filled - r.taken + (r.taken > 0 ? 1 : 0) < static_cast<uint32_t>(ChunksAheadRing);
}

// A piece of work taken under the lock, done outside it: an entry's header, or its next chunk.
struct Claim {
  AheadEntryRecord* entry;
  bool header;
  uint64_t serial, at;
  uint32_t length;
  uint8_t* bytes;
};

enum class Worked { Done, ReadFailed, NoKeys };

Claim HeaderClaim(AheadEntryRecord& e) {
  e.headerClaimed = true;
  return {&e, true, e.serial, e.at, e.headerLength, e.header};
}

// The helper's next piece of work: the first entry that has any, in order (an entry's data
// follow those of the entry before it into the ring; a header the caller works on is waited for).
bool ClaimWork(ChunksAheadRecord& r, Claim& c) {
  for (int i = 0; i < r.count; i++) {
    AheadEntryRecord& e = Queued(r, i);
    if (e.failed) return false;
    if (!e.headerRead) {
      if (e.headerClaimed) return false;
      c = HeaderClaim(e);
      return true;
    }
    if (e.left == 0) continue;
    if (!RoomForAChunk(r)) return false;
    uint32_t length = e.left < InputChunkSize ? static_cast<uint32_t>(e.left) : InputChunkSize;
    c = {&e, false, e.serial, e.at + e.headerLength, length, r.buffers[r.filled % ChunksAheadRing]};
    e.at += length;
    e.left -= length;
    return true;
  }
  return false;
}

// While the caller waits for the front entry's header: a header nobody works on, the front's
// own, else the one farthest ahead, so that both threads derive keys.
bool ClaimHeaderWhileWaiting(ChunksAheadRecord& r, Claim& c) {
  for (int i = 0; i < r.count; i++) {
    AheadEntryRecord& e = Queued(r, i == 0 ? 0 : r.count - i);
    if (e.headerRead || e.headerClaimed || e.failed) continue;
    c = HeaderClaim(e);
    return true;
  }
  return false;
}

// The header read where its keys are: the traditional ones behind it, AES's from its salt.
Worked WorkOnHeader(AheadEntryRecord& e, const Claim& c) {
  if (FileReadAt(ArchiveFile, c.at, c.bytes, c.length) != static_cast<int32_t>(c.length)) return Worked::ReadFailed;
  return KeysForHeader(e.password, e.strength, c.bytes, e.keys, e.aes) ? Worked::Done : Worked::NoKeys;
}

Worked WorkOnChunk(AheadEntryRecord& e, const Claim& c) {
  if (FileReadAt(ArchiveFile, c.at, c.bytes, c.length) != static_cast<int32_t>(c.length)) return Worked::ReadFailed;
  if (e.strength) ZipAesDecrypt(*e.aes, c.bytes, c.length);
  else DecryptWith(e.keys, c.bytes, c.length);
  return Worked::Done;
}

Worked Work(const Claim& c) { return c.header ? WorkOnHeader(*c.entry, c) : WorkOnChunk(*c.entry, c); }

// Under the lock: what the work gave. (An entry is let go only once nobody works on it.)
void Complete(ChunksAheadRecord& r, const Claim& c, Worked worked) {
  AheadEntryRecord& e = *c.entry;
  if (c.header) e.headerClaimed = false;
  if (worked != Worked::Done) {
    e.failed = true;
    e.keysFailed = worked == Worked::NoKeys;
  } else if (c.header) {
    e.headerRead = true;
  } else {
    r.lengths[r.filled % ChunksAheadRing] = c.length;
    r.owners[r.filled % ChunksAheadRing] = c.serial;
    r.filled++;
  }
}

bool BusyOn(const ChunksAheadRecord& r, const AheadEntryRecord& e) { return (r.busy && r.busySerial == e.serial) || e.headerClaimed; }

void* RunChunksAhead(void* argument) {
  ChunksAheadRecord& r = *static_cast<ChunksAheadRecord*>(argument);
  for (;;) {
    Claim c;
    Await(r.handOff, [&] { return ClaimWork(r, c); }, [&] {
      r.busy = true;
      r.busySerial = c.serial;
    });
    Worked worked = Work(c);
    Change(r.handOff, [&] {
      r.busy = false;
      Complete(r, c, worked);
    });
  }
}

// Under the lock: the front entry leaves the queue, with its chunks in the ring, once nobody
// works on it any more; keys derived here are wiped.
void LetGoFrontHeld(ChunksAheadRecord& r) {
  AheadEntryRecord& e = Queued(r, 0);
  AwaitHeld(r.handOff, [&] { return !BusyOn(r, e); });
  while (r.filled > r.taken && r.owners[r.taken % ChunksAheadRing] == e.serial) r.taken++;
  if (e.strength && OwnKeys(r, e.aes)) ZipAesWipe(*e.aes);
  std::memset(&e.keys, 0, sizeof e.keys);
  r.first = (r.first + 1) % EntriesAheadQueued;
  r.count--;
}
}  // namespace

bool PrepareChunksAhead(ChunksAheadRecord& r) {
  if (r.helperStarted) return true;
  for (uint8_t*& buffer : r.buffers) {
    if (!buffer) buffer = GlobalBuffer(InputChunkSize);
    if (!buffer) return false;
  }
  for (ZipAesRecord& keys : r.aesKeys) ZipAesInit(keys);
  r.helperStarted = StartHelperThread(RunChunksAhead, &r);
  return r.helperStarted;
}

bool QueueChunksAhead(ChunksAheadRecord& r, AheadEntryRecord e, bool alone) {
  return Change(r.handOff, [&] {
    if (r.count == EntriesAheadQueued || (alone && r.count > 0)) return false;
    int place = (r.first + r.count) % EntriesAheadQueued;
    if (e.strength && !e.aes) e.aes = &r.aesKeys[place];
    e.headerRead = e.headerLength == 0;
    e.headerClaimed = e.failed = e.keysFailed = false;
    e.serial = ++r.queued;
    r.entries[place] = e;
    r.count++;
    return true;
  });
}

AheadEntryRecord* FrontEntryAhead(ChunksAheadRecord& r, uint64_t record) {
  // The queue is the caller's alone to change: where nothing in it is to be let go, the helper
  // is not disturbed.
  if (r.count == 0 || Queued(r, 0).record > record) return nullptr;
  if (Queued(r, 0).record == record) return &Queued(r, 0);
  return Change(r.handOff, [&]() -> AheadEntryRecord* {
    while (r.count > 0 && Queued(r, 0).record < record) LetGoFrontHeld(r);
    return r.count > 0 && Queued(r, 0).record == record ? &Queued(r, 0) : nullptr;
  });
}

bool AwaitHeaderAhead(ChunksAheadRecord& r, AheadEntryRecord& front) {
  for (;;) {
    Claim c{};
    bool ended = Await(r.handOff, [&] { return front.headerRead || front.failed || ClaimHeaderWhileWaiting(r, c); },
                       [&] { return !c.entry; });
    if (ended) return front.headerRead;
    Worked worked = Work(c);
    Change(r.handOff, [&] { Complete(r, c, worked); });
  }
}

int32_t TakeChunkAhead(ChunksAheadRecord& r, uint8_t** bytes) {
  return Change(r.handOff, [&]() -> int32_t {
    AheadEntryRecord& e = Queued(r, 0);
    auto chunkThere = [&] { return r.filled > r.taken && r.owners[r.taken % ChunksAheadRing] == e.serial; };
    AwaitHeld(r.handOff, [&] { return chunkThere() || e.failed || (e.left == 0 && !BusyOn(r, e)); });
    if (!chunkThere()) return e.failed ? -1 : 0;
    int at = static_cast<int>(r.taken % ChunksAheadRing);
    r.taken++;
    *bytes = r.buffers[at];
    return static_cast<int32_t>(r.lengths[at]);
  });
}

void LetGoFrontEntryAhead(ChunksAheadRecord& r) {
  Change(r.handOff, [&] {
    if (r.count > 0) LetGoFrontHeld(r);
  });
}

void StopChunksAhead(ChunksAheadRecord& r) {
  Change(r.handOff, [&] {
    while (r.count > 0) LetGoFrontHeld(r);
    r.filled = r.taken = 0;
  });
}
