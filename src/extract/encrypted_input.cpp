#include "extract/encrypted_input.h"

#include <cstring>

#include "codecs/zipcrypt.h"
#include "core/catalogue.h"
#include "core/fatal.h"
#include "extract/run_hooks.h"
#include "extract/streams.h"
#include "extract/walker.h"
#include "extract/zip64.h"
#include "fileio/files.h"
#include "platform/threads.h"

// Who owns what. The slots below are the unit's record, shared under its hand-off. A slot that
// is pending (done < count) belongs to the second thread until it is done: its bytes, and the
// keys it decrypts with (an entry ahead's own keys, or entryKeys for the entry being decoded,
// whose chunks follow one another through them). The program's thread changes a slot's use
// under the lock, fills a slot only once it is done, reads a chunk only once it is decrypted,
// and alone looks at the archive's records and moves the file's position. An entry ahead that
// the walk passed by is let go while the thread may still work on it: the thread finishes every
// pending slot, whatever its use.
namespace {
// Small enough that the decoder starts soon after a chunk arrives, large enough that handing
// a piece over costs little beside its keystream.
constexpr uint32_t PieceSize = 4096;
// The entry's chunk being read and the one read ahead of it, and the entries ahead.
constexpr int SlotCount = 2 + EntriesAhead;

enum class SlotUse : uint8_t { Free, Reading, Next, Ahead };

struct Slot {
  uint8_t* bytes;
  SlotUse use;
  uint32_t count;  // bytes in the slot
  uint32_t done;   // of them decrypted
  uint64_t order;  // when it was queued
  // An entry ahead's first chunk, which the thread reads itself behind its encryption header.
  uint64_t headerOffset;
  bool read, failed;
  ZipKeysRecord keys;        // from the password on, then behind its header and its chunk
  ZipKeysRecord headerKeys;  // behind its header: which password it was decrypted with

