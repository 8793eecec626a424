#include "platform/kernel.h"

#include <cstdlib>

namespace {
unsigned allocationsUntilFailure = 0;

bool AllocationMayProceed() {
  if (allocationsUntilFailure == 0) return true;
  return --allocationsUntilFailure != 0;
}

void* Allocate(bool zeroed, size_t bytes) {
  if (!AllocationMayProceed()) return nullptr;
  size_t size = bytes ? bytes : 1;
  return zeroed ? std::calloc(1, size) : std::malloc(size);
}
}  // namespace

void FailAllocationAfter(unsigned n) { allocationsUntilFailure = n; }

HLOCAL LocalAlloc(UINT flags, UINT bytes) { return Allocate(flags & LMEM_ZEROINIT, bytes); }

HLOCAL LocalFree(HLOCAL block) {
  std::free(block);
  return nullptr;
}

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) { return Allocate(flags & GMEM_ZEROINIT, bytes); }
void* GlobalLock(HGLOBAL block) { return block; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }
HGLOBAL GlobalHandle(const void* address) { return const_cast<void*>(address); }

HGLOBAL GlobalFree(HGLOBAL block) {
  std::free(block);
  return nullptr;
}
