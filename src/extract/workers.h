// Entries decoded side by side. Worker threads each take a job, or a group of small ones queued
// together: one entry's plan, decoded by the one decode sequence through the worker's own
// streams (read by position from ArchiveFile, a group's records in one read, decrypted,
// inflated or copied, checksummed) into a file without a name that the worker makes for it in
// the folder the program's thread lends it. A worker decides nothing and shows nothing: the
// program's thread walks the archive as it always does, and where it comes to an entry a worker
// has decoded, it passes the worker's output on in the same steps as it would have itself
// (entries_ahead.h), and names the file.
//
// Who owns what. A job's fields above `state` are set by the program's thread before the job is
// queued and only read after. The fields from `state` on are the worker's while it works on the
// job, published under the pool's hand-off; the program's thread reads them there, and alone
// writes `cancel` and `retryWrite`. A job's record is made anew only once it has ended. Each
// worker has its own streams, decoder, checksum and keys in its record, passed to every call; a
// worker names no file, and closes none but a folder lent to it once no job of its group
// needs it: the file it made is the program thread's to name or close.
#pragma once
#include <cstdint>

#include "codecs/zip_aes.h"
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

// Idle: never queued.
enum class JobState : uint8_t { Idle, Queued, Working, WriteBlocked, Done, Failed, Cancelled };
// Where a failed job stopped, as a run on one thread would meet it: between two output buffers
// (its input could not be read, or a table not allocated), in the pass of a full buffer, in the
// pass of the last, partial buffer, or behind all of them (the authentication code unread).
enum class FailedAt : uint8_t { BetweenPasses, InFullPass, InFinalPass, AfterFinalPass };
inline bool JobEnded(JobState state) {
  return state == JobState::Idle || state == JobState::Done || state == JobState::Failed || state == JobState::Cancelled;
}

// A folder lent to the jobs of a group, to make their files in; closed by whichever thread ends
// the last of them.
struct FolderLease {
  HFILE folder;
  int jobs;         // jobs of the group not yet ended
  bool keepsModes;  // a file may be made there with its mode
};

// The output passed on, as the walk replays it: full buffers, then the last, partial one
// (counting finalCounted bytes).
struct PassesRecord {
  uint32_t fullPasses;
  bool finalPass;
  uint32_t finalCounted;
  bool watched;  // the walk waits for them: the full passes wake it
};

// One range of a split entry, decoded by whichever worker claims it, into the entry's file at
// the range's place.
struct PartJobRecord {
  SplitRangeRecord range;
  JobState state;
  PassesRecord passes;
  uint32_t crc;  // the CRC-32 of the range's plain bytes
};

// The ranges of a large entry that its split index lets workers decode side by side: one job,
// queued once for each of its tasks, an AES entry's authentication code over all of its data
// first, then each range. Claims and ends are counted under the pool's hand-off; the job ends
// with its last task. An AES entry's keys are derived once, where the job is made.
constexpr int MostJobParts = 4 * MostWorkers;
// Jobs queued at once: each job once, a split one (only a large entry started early) once for
// each of its tasks.
constexpr int MostQueued = MostJobs + MostEarlyJobs * (MostJobParts + 1);
struct SplitJobRecord {
  int count;          // ranges
  bool crcs;          // the index gave the ranges' CRC-32s, which their decoding must find
  bool aes;
  int claimed, ended;  // tasks
  PartJobRecord parts[MostJobParts];
  ZipAesRecord keys;
  JobState codeState;  // the authentication code's task
  bool codeMatches;
};
// An AES entry's tasks are one more than its ranges.
inline int TasksOf(const SplitJobRecord& split) { return split.count + (split.aes ? 1 : 0); }

struct DecodeJob {
  EntryPlan plan;
  const char* password;  // the run's
  WORD mode;             // what the complete file gets, with the plan's date and time
  FolderLease* folder;   // where its file is made
  bool endsGroup;        // the last of the jobs queued together (a job queued alone, too)
  SplitJobRecord* split; // a split entry's ranges (its file the program thread's), or nullptr
  uint64_t decoderMemory;  // what its decoder may hold, reserved until the job leaves

  JobState state;
  HFILE file = HFILE_ERROR;  // made by the worker without a name (not where that failed)
  bool modeGiven;            // made with its mode
  bool headerChecked, passwordMatches;
  PassesRecord passes;
  uint32_t crc;          // the CRC-32 of what was passed on
  bool codeMatches;      // AES: the authentication code
  EntryFailure failure;
  bool notMade;          // its file could not be made: the walk decodes the entry itself
  FailedAt failedAt;
  WORD dosError;         // the failed service's, for the message's reason
  WORD fileError;        // and how the file layer saw it (a short write: a full disk)
  bool cancel, retryWrite;
};

// Starts `count` workers (each with buffers of its own) at the first call; false when not one
// could be started.
bool StartWorkers(int count);
// The workers that the threads asked for call for: STOWLY_THREADS, the program's own thread
// among them; else one for each CPU the process may use, none on one CPU (at most MostWorkers
// workers); 0: the run goes on the program's thread alone.
int WorkersWanted();
// Queues `count` jobs as a group (at most MostInGroup), which one worker takes, in the order
// queued; a large entry's job alone.
constexpr int MostInGroup = 32;
void QueueJobs(DecodeJob* const* jobs, int count);
// Queues a split entry's job, whose file is made: each of its ranges goes to the next free worker.
void QueueSplitJob(DecodeJob& job);
// Groups queued or in work (the last job of each not ended yet).
int UnfinishedGroups();
// The hand-off under which the workers publish what they did.
HandOff& WorkersHandOff();
// Waits until `ready()` holds of what the workers published; then runs `then`, the hand-off held.
template <class Ready, class Then>
auto AwaitWorkers(Ready ready, Then then) {
  return Await(WorkersHandOff(), ready, then);
}
// A queued job leaves the queue; one in work stops at its next chunk and is waited for: true.
// One that a worker took with its group and has not started it skips: false (its record is made
// anew only once it has ended, JobEnded).
bool CancelJob(DecodeJob& job);
// The walk waits for these passes from now on: they wake it (others' do not).
void WatchPasses(PassesRecord& passes);
// A job blocked on a write may try it once more.
void RetryJobWrite(DecodeJob& job);
// While the run asks whether to stop, the workers wait at their next chunk.
void HoldWorkers();
void ReleaseWorkers();
