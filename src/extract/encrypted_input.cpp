#include "extract/encrypted_input.h"

#include <cstring>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "extract/run_hooks.h"
#include "extract/streams.h"
#include "extract/walker.h"
#include "fileio/files.h"

// Who owns what. The slots and key sets are the record's, shared under its hand-off. A slot is
// worked on by the thread that claimed it (under the lock), the second one or the program's:
// a claimed slot's bytes and the keys it decrypts with (an entry ahead's own, or those of the
// entry being decoded, whose chunks follow one another through them) are that thread's until
// it gives the claim back. The second thread claims what is pending, the entry's oldest chunk
// first; the program's thread claims only where it would otherwise wait: a pending slot it
// needs that nobody works on (an AES one, or any without a second thread), and while the
// second thread derives the keys of the entry it needs, the keys of the one farthest ahead.
// The entry's chunks are worked on one at a time, oldest first. The program's thread alone
// changes a slot's use (under the lock), fills a slot that nobody works on, reads a chunk only
// once it is decrypted, and looks at the archive's records and moves the file's position. An
// entry ahead that the walk passed by is let go: forgotten where nobody works on it, else
// finished by its claimant first. The password the thread reads is the run's, which nothing
// changes while a run lasts.
namespace {
// Small enough that the decoder starts soon after a chunk arrives, large enough that handing
// a piece over costs little beside its keystream.
constexpr uint32_t PieceSize = 4096;
constexpr uint32_t Whole = UINT32_MAX;

bool OfTheEntry(const EncryptedSlot& s) { return s.use == SlotUse::Reading || s.use == SlotUse::Next; }
bool IsAes(const EncryptedSlot& s) { return s.strength != 0; }

// A slot claimed for work, with what the work needs of it, taken under the lock.
struct Job {
  EncryptedSlot* slot;
  ZipKeysRecord* keys;
  ZipAesRecord* aes;
  const char* password;
  uint32_t most;    // bytes to decrypt at most
  uint32_t length;  // bytes decrypted
};

Job JobOf(EncryptedInputRecord& r, EncryptedSlot* s, uint32_t most) {
  bool own = OfTheEntry(*s);
  return {s, own ? &r.entryKeys : &s->keys, own ? r.entryAes : s->aes, r.password, most, 0};
}

// --- Work on claimed slots, on either thread, outside the lock ---

// A traditional entry ahead: its header and first chunk.
bool ReadEntryAhead(EncryptedSlot* s) {
  uint8_t header[EncryptionHeaderSize];
  if (FileReadAt(ArchiveFile, s->headerOffset, header, EncryptionHeaderSize) != EncryptionHeaderSize) return false;
  if (FileReadAt(ArchiveFile, s->headerOffset + EncryptionHeaderSize, s->bytes, s->count) != static_cast<int32_t>(s->count))
    return false;
  DecryptWith(s->keys, header, EncryptionHeaderSize);
  s->headerKeys = s->keys;
  return true;
}

// An AES entry ahead: its salt and first chunk, and its keys from them.
bool ReadAesEntryAhead(const Job& job) {
  EncryptedSlot* s = job.slot;
  int32_t saltSize = static_cast<int32_t>(AesSaltSize(s->strength));
  if (FileReadAt(ArchiveFile, s->headerOffset, s->salt, saltSize) != saltSize) return false;
  uint64_t data = s->headerOffset + saltSize + AesVerifierSize;
  if (s->count && FileReadAt(ArchiveFile, data, s->bytes, s->count) != static_cast<int32_t>(s->count)) return false;
  return ZipAesDeriveKeys(*job.aes, reinterpret_cast<const uint8_t*>(job.password), std::strlen(job.password), s->salt,
                          s->strength);
}

// Traditional jobs side by side, one piece as long as the shortest one left.
void DecryptPieces(Job* jobs, int n) {
  ZipKeysRecord* keys[MaxDecryptStreams];
  uint8_t* bytes[MaxDecryptStreams];
  int streams = 0;
  uint32_t piece = jobs[0].most;
  for (int i = 0; i < n; i++) {
    EncryptedSlot* s = jobs[i].slot;
    if (s->failed) continue;
    if (s->count - s->done < piece) piece = s->count - s->done;
    keys[streams] = jobs[i].keys;
    bytes[streams++] = s->bytes + s->done;
  }
  if (streams) DecryptStreams(keys, bytes, streams, piece);
  for (int i = 0; i < n; i++) jobs[i].length = piece;
}

// The jobs are all of one kind: traditional ones side by side, or one of AES.
void Work(Job* jobs, int n) {
  for (int i = 0; i < n; i++) {
    EncryptedSlot* s = jobs[i].slot;
    if (!s->read) s->failed = !(IsAes(*s) ? ReadAesEntryAhead(jobs[i]) : ReadEntryAhead(s));
  }
  if (!IsAes(*jobs[0].slot)) return DecryptPieces(jobs, n);
  EncryptedSlot* s = jobs[0].slot;
  uint32_t left = s->count - s->done;
  jobs[0].length = left < jobs[0].most ? left : jobs[0].most;
  if (!s->failed) ZipAesDecrypt(*jobs[0].aes, s->bytes + s->done, jobs[0].length);
}

// Under the lock: the claims given back.
void Complete(EncryptedInputRecord& r, Job* jobs, int n) {
  for (int i = 0; i < n; i++) {
    EncryptedSlot* s = jobs[i].slot;
    if (!s->read && IsAes(*s) && !s->failed) r.counts.derivedAhead++;
    s->read = true;
    s->claimed = false;
    s->done = s->failed ? s->count : s->done + jobs[i].length;
  }
}

// --- Choosing work, under the lock ---

// The entry's oldest pending chunk.
EncryptedSlot* OldestOwnPending(EncryptedInputRecord& r) {
  EncryptedSlot* oldest = nullptr;
  for (EncryptedSlot& s : r.slots)
    if (OfTheEntry(s) && s.Pending() && (!oldest || s.order < oldest->order)) oldest = &s;
  return oldest;
}

bool Chosen(const EncryptedSlot* s, const Job* jobs, int n) {
  for (int i = 0; i < n; i++)
    if (jobs[i].slot == s) return true;
  return false;
}

// The oldest (or newest) entry ahead that nobody works on, not among the jobs; `aes` 1 for AES
// ones only, 0 for traditional ones only, -1 for either.
EncryptedSlot* UnclaimedAhead(EncryptedInputRecord& r, const Job* jobs, int n, int aes, bool newest = false) {
  EncryptedSlot* found = nullptr;
  for (EncryptedSlot& s : r.slots) {
    if (s.use != SlotUse::Ahead || !s.Pending() || s.claimed || Chosen(&s, jobs, n)) continue;
    if (aes >= 0 && IsAes(s) != (aes == 1)) continue;
    if (!found || (newest ? s.order > found->order : s.order < found->order)) found = &s;
  }
  return found;
}

// The second thread's round: the entry's oldest pending chunk, then the entries ahead in the
// order queued, all of the first one's kind; AES ones one at a time (their instructions work on
// independent blocks of one stream), an entry ahead's keys derived and its chunk decrypted whole.
int ChooseJobs(EncryptedInputRecord& r, Job* jobs) {
  int n = 0;
  EncryptedSlot* own = OldestOwnPending(r);
  if (own && !own->claimed) {
    jobs[n++] = JobOf(r, own, PieceSize);
    if (IsAes(*own)) return n;
  }
  if (n == 0) {
    EncryptedSlot* first = UnclaimedAhead(r, jobs, 0, -1);
    if (!first) return 0;
    jobs[n++] = JobOf(r, first, IsAes(*first) ? Whole : PieceSize);
    if (IsAes(*first)) return n;
  }
  while (n < MaxDecryptStreams)
    if (EncryptedSlot* next = UnclaimedAhead(r, jobs, n, 0)) jobs[n++] = JobOf(r, next, PieceSize);
    else break;
  return n;
}

bool AnyClaimed(const EncryptedInputRecord& r) {
  for (const EncryptedSlot& s : r.slots)
    if (s.claimed) return true;
  return false;
}

// What the program's thread does itself while it waits for `s` (see the opening account);
// no job where it only waits.
Job JobWhileWaiting(EncryptedInputRecord& r, EncryptedSlot* s) {
  if (!s->Pending()) return {};
  bool ahead = s->use == SlotUse::Ahead;
  if (!s->claimed && (r.noThread || (IsAes(*s) && (ahead || AnyClaimed(r))))) return JobOf(r, s, Whole);
  if (s->claimed && ahead && IsAes(*s))
    if (EncryptedSlot* farthest = UnclaimedAhead(r, nullptr, 0, 1, true)) return JobOf(r, farthest, Whole);
  return {};
}

// Waits until `ready()` holds for `s` (under the lock), working meanwhile as JobWhileWaiting
// says; returns how much of it is decrypted then.
template <class Ready>
uint32_t AwaitSlot(EncryptedInputRecord& r, EncryptedSlot* s, Ready ready) {
  for (;;) {
    Job job = {};
    uint32_t done = Await(r.handOff, [&] { return ready() || (job = JobWhileWaiting(r, s)).slot; }, [&] {
      if (job.slot) job.slot->claimed = true;
      return s->done;
    });
    if (!job.slot) return done;
    Work(&job, 1);
    Change(r.handOff, [&] { Complete(r, &job, 1); });
  }
}

void* DecryptSlots(void* record) {
  EncryptedInputRecord& r = *static_cast<EncryptedInputRecord*>(record);
  for (;;) {
    Job jobs[MaxDecryptStreams];
    int n = 0;
    Await(r.handOff, [&] { return (n = ChooseJobs(r, jobs)) > 0; }, [&] {
      for (int i = 0; i < n; i++) jobs[i].slot->claimed = true;
    });
    Work(jobs, n);
    Change(r.handOff, [&] { Complete(r, jobs, n); });
  }
}

// --- The program's thread ---

EncryptedSlot* SlotIn(EncryptedInputRecord& r, SlotUse use) {
  for (EncryptedSlot& s : r.slots)
    if (s.use == use) return &s;
  return nullptr;
}

void SetUse(EncryptedInputRecord& r, EncryptedSlot* s, SlotUse use) {
  Change(r.handOff, [&] { s->use = use; });
}

// Under the lock: a slot nobody needs any more, its work forgotten where nobody has begun it.
void LetGoHeld(EncryptedSlot* s) {
  s->use = SlotUse::Free;
  if (s->claimed) return;
  s->read = true;
  s->done = s->count;
}

void LetGo(EncryptedInputRecord& r, EncryptedSlot* s) {
  Change(r.handOff, [&] { LetGoHeld(s); });
}

// A free slot, its claimant done with what it held; nullptr when none is free.
EncryptedSlot* FreeSlot(EncryptedInputRecord& r) {
  EncryptedSlot* chosen = nullptr;
  Await(r.handOff, [&] {
    chosen = nullptr;
    for (EncryptedSlot& s : r.slots)
      if (s.use == SlotUse::Free && (!chosen || (chosen->Pending() && !s.Pending()))) chosen = &s;
    return !chosen || !chosen->Pending();
  }, [] {});
  return chosen;
}

// A free slot's new work (the entry's chunk read into it, or an entry ahead to be read behind
// its header at `headerOffset`, decrypting from `keys`), of the entry's kind or `strength`.
void Queue(EncryptedInputRecord& r, EncryptedSlot* s, SlotUse use, uint32_t count, uint8_t strength, uint64_t headerOffset = 0,
           const ZipKeysRecord& keys = {}) {
  if (!r.started) {
    r.started = true;
    r.noThread = !StartHelperThread(DecryptSlots, &r);
  }
  const char* password = RunPassword();
  Change(r.handOff, [&] {
    r.password = password;
    s->use = use;
    s->strength = strength;
    s->count = count;
    s->done = 0;
    s->read = use != SlotUse::Ahead;
    s->failed = s->claimed = false;
    s->headerOffset = headerOffset;
    s->keys = keys;
    s->order = ++r.queued;
    if (use == SlotUse::Ahead && strength) ZipAesWipe(*s->aes);  // what an entry passed by left
  });
}

int FreeSlots(const EncryptedInputRecord& r) {
  int n = 0;
  for (const EncryptedSlot& s : r.slots) n += s.use == SlotUse::Free;
  return n;
}

uint32_t ChunkLength(uint64_t bytes) { return bytes < InputChunkSize ? static_cast<uint32_t>(bytes) : InputChunkSize; }

// The entry's next chunk into a free slot as its Next, decrypting on the thread. A read that
// fails here is undone: the chunk is read again, and the failure reported, where the decoder
// needs it, if it does.
void ReadNextAhead(EncryptedInputRecord& r) {
  uint32_t n = NextInputChunkLength();
  EncryptedSlot* s = n ? FreeSlot(r) : nullptr;
  if (!s) return;
  int32_t got = FileReadLarge(ArchiveFile, s->bytes, n);
  if (got != static_cast<int32_t>(n)) {
    if (got > 0) FileSeek(ArchiveFile, -got, 1);
    return;
  }
  InputStream.remaining -= n;
  Queue(r, s, SlotUse::Next, n, r.entryStrength);
}

// The first chunk's length of an encrypted entry ahead; false for one that is not to be read
// ahead (plain, or with no data).
bool FirstChunkOf(const CurrentEntryRecord& e, uint32_t* length) {
  if (!e.encrypted) return false;
  uint64_t overhead = e.aesStrength ? AesOverhead(e.aesStrength) : EncryptionHeaderSize;
  *length = ChunkLength(e.compressedSize - overhead);
  return e.aesStrength || e.compressedSize > overhead;
}

// The records behind this entry, as far as slots go (one stays free for the entry's own next
// chunk): the first chunk of each encrypted entry is queued for the thread. The look follows the
// walk: local entries as it will read them, each where the record before it ends, forward only,
// up to one the walk will find damaged.
void LookAhead(EncryptedInputRecord& r, uint64_t nextRecord) {
  if (r.lookFrom < nextRecord) r.lookFrom = nextRecord;
  const char* password = RunPassword();
  CurrentEntryRecord e;
  while (FreeSlots(r) > 1 && PeekLocalEntry(r.lookFrom, &e)) {
    uint64_t data = r.lookFrom + LocalHeaderSize + e.header.nameLength + e.header.extraLength;
    r.lookFrom = e.nextRecord;
    uint32_t length;
    if (!FirstChunkOf(e, &length)) continue;
    Queue(r, FreeSlot(r), SlotUse::Ahead, length, e.aesStrength, data, e.aesStrength ? ZipKeysRecord{} : KeysOf(password));
    r.counts.queued++;
  }
  uint32_t ahead = 0;
  for (const EncryptedSlot& s : r.slots) ahead += s.use == SlotUse::Ahead;
  if (ahead > r.counts.mostAtOnce) r.counts.mostAtOnce = ahead;
}

// The entry ahead whose header lies at `headerOffset`, if one was queued; those before it were
// passed by and are let go.
EncryptedSlot* AheadAt(EncryptedInputRecord& r, uint64_t headerOffset) {
  EncryptedSlot* found = nullptr;
  for (EncryptedSlot& s : r.slots) {
    if (s.use != SlotUse::Ahead || s.headerOffset > headerOffset) continue;
    if (s.headerOffset == headerOffset) found = &s;
    else LetGo(r, &s);
  }
  return found;
}

// The current entry's first chunk, where it was read ahead of the same length and `same` says
// it was decrypted with the keys its header leaves (`same` runs under the lock, on a slot done,
// and takes its keys); it is then taken by StartEncryptedInput. Those not taken are let go.
template <class Same>
bool TakeEntryAhead(EncryptedInputRecord& r, uint64_t headerOffset, Same same) {
  EncryptedSlot* found = AheadAt(r, headerOffset);
  if (!found) return false;
  if (IsAes(*found) != (r.entryStrength != 0)) {
    LetGo(r, found);
    return false;
  }
  AwaitSlot(r, found, [&] { return !found->Pending(); });
  uint32_t expected = ChunkLength(CurrentEntry.compressedSize);
  return Change(r.handOff, [&] {
    bool taken = !found->failed && found->count == expected && same(*found);
    if (taken) r.firstChunkAhead = found;
    else LetGoHeld(found);
    return taken;
  });
}

bool CheckTraditionalHeader(EncryptedInputRecord& r, const char* password) {
  uint8_t header[EncryptionHeaderSize];
  // Data shorter than its own header is damage, not a failing disk.
  if (CurrentEntry.compressedSize < EncryptionHeaderSize) ReportFatal(CatalogueText(TextId::ArchiveChanged));
  uint64_t at = FileSeekLarge(ArchiveFile, 0, 1);
  if (FileRead(ArchiveFile, header, EncryptionHeaderSize) != EncryptionHeaderSize) ReportReadError();
  CurrentEntry.compressedSize -= EncryptionHeaderSize;
  InitKeys(password);
  DecryptBytes(header, EncryptionHeaderSize);
  uint8_t check = CurrentEntry.hasDescriptor ? CurrentEntry.header.modTime >> 8 : CurrentEntry.header.crc >> 24;
  if (header[EncryptionHeaderSize - 1] != check) return false;
  r.entryKeys = ZipKeys;
  TakeEntryAhead(r, at, [&](EncryptedSlot& s) {
    bool same = std::memcmp(&s.headerKeys, &ZipKeys, sizeof ZipKeys) == 0;
    if (same) r.entryKeys = s.keys;
    return same;
  });
  return true;
}

// The salt and the verifier; the keys derived once for the salt, here or ahead.
bool CheckAesHeader(EncryptedInputRecord& r, const char* password) {
  uint8_t strength = CurrentEntry.aesStrength;
  uint16_t saltSize = static_cast<uint16_t>(AesSaltSize(strength)), headerSize = static_cast<uint16_t>(saltSize + AesVerifierSize);
  uint8_t stored[AesLargestSaltSize + AesVerifierSize];
  uint64_t at = FileSeekLarge(ArchiveFile, 0, 1);
  if (FileRead(ArchiveFile, stored, headerSize) != headerSize) ReportReadError();
  CurrentEntry.compressedSize -= AesOverhead(strength);  // the walker saw to it that they fit
  bool derived = TakeEntryAhead(r, at, [&](EncryptedSlot& s) {
    if (s.strength != strength || std::memcmp(s.salt, stored, saltSize) != 0) return false;
    ZipAesRecord* keys = s.aes;
    s.aes = r.entryAes;
    r.entryAes = keys;
    return true;
  });
  if (!derived) {
    if (!ZipAesDeriveKeys(*r.entryAes, reinterpret_cast<const uint8_t*>(password), std::strlen(password), stored, strength))
      ReportFatal(OutOfMemoryText);
    r.counts.derivedAtEntry++;
  }
  return std::memcmp(r.entryAes->verifier, stored + saltSize, AesVerifierSize) == 0;
}

// The first chunk that the header check found ahead: the entry's Next chunk, decrypted
// already, and skipped in the file.
bool TakeFirstChunkAhead(EncryptedInputRecord& r) {
  EncryptedSlot* s = r.firstChunkAhead;
  r.firstChunkAhead = nullptr;
  if (!s) return false;
  r.counts.taken++;
  if (s->count == 0) {
    LetGo(r, s);
    return true;
  }
  SetUse(r, s, SlotUse::Next);
  FileSkip(ArchiveFile, s->count);
  InputStream.remaining -= s->count;
  return true;
}

// The decoder takes what has been decrypted of the Reading slot beyond what it took.
uint32_t TakeDecrypted(EncryptedInputRecord& r) {
  EncryptedSlot* s = SlotIn(r, SlotUse::Reading);
  uint32_t ready = AwaitSlot(r, s, [&] { return s->done > r.taken || !s->Pending(); });
  InputStream.readPos = s->bytes + r.taken;
  InputStream.unread = ready - r.taken;
  r.taken = ready;
  return InputStream.unread;
}

void ReleaseEntrySlots(EncryptedInputRecord& r) {
  Change(r.handOff, [&] {
    for (EncryptedSlot& s : r.slots)
      if (OfTheEntry(s)) s.use = SlotUse::Free;
  });
}

// Until nobody works on what `counts` says (all slots, or the entry's), after forgetting what
// nobody has begun.
template <class Counts>
void CancelAndWait(EncryptedInputRecord& r, Counts counts) {
  if (!r.started) return;
  Change(r.handOff, [&] {
    for (EncryptedSlot& s : r.slots)
      if (counts(s) && !s.claimed) s.read = true, s.done = s.count;
  });
  Await(r.handOff, [&] {
    for (const EncryptedSlot& s : r.slots)
      if (counts(s) && s.Pending()) return false;
    return true;
  }, [] {});
}

void WipeAllKeys(EncryptedInputRecord& r) {
  for (ZipAesRecord& keys : r.aesKeys) ZipAesWipe(keys);
}
}  // namespace

