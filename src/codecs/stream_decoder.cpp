#include "codecs/stream_decoder.h"

#include "platform/kernel.h"

void DecoderMemoryInit(DecoderMemoryRecord& m, MemoryBudgetRecord* budget) {
  m.budget = budget;
  m.reserved = m.held = m.peak = 0;
}

void ReserveDecoderMemory(DecoderMemoryRecord& m, uint64_t bytes) {
  ReleaseDecoderMemory(m);
  if (m.budget) ReserveMemory(*m.budget, bytes);
  m.reserved = bytes;
}

void ReleaseDecoderMemory(DecoderMemoryRecord& m) {
  if (m.budget && m.reserved > 0) ReleaseMemory(*m.budget, m.reserved);
  m.reserved = 0;
}

void* AllocateDecoderMemory(DecoderMemoryRecord& m, size_t bytes) {
  if (bytes > m.reserved - m.held || bytes > UINT32_MAX) return nullptr;
  void* block = GlobalAlloc(GMEM_FIXED, static_cast<DWORD>(bytes));
  if (!block) return nullptr;
  m.held += GlobalSize(block);
  if (m.held > m.peak) m.peak = m.held;
  return block;
}

void FreeDecoderMemory(DecoderMemoryRecord& m, void* block) {
  if (!block) return;
  m.held -= GlobalSize(block);
  GlobalFree(block);
}