  bool Pending() const { return done < count; }
};

struct EncryptedInputRecord {
  HandOff handOff;
  Slot slots[SlotCount];
  ZipKeysRecord entryKeys;  // the entry being decoded
  uint32_t taken;           // bytes of the Reading slot handed to the decoder
  uint64_t queued;          // slots queued so far, for their order
  uint64_t lookFrom;        // the first record the look ahead has not looked at
  bool started, noThread;
  EncryptedAheadCounts counts;
};
EncryptedInputRecord unit;

// --- The second thread ---

bool OfTheEntry(const Slot& s) { return s.use == SlotUse::Reading || s.use == SlotUse::Next; }

// A slot chosen for a round, with what the round needs of it, taken under the lock.
struct Job {
  Slot* slot;
  ZipKeysRecord* keys;
  bool readFirst;  // an entry ahead not read yet
};

// The oldest pending slot of the entry being decoded (`own`) or of the others, not yet among
// the first `n` jobs.
Slot* OldestPending(bool own, const Job* jobs, int n) {
  Slot* oldest = nullptr;
  for (Slot& s : unit.slots) {
    bool chosen = false;
    for (int i = 0; i < n; i++) chosen = chosen || jobs[i].slot == &s;
    if (s.Pending() && OfTheEntry(s) == own && !chosen && (!oldest || s.order < oldest->order)) oldest = &s;
  }
  return oldest;
}

Job JobOf(Slot* s) {
  bool own = OfTheEntry(*s);
  return {s, own ? &unit.entryKeys : &s->keys, !own && !s->read};
}

// What a round decrypts side by side: the entry's oldest pending chunk, then the others in the
// order queued.
int ChooseJobs(Job* jobs) {
  int n = 0;
  if (Slot* own = OldestPending(true, jobs, 0)) jobs[n++] = JobOf(own);
  while (n < MaxDecryptStreams)
    if (Slot* next = OldestPending(false, jobs, n)) jobs[n++] = JobOf(next);
    else break;
  return n;
}

// An entry ahead's header and data, outside the lock.
bool ReadEntryAhead(Slot* s) {
  uint8_t header[EncryptionHeaderSize];
  if (FileReadAt(ArchiveFile, s->headerOffset, header, EncryptionHeaderSize) != EncryptionHeaderSize) return false;
  if (FileReadAt(ArchiveFile, s->headerOffset + EncryptionHeaderSize, s->bytes, s->count) != static_cast<int32_t>(s->count))
    return false;
  DecryptWith(s->keys, header, EncryptionHeaderSize);
  s->headerKeys = s->keys;
  return true;
}

void ReadEntriesAhead(const Job* jobs, int n) {
  for (int i = 0; i < n; i++) {
    if (!jobs[i].readFirst) continue;
    jobs[i].slot->failed = !ReadEntryAhead(jobs[i].slot);
    jobs[i].slot->read = true;
  }
}

// One piece of each job, as long as the shortest one left, outside the lock; returns its length.
uint32_t DecryptPieces(const Job* jobs, int n) {
  ZipKeysRecord* keys[MaxDecryptStreams];
  uint8_t* bytes[MaxDecryptStreams];
  int streams = 0;
  uint32_t piece = PieceSize;
  for (int i = 0; i < n; i++) {
    Slot* s = jobs[i].slot;
    if (s->failed) continue;
    if (s->count - s->done < piece) piece = s->count - s->done;
    keys[streams] = jobs[i].keys;
    bytes[streams++] = s->bytes + s->done;
  }
  if (streams) DecryptStreams(keys, bytes, streams, piece);
  return piece;
}

void* DecryptSlots(void*) {
  for (;;) {
    Job jobs[MaxDecryptStreams];
    int n = 0;
    Await(unit.handOff, [&] { return (n = ChooseJobs(jobs)) > 0; }, [] {});
    ReadEntriesAhead(jobs, n);
    uint32_t piece = DecryptPieces(jobs, n);
    Change(unit.handOff, [&] {
      for (int i = 0; i < n; i++) jobs[i].slot->done = jobs[i].slot->failed ? jobs[i].slot->count : jobs[i].slot->done + piece;
    });
  }
}

// --- The program's thread ---

Slot* SlotIn(SlotUse use) {
  for (Slot& s : unit.slots)
    if (s.use == use) return &s;
  return nullptr;
}

void SetUse(Slot* s, SlotUse use) {
  Change(unit.handOff, [&] { s->use = use; });
}

// A free slot, the thread done with what it held; nullptr when none is free.
Slot* FreeSlot() {
  Slot* chosen = nullptr;
  for (Slot& s : unit.slots)
    if (s.use == SlotUse::Free && (!chosen || (chosen->Pending() && !s.Pending()))) chosen = &s;
  if (chosen) Await(unit.handOff, [&] { return !chosen->Pending(); }, [] {});
  return chosen;
}

// A free slot's new work for the thread (the entry's chunk read into it, or an entry ahead to
// read behind its header at `headerOffset`, decrypting from `keys`). Without a second thread
// the work is done at once.
void Queue(Slot* s, SlotUse use, uint32_t count, uint64_t headerOffset = 0, const ZipKeysRecord& keys = {}) {
  if (!unit.started) {
    unit.started = true;
    unit.noThread = !StartHelperThread(DecryptSlots, nullptr);
  }
  Change(unit.handOff, [&] {
    s->use = use;
    s->count = count;
    s->done = 0;
    s->read = s->failed = false;
    s->headerOffset = headerOffset;
    s->keys = keys;
    s->order = ++unit.queued;
    if (!unit.noThread) return;
    Job job = JobOf(s);
    ReadEntriesAhead(&job, 1);
    if (!s->failed) DecryptWith(*job.keys, s->bytes, s->count);
    s->done = s->count;
  });
}

int FreeSlots() {
  int n = 0;
  for (const Slot& s : unit.slots) n += s.use == SlotUse::Free;
  return n;
}

// The entry's next chunk into a free slot as its Next, decrypting on the thread. A read that
// fails here is undone: the chunk is read again, and the failure reported, where the decoder
// needs it, if it does.
void ReadNextAhead() {
  uint32_t n = NextInputChunkLength();
  Slot* s = n ? FreeSlot() : nullptr;
  if (!s) return;
  int32_t got = FileReadLarge(ArchiveFile, s->bytes, n);
  if (got != static_cast<int32_t>(n)) {
    if (got > 0) FileSeek(ArchiveFile, -got, 1);
    return;
  }
  InputStream.remaining -= n;
  Queue(s, SlotUse::Next, n);
}

// The records behind this entry, as far as slots go (one stays free for the entry's own next
// chunk): the first chunk of each encrypted entry is queued for the thread. The look follows the
// walk: local headers, each where the record before it ends, forward only.
void LookAhead(uint64_t nextRecord) {
  if (unit.lookFrom < nextRecord) unit.lookFrom = nextRecord;
  const char* password = RunPassword();
  LocalHeaderFields header;
  LocalSizesRecord sizes;
  while (FreeSlots() > 1 && PeekLocalHeader(unit.lookFrom, &header, &sizes)) {
    uint64_t data = unit.lookFrom + LocalHeaderSize + header.nameLength + header.extraLength;
    unit.lookFrom = NextRecordAfter(unit.lookFrom, header, sizes);
    if (!(header.flags & FlagEncrypted) || sizes.compressed <= EncryptionHeaderSize) continue;
    uint64_t length = sizes.compressed - EncryptionHeaderSize;
    Queue(FreeSlot(), SlotUse::Ahead, length < InputChunkSize ? static_cast<uint32_t>(length) : InputChunkSize, data, KeysOf(password));
    unit.counts.queued++;
  }
  uint32_t ahead = 0;
  for (const Slot& s : unit.slots) ahead += s.use == SlotUse::Ahead;
  if (ahead > unit.counts.mostAtOnce) unit.counts.mostAtOnce = ahead;
}

// The entry's first chunk, where it was queued ahead with the keys its header leaves: then it
// is the entry's Next chunk, decrypted already, and skipped in the file. Entries ahead that the
// walk passed by are let go.
bool TakeFirstChunkAhead(uint64_t headerOffset) {
  Slot* found = nullptr;
  for (Slot& s : unit.slots) {
    if (s.use != SlotUse::Ahead || s.headerOffset > headerOffset) continue;
    if (s.headerOffset == headerOffset) found = &s;
    else SetUse(&s, SlotUse::Free);
  }
  if (!found) return false;
  uint32_t expected = NextInputChunkLength();
  bool taken = Await(unit.handOff, [&] { return !found->Pending(); }, [&] {
    bool same = !found->failed && found->count == expected && std::memcmp(&found->headerKeys, &ZipKeys, sizeof ZipKeys) == 0;
    if (same) unit.entryKeys = found->keys;
    found->use = same ? SlotUse::Next : SlotUse::Free;
    return same;
  });
  if (!taken) return false;
  FileSkip(ArchiveFile, expected);
  InputStream.remaining -= expected;
  unit.counts.taken++;
  return true;
}

// The decoder takes what the thread has decrypted of the Reading slot beyond what it took.
uint32_t TakeDecrypted() {
  Slot* s = SlotIn(SlotUse::Reading);
  uint32_t ready = Await(unit.handOff, [&] { return s->done > unit.taken || !s->Pending(); }, [&] { return s->done; });
  InputStream.readPos = s->bytes + unit.taken;
  InputStream.unread = ready - unit.taken;
  unit.taken = ready;
  return InputStream.unread;
}

void ReleaseEntrySlots() {
  Change(unit.handOff, [] {
    for (Slot& s : unit.slots)
      if (OfTheEntry(s)) s.use = SlotUse::Free;
  });
}

void WaitUntilNonePending(bool countAhead) {
  if (!unit.started) return;
  Await(unit.handOff, [&] {
    for (const Slot& s : unit.slots)
      if (s.Pending() && (countAhead || s.use != SlotUse::Ahead)) return false;
    return true;
  }, [] {});
}

// The buffers are larger than the local heap takes: global blocks, locked once.
uint8_t* GlobalBuffer() { return static_cast<uint8_t*>(GlobalLock(GlobalAlloc(GPTR, StreamBufferAllocation))); }
}  // namespace

