/*
 * Shares out bytes by ticket: a blocking request waits for its number and for room, while a trying
 * one gives up at once.
 */
#include "codecs/memory_budget.h"

void MemoryBudgetInit(MemoryBudgetRecord& b, uint64_t total) {
  b.total = total;
  b.held = 0;
  b.nextTicket = b.serving = 0;
}

void ReserveMemory(MemoryBudgetRecord& b, uint64_t bytes) {
  Change(b.handOff, [&] {
    uint64_t ticket = b.nextTicket++;
    // An oversized share leaves held above total (200 of 130), where total - held would wrap, so
    // that is tested first.
    AwaitHeld(b.handOff, [&] { return ticket == b.serving && (b.held == 0 || (b.held <= b.total && bytes <= b.total - b.held)); });
    b.held += bytes;
    b.serving++;
  });
}

bool TryReserveMemory(MemoryBudgetRecord& b, uint64_t bytes) {
  return Change(b.handOff, [&] {
    bool fits = b.held == 0 || (b.held <= b.total && bytes <= b.total - b.held);
    if (b.nextTicket != b.serving || !fits) return false;
    b.held += bytes;
    return true;
  });
}

void ReleaseMemory(MemoryBudgetRecord& b, uint64_t bytes) {
  Change(b.handOff, [&] { b.held -= bytes; });
}
