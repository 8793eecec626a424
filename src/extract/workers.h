// Entries decoded side by side. Worker threads each take a job: one entry's plan, decoded by
// the one decode sequence through the worker's own streams (read by position from ArchiveFile,
// decrypted, inflated or copied, checksummed) into a file without a name that the program's
// thread made for it in the entry's folder. A worker decides nothing and shows nothing: the
// program's thread walks the archive as it always does, and where it comes to an entry a worker
// has decoded, it passes the worker's output on in the same steps as it would have itself
// (entries_ahead.h).
//
// Who owns what. A job's fields above `state` are set by the program's thread before the job is
// queued and only read after. The fields from `state` on are the worker's while it works on the
// job, published under the pool's hand-off; the program's thread reads them there, and alone
// writes `cancel` and `retryWrite`. Each worker has its own streams, decoder, checksum and keys
// in its record, passed to every call; a worker opens, names and closes no file: the descriptor
// is lent to it.
#pragma once
#include <cstdint>

#include "extract/entry_plan.h"
#include "extract/run_reports.h"
#include "fileio/files.h"
#include "platform/kernel.h"
#include "platform/threads.h"

// Workers at most, and jobs at once (each holds a file open): those in archive order, which
// reach far ahead of the walk only while it waits for a slow entry, and a few large entries
// started early.
constexpr int MostWorkers = 8;
constexpr int MostEarlyJobs = 4;
constexpr int MostRingJobs = 512;
constexpr int MostJobs = MostRingJobs + MostEarlyJobs;

enum class JobState : uint8_t { Queued, Working, WriteBlocked, Done, Failed, Cancelled };
// Where a failed job stopped, as a run on one thread would meet it: between two output buffers
// (its input could not be read, or a table not allocated), in the pass of a full buffer, in the
// pass of the last, partial buffer, or behind all of them (the authentication code unread).
enum class FailedAt : uint8_t { BetweenPasses, InFullPass, InFinalPass, AfterFinalPass };
inline bool JobEnded(JobState state) { return state == JobState::Done || state == JobState::Failed || state == JobState::Cancelled; }

struct DecodeJob {
  EntryPlan plan;
  const char* password;  // the run's
  WORD mode;             // what the complete file gets, with the plan's date and time
  HFILE file;            // a file without a name yet, lent to the worker
  uint64_t decoderMemory;  // what its decoder may hold, reserved until the job leaves

  JobState state;
  bool headerChecked, passwordMatches;
  uint32_t fullPasses;   // full output buffers passed on
  bool finalPass;        // the last, partial buffer passed on too (counting finalCounted bytes)
  uint32_t finalCounted;
  uint32_t crc;          // the CRC-32 of what was passed on
  bool codeMatches;      // AES: the authentication code
  EntryFailure failure;
  FailedAt failedAt;
  WORD dosError;         // the failed service's, for the message's reason
  WORD fileError;        // and how the file layer saw it (a short write: a full disk)
  bool cancel, retryWrite;
};

// Starts `count` workers (each with buffers of its own) at the first call; false when not one
// could be started.
bool StartWorkers(int count);
// The workers that the threads asked for call for: STOWLY_THREADS, else the CPUs the process
// may use, the program's own thread among them (at most MostWorkers workers); 0: the run goes on
// the program's thread alone.
int WorkersWanted();
// Queues a job for the next free worker, in the order queued.
void QueueJob(DecodeJob& job);
// Jobs queued or in work (none of them ended yet).
int UnfinishedJobs();
// The hand-off under which the workers publish what they did.
HandOff& WorkersHandOff();
// Waits until `ready()` holds of what the workers published; then runs `then`, the hand-off held.
template <class Ready, class Then>
auto AwaitWorkers(Ready ready, Then then) {
  return Await(WorkersHandOff(), ready, then);
}
// A queued job leaves the queue; one in work stops at its next chunk. Returns once no worker
// works on it.
void CancelJob(DecodeJob& job);
// A job blocked on a write may try it once more.
void RetryJobWrite(DecodeJob& job);
// While the run asks whether to stop, the workers wait at their next chunk.
void HoldWorkers();
void ReleaseWorkers();