bool AllocateEncryptedInput(EncryptedInputRecord& r) {
  bool allocated = true;
  for (int i = 0; i < EncryptedSlotCount; i++) {
    allocated = (r.slots[i].bytes = GlobalBuffer()) && allocated;
    r.slots[i].aes = &r.aesKeys[i];
    r.slots[i].read = true;  // nothing pending
  }
  r.entryAes = &r.aesKeys[EncryptedSlotCount];
  for (ZipAesRecord& keys : r.aesKeys) ZipAesInit(keys);
  return allocated;
}

void FreeEncryptedInput(EncryptedInputRecord& r) {
  CancelAndWait(r, [](const EncryptedSlot&) { return true; });
  for (EncryptedSlot& s : r.slots) FreeGlobalBuffer(s.bytes);
  WipeAllKeys(r);
}

bool CheckEncryptionHeader(EncryptedInputRecord& r) {
  const char* password = RunPassword();
  if (!password) return false;
  FinishEncryptedInput(r);
  ReleaseEntrySlots(r);
  r.entryStrength = CurrentEntry.aesStrength;
  r.firstChunkAhead = nullptr;
  return r.entryStrength ? CheckAesHeader(r, password) : CheckTraditionalHeader(r, password);
}

void StartEncryptedInput(EncryptedInputRecord& r, uint64_t nextRecord) {
  r.taken = 0;
  // The first chunk decrypts while the output file is being made.
  if (!TakeFirstChunkAhead(r)) ReadNextAhead(r);
  if (!r.entriesByWorkers) LookAhead(r, nextRecord);
}

