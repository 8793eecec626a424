// The memory that decoders side by side share: shares wait their turn in the order asked, a
// share beyond the whole budget is had alone, and eight decoders of streams with the largest
// windows stay within the process's bound.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "codecs/memory_budget.h"
#include "support/stream_decoding.h"

namespace {

uint64_t Requests(MemoryBudgetRecord& b) {
  return Change(b.handOff, [&] { return b.nextTicket; });
}

void WaitForRequests(MemoryBudgetRecord& b, uint64_t count) {
  while (Requests(b) < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(MemoryBudget, SharesWaitUntilGivenBackInTheOrderAsked) {
  MemoryBudgetRecord budget;
  MemoryBudgetInit(budget, 100);
  ReserveMemory(budget, 80);
  std::string order;
  std::mutex orderLock;
  auto take = [&](uint64_t bytes, char name) {
    ReserveMemory(budget, bytes);
    std::lock_guard<std::mutex> lock(orderLock);
    order += name;
  };
  auto taken = [&] {
    std::lock_guard<std::mutex> lock(orderLock);
    return order;
  };
  std::thread large(take, 95, 'L');
  WaitForRequests(budget, 2);
  std::thread small(take, 10, 's');  // it would fit, but the larger one asked first
  WaitForRequests(budget, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(taken(), "");
  // The larger one is had first; beside it the smaller one no longer fits.
  ReleaseMemory(budget, 80);
  large.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(taken(), "L");
  ReleaseMemory(budget, 95);
  small.join();
  EXPECT_EQ(taken(), "Ls");
  EXPECT_EQ(budget.held, 10u);
}

TEST(MemoryBudget, AShareBeyondTheWholeBudgetIsHadAlone) {
  MemoryBudgetRecord budget;
  MemoryBudgetInit(budget, 100);
  ReserveMemory(budget, 1);
  std::atomic<bool> granted{false};
  std::thread huge([&] {
    ReserveMemory(budget, 300);
    granted = true;
  });
  WaitForRequests(budget, 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(granted);
  ReleaseMemory(budget, 1);
  huge.join();
  EXPECT_TRUE(granted);
  std::atomic<bool> next{false};
  std::thread after([&] {
    ReserveMemory(budget, 1);
    next = true;
  });
  WaitForRequests(budget, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(next);
  ReleaseMemory(budget, 300);
  after.join();
}

TEST(MemoryBudget, ThreadsSideBySideNeverHoldMoreThanTheBudget) {
  MemoryBudgetRecord budget;
  MemoryBudgetInit(budget, 100);
  std::atomic<uint64_t> held{0}, most{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 8; t++)
    threads.emplace_back([&, t] {
      for (unsigned i = 0; i < 300; i++) {
        uint64_t bytes = 1 + (t * 37 + i * 11) % 60;
        ReserveMemory(budget, bytes);
        uint64_t now = held += bytes;
        for (uint64_t seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        held -= bytes;
        ReleaseMemory(budget, bytes);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_LE(most.load(), 100u);
  EXPECT_EQ(budget.held, 0u);
}

// Eight decoders, four of each kind, each with a 64 MiB window that 96 MiB of output fill, in a
// process of their own whose peak resident size is measured.
TEST(MemoryBudget, EightDecodersOfTheLargestWindowsStayBelow160MiB) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "ThreadSanitizer starts no threads in a child of a process with threads";
#endif
  std::vector<StreamEntry> entries;
  {
    Bytes zeros(96 * MiB);
    entries.push_back(LzmaEntry(LzmaStream(zeros, 0, 64 * MiB), zeros.size()));
    entries.push_back(ZstdEntry(ZstdFrame(zeros, 1, 26, false), zeros.size()));
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    MemoryBudgetRecord budget;
    MemoryBudgetInit(budget, DecoderMemoryBudget);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; t++)
      threads.emplace_back([&, t] {
        Decoding d = Decode(entries[t % 2], 65536, 65536, &budget, false);
        if (d.result != StreamResult::Ended || d.produced != 96 * MiB) failures++;
      });
    for (std::thread& t : threads) t.join();
    _exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(static_cast<uint64_t>(usage.ru_maxrss) * 1024, 160 * MiB);  // a sanitizer's shadow is not the decoders'
#endif
}
}  // namespace
