#include "platform/kernel.h"

#include <cstdlib>
#include <map>

namespace {
unsigned allocationsUntilFailure = 0;
std::map<void*, DWORD> globalSizes;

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

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
  void* block = Allocate(flags & GMEM_ZEROINIT, bytes);
  if (block) globalSizes[block] = bytes;
  return block;
}

DWORD GlobalSize(HGLOBAL block) {
  auto found = globalSizes.find(block);
  return found == globalSizes.end() ? 0 : found->second;
}
void* GlobalLock(HGLOBAL block) { return block; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }
HGLOBAL GlobalHandle(const void* address) { return const_cast<void*>(address); }

HGLOBAL GlobalFree(HGLOBAL block) {
  globalSizes.erase(block);
  std::free(block);
  return nullptr;
}
