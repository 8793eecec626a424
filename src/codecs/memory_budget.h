// Memory that decoders working side by side share: each takes its share before it allocates
// and gives it back once it holds nothing. Shares are granted in the order they were asked for,
// so that a large one is not passed over for ever; one larger than the whole budget is granted
// once nothing else is held.
#pragma once
#include <cstdint>

#include "platform/threads.h"

struct MemoryBudgetRecord {
  HandOff handOff;
  uint64_t total;
  uint64_t held;
  uint64_t nextTicket, serving;  // the order of the requests
};

// What the stub's decoders may hold between them: two streams of the largest window at once,
// and with the rest of a run on eight workers the process stays below 160 MiB however large
// the windows its entries ask for.
constexpr uint64_t DecoderMemoryBudget = uint64_t{130} << 20;

void MemoryBudgetInit(MemoryBudgetRecord& b, uint64_t total);
// Waits until `bytes` fit beside what the others hold, then holds them.
void ReserveMemory(MemoryBudgetRecord& b, uint64_t bytes);
// Holds `bytes` where they fit now (or nothing is held) and nobody waits before; false where not.
bool TryReserveMemory(MemoryBudgetRecord& b, uint64_t bytes);
void ReleaseMemory(MemoryBudgetRecord& b, uint64_t bytes);