uint32_t RefillEncryptedInput(EncryptedInputRecord& r) {
  if (EncryptedSlot* reading = SlotIn(r, SlotUse::Reading)) {
    if (r.taken < reading->count) return TakeDecrypted(r);
    SetUse(r, reading, SlotUse::Free);  // the decoder has taken all of it
  }
  EncryptedSlot* next = SlotIn(r, SlotUse::Next);
  if (!next) {
    uint32_t n = NextInputChunkLength();
    if (n == 0) return 0;
    next = FreeSlot(r);
    if (FileReadLarge(ArchiveFile, next->bytes, n) != static_cast<int32_t>(n)) ReportReadError();
    InputStream.remaining -= n;
    Queue(r, next, SlotUse::Next, n, r.entryStrength);
  }
  SetUse(r, next, SlotUse::Reading);
  r.taken = 0;
  ReadNextAhead(r);
  return TakeDecrypted(r);
}

bool AuthenticationCodeMatches(EncryptedInputRecord& r) {
  FinishEncryptedInput(r);
  uint8_t stored[AesCodeSize];
  if (FileRead(ArchiveFile, stored, AesCodeSize) != AesCodeSize) ReportReadError();
  bool matches = ZipAesCodeMatches(*r.entryAes, stored);
  ZipAesWipe(*r.entryAes);
  return matches;
}

void FinishEncryptedInput(EncryptedInputRecord& r) { CancelAndWait(r, OfTheEntry); }

void ForgetEncryptedAhead(EncryptedInputRecord& r) {
  CancelAndWait(r, [](const EncryptedSlot&) { return true; });
  Change(r.handOff, [&] {
    for (EncryptedSlot& s : r.slots) s.use = SlotUse::Free;
  });
  WipeAllKeys(r);
  r.firstChunkAhead = nullptr;
  r.lookFrom = 0;
}
