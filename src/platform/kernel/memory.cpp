#include "platform/kernel.h"

#include <pthread.h>

#include <cstdlib>
#include <map>

namespace {
// Threads that decode side by side allocate their tables at once: the sizes of global blocks
// are kept under a lock, and the failure switch (set by tests alone) is counted under it only
// while it is set.
pthread_mutex_t heapLock = PTHREAD_MUTEX_INITIALIZER;
unsigned allocationsUntilFailure = 0;  // read atomically
std::map<void*, DWORD> globalSizes;

struct HeapHeld {
  HeapHeld() { pthread_mutex_lock(&heapLock); }
  ~HeapHeld() { pthread_mutex_unlock(&heapLock); }
};

bool AllocationMayProceed() {
  if (__atomic_load_n(&allocationsUntilFailure, __ATOMIC_RELAXED) == 0) return true;
  HeapHeld held;
  if (allocationsUntilFailure == 0) return true;
  return __atomic_sub_fetch(&allocationsUntilFailure, 1, __ATOMIC_RELAXED) != 0;
}

void* Allocate(bool zeroed, size_t bytes) {
  if (!AllocationMayProceed()) return nullptr;
  size_t size = bytes ? bytes : 1;
  return zeroed ? std::calloc(1, size) : std::malloc(size);
}
}  // namespace

void FailAllocationAfter(unsigned n) {
  HeapHeld held;
  __atomic_store_n(&allocationsUntilFailure, n, __ATOMIC_RELAXED);
}

HLOCAL LocalAlloc(UINT flags, UINT bytes) { return Allocate(flags & LMEM_ZEROINIT, bytes); }

HLOCAL LocalFree(HLOCAL block) {
  std::free(block);
  return nullptr;
}

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
  void* block = Allocate(flags & GMEM_ZEROINIT, bytes);
  HeapHeld held;
  if (block) globalSizes[block] = bytes;
  return block;
}

DWORD GlobalSize(HGLOBAL block) {
  HeapHeld held;
  auto found = globalSizes.find(block);
  return found == globalSizes.end() ? 0 : found->second;
}
void* GlobalLock(HGLOBAL block) { return block; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }
HGLOBAL GlobalHandle(const void* address) { return const_cast<void*>(address); }

HGLOBAL GlobalFree(HGLOBAL block) {
  {
    HeapHeld held;
    globalSizes.erase(block);
  }
  std::free(block);
  return nullptr;
}
