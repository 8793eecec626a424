#include "extract/path_table.h"

#include <cstring>

#include "core/fatal.h"
#include "extract/paths.h"
#include "platform/kernel.h"

namespace {
constexpr uint32_t FirstSlotCount = 64;

// SipHash-2-4 under a key drawn once from the system.
struct HashKey {
  uint64_t k0, k1;
};

// Without random bytes the key stays zero: the table still works, only the key is known.
const HashKey& Key() {
  static HashKey key;
  static bool drawn;
  if (!drawn) GetRandomBytes(&key, sizeof key);
  drawn = true;
  return key;
}

uint64_t Rotate(uint64_t x, int bits) { return x << bits | x >> (64 - bits); }

void Round(uint64_t v[4]) {
  v[0] += v[1], v[1] = Rotate(v[1], 13), v[1] ^= v[0], v[0] = Rotate(v[0], 32);
  v[2] += v[3], v[3] = Rotate(v[3], 16), v[3] ^= v[2];
  v[0] += v[3], v[3] = Rotate(v[3], 21), v[3] ^= v[0];
  v[2] += v[1], v[1] = Rotate(v[1], 17), v[1] ^= v[2], v[2] = Rotate(v[2], 32);
}

void Absorb(uint64_t v[4], uint64_t word) {
  v[3] ^= word;
  Round(v);
  Round(v);
  v[0] ^= word;
}

uint64_t PathHash(const char* path, size_t length) {
  const HashKey& key = Key();
  uint64_t v[4] = {key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
                   key.k1 ^ 0x7465646279746573ull};
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(path);
  size_t whole = length & ~size_t{7};
  for (size_t at = 0; at < whole; at += 8) {
    uint64_t word = 0;
    for (int i = 7; i >= 0; i--) word = word << 8 | bytes[at + i];
    Absorb(v, word);
  }
  // The last word holds the up to 7 bytes left over, lowest first, under the length's low byte.
  // With a length of 10, bytes 8 and 9 fill bits 0 to 15 and the 10 goes to bits 56 to 63.
  uint64_t last = uint64_t{length} << 56;
  for (size_t i = whole; i < length; i++) last |= uint64_t{bytes[i]} << 8 * (i - whole);
  Absorb(v, last);
  v[2] ^= 0xFF;
  for (int i = 0; i < 4; i++) Round(v);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

// The mask picks a slot because the slot count is a power of two: hash 70 is slot 6 of 64. With no
// slots the mask would wrap, so callers rule that out first.
PathRecord*& SlotOf(const PathTable& table, uint64_t hash) { return table.slots[hash & (table.slotCount - 1)]; }

void Grow(PathTable& table) {
  uint32_t count = table.slotCount ? table.slotCount * 2 : FirstSlotCount;
  PathRecord** slots = static_cast<PathRecord**>(GlobalAlloc(GPTR, count * sizeof(PathRecord*)));
  if (!slots) ReportFatal(OutOfMemoryText());
  PathTable grown = {slots, count, table.count};
  for (uint32_t i = 0; i < table.slotCount; i++)
    while (PathRecord* record = table.slots[i]) {
      table.slots[i] = record->sameSlot;
      record->sameSlot = SlotOf(grown, record->hash);
      SlotOf(grown, record->hash) = record;
    }
  if (table.slots) GlobalFree(table.slots);
  table = grown;
}

// A hash of 0 marks an empty slot.
uint64_t SetHashOf(const char* path, size_t length) { return PathHash(path, length) | 1; }

uint32_t SetSlotOf(const PathHashSet& set, uint64_t hash) {
  uint32_t slot = static_cast<uint32_t>(hash) & (set.slotCount - 1);
  while (set.slots[slot] != 0 && set.slots[slot] != hash) slot = (slot + 1) & (set.slotCount - 1);
  return slot;
}

// Half full at most, so that a probe ends soon.
void GrowSet(PathHashSet& set) {
  uint32_t count = set.slotCount ? set.slotCount * 2 : FirstSlotCount;
  uint64_t* slots = static_cast<uint64_t*>(GlobalAlloc(GPTR, count * sizeof(uint64_t)));
  if (!slots) ReportFatal(OutOfMemoryText());
  PathHashSet grown = {slots, count, set.count};
  for (uint32_t i = 0; i < set.slotCount; i++)
    if (set.slots[i]) grown.slots[SetSlotOf(grown, set.slots[i])] = set.slots[i];
  if (set.slots) GlobalFree(set.slots);
  set = grown;
}
}  // namespace

bool MayHoldPath(const PathHashSet& set, const char* path, size_t length) {
  return set.slotCount && set.slots[SetSlotOf(set, SetHashOf(path, length))] != 0;
}

void AddPathHash(PathHashSet& set, const char* path, size_t length) {
  if (2 * (set.count + 1) > set.slotCount) GrowSet(set);
  uint64_t hash = SetHashOf(path, length);
  uint64_t& slot = set.slots[SetSlotOf(set, hash)];
  if (slot == 0) set.count++;
  slot = hash;
}

void ForgetPathHashes(PathHashSet& set) {
  if (set.slots) GlobalFree(set.slots);
  set = {};
}

PathRecord* FindPath(const PathTable& table, const char* path, size_t length) {
  if (!table.slotCount) return nullptr;
  uint64_t hash = PathHash(path, length);
  for (PathRecord* record = SlotOf(table, hash); record; record = record->sameSlot)
    if (record->hash == hash && record->length == length && std::memcmp(record->path, path, length) == 0) return record;
  return nullptr;
}

PathRecord* AddPath(PathTable& table, const char* path, size_t length, const char* target) {
  if (table.count >= table.slotCount) Grow(table);
  size_t targetSize = target ? std::strlen(target) + 1 : 0;
  PathRecord* record = static_cast<PathRecord*>(LocalAlloc(LPTR, static_cast<UINT>(sizeof(PathRecord) + length + 1 + targetSize)));
  if (!record) ReportFatal(OutOfMemoryText());
  record->hash = PathHash(path, length);
  record->length = static_cast<uint16_t>(length);
  record->path = reinterpret_cast<char*>(record + 1);
  std::memcpy(record->path, path, length);
  record->path[length] = 0;
  if (target) record->target = static_cast<char*>(std::memcpy(record->path + length + 1, target, targetSize));
  record->sameSlot = SlotOf(table, record->hash);
  SlotOf(table, record->hash) = record;
  table.count++;
  return record;
}

void ForgetPaths(PathTable& table) {
  for (uint32_t i = 0; i < table.slotCount; i++)
    while (PathRecord* record = table.slots[i]) {
      table.slots[i] = record->sameSlot;
      LocalFree(record);
    }
  if (table.slots) GlobalFree(table.slots);
  table = {};
}

NormalPath NormalPathOf(const char* path) {
  NormalPath normal;
  normal.length = NormalizedPath(path, normal.text);
  return normal;
}
