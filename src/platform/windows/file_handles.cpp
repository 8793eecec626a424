#include "platform/windows/file_handles.h"

#include <pthread.h>

#include <atomic>

namespace {
// MS-DOS gave 0 to 4 to the standard devices; files start at 5.
constexpr WORD FirstHandle = 5;
constexpr int Capacity = 4096;
std::atomic<OpenFileRecord*> table[Capacity];
pthread_mutex_t tableLock = PTHREAD_MUTEX_INITIALIZER;
}  // namespace

WORD AddOpenFile(const OpenFileRecord& record) {
  auto* made = new OpenFileRecord(record);
  pthread_mutex_lock(&tableLock);
  int slot = 0;
  while (slot < Capacity && table[slot].load(std::memory_order_relaxed)) slot++;
  if (slot < Capacity) table[slot].store(made, std::memory_order_release);
  pthread_mutex_unlock(&tableLock);
  if (slot < Capacity) return static_cast<WORD>(FirstHandle + slot);
  sys::Close(made->handle);
  delete made;
  return 0;
}

OpenFileRecord* OpenFileOf(WORD handle) {
  int slot = handle - FirstHandle;
  return slot >= 0 && slot < Capacity ? table[slot].load(std::memory_order_acquire) : nullptr;
}

void RemoveOpenFile(WORD handle) {
  int slot = handle - FirstHandle;
  if (slot < 0 || slot >= Capacity) return;
  pthread_mutex_lock(&tableLock);
  OpenFileRecord* record = table[slot].exchange(nullptr);
  pthread_mutex_unlock(&tableLock);
  delete record;
}

int OpenFileCapacity() { return Capacity; }