bool AllocateEncryptedInput() {
  bool allocated = true;
  for (Slot& s : unit.slots) allocated = (s.bytes = GlobalBuffer()) && allocated;
  return allocated;
}

void FreeEncryptedInput() {
  WaitUntilNonePending(true);
  for (Slot& s : unit.slots) {
    if (s.bytes) GlobalFree(GlobalHandle(s.bytes));
    s.bytes = nullptr;
  }
}

bool CheckEncryptionHeader() {
  const char* password = RunPassword();
  if (!password) return false;
  uint8_t header[EncryptionHeaderSize];
  // Data shorter than its own header is damage, not a failing disk.
  if (CurrentEntry.compressedSize < EncryptionHeaderSize) ReportFatal(CatalogueText(TextId::ArchiveChanged));
  if (FileRead(ArchiveFile, header, EncryptionHeaderSize) != EncryptionHeaderSize) ReportReadError();
  CurrentEntry.compressedSize -= EncryptionHeaderSize;
  InitKeys(password);
  DecryptBytes(header, EncryptionHeaderSize);
  uint8_t check = CurrentEntry.hasDescriptor ? CurrentEntry.header.modTime >> 8 : CurrentEntry.header.crc >> 24;
  return header[EncryptionHeaderSize - 1] == check;
}

void StartEncryptedInput(uint64_t nextRecord) {
  FinishEncryptedInput();
  ReleaseEntrySlots();
  unit.taken = 0;
  uint64_t data = FileSeekLarge(ArchiveFile, 0, 1);
  if (!TakeFirstChunkAhead(data - EncryptionHeaderSize)) {
    unit.entryKeys = ZipKeys;
    // The first chunk decrypts while the output file is being made.
    ReadNextAhead();
  }
  LookAhead(nextRecord);
}

uint32_t RefillEncryptedInput() {
  if (Slot* reading = SlotIn(SlotUse::Reading)) {
    if (unit.taken < reading->count) return TakeDecrypted();
    SetUse(reading, SlotUse::Free);  // the decoder has taken all of it
  }
  Slot* next = SlotIn(SlotUse::Next);
  if (!next) {
    uint32_t n = NextInputChunkLength();
    if (n == 0) return 0;
    next = FreeSlot();
    if (FileReadLarge(ArchiveFile, next->bytes, n) != static_cast<int32_t>(n)) ReportReadError();
    InputStream.remaining -= n;
    Queue(next, SlotUse::Next, n);
  }
  SetUse(next, SlotUse::Reading);
  unit.taken = 0;
  ReadNextAhead();
  return TakeDecrypted();
}

void FinishEncryptedInput() { WaitUntilNonePending(false); }

void ForgetEncryptedAhead() {
  WaitUntilNonePending(true);
  Change(unit.handOff, [] {
    for (Slot& s : unit.slots) s.use = SlotUse::Free;
  });
  unit.lookFrom = 0;
}

EncryptedAheadCounts CountsOfEncryptedAhead() { return unit.counts; }
