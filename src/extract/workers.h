// Entries decoded side by side. Worker threads each take a job: one entry's data, read by
// position from ArchiveFile, decrypted, inflated or copied, checksummed, and written into a
// file without a name that the program's thread made for it in the entry's folder. A worker
// decides nothing and shows nothing: the program's thread walks the archive as it always does,
// and where it comes to an entry a worker has decoded, it passes the worker's output on in the
// same steps as it would have itself (entries_ahead.h).
//
// Who owns what. A job's fields above `state` are set by the program's thread before the job is
// queued and only read after. The fields from `state` on are the worker's while it works on the
// job, published under the pool's hand-off; the program's thread reads them there, and alone
// writes `cancel` and `retryWrite`. Each worker has its own streams, decoder, CRC and keys
// (thread-local); a worker opens, names and closes no file: the descriptor is lent to it.
#pragma once
#include <cstdint>

#include "codecs/zip_aes.h"
#include "fileio/files.h"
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
enum class JobFailure : uint8_t { None, Read, Write, Damaged, NoMemory };
inline bool JobEnded(JobState state) { return state == JobState::Done || state == JobState::Failed || state == JobState::Cancelled; }

struct DecodeJob {
  uint64_t record;      // where the entry's local header begins: the job's name
  uint64_t dataOffset;  // where its data begin (an encryption header or salt first)
  uint64_t compressedSize;  // all of its data
  uint64_t uncompressedSize;
  uint16_t method;          // stored or deflated
  bool encrypted;
  uint8_t aesStrength;   // 0: the traditional kind
  uint8_t checkByte;     // the traditional kind's check of the password
  const char* password;  // the run's
  WORD modDate, modTime, mode;  // what the complete file gets
  HFILE file;            // a file without a name yet, lent to the worker

  JobState state;
  bool headerChecked, passwordMatches;
  uint32_t fullPasses;   // full output buffers passed on
  bool finalPass;        // the last, partial buffer passed on too (counting finalCounted bytes)
  uint32_t finalCounted;
  uint32_t crc;          // ~ of the CRC-32 of what was passed on
  bool codeMatches;      // AES: the authentication code
  JobFailure failure;
  FailedAt failedAt;
  WORD dosError;         // the failed service's, for the message's reason
  WORD fileError;        // and how the file layer saw it (a short write: a full disk)
  bool cancel, retryWrite;

  uint64_t inputAt;  // the worker's: where its next chunk is read
  ZipAesRecord aes;  // the worker's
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

// On a worker: the job it works on; nullptr on the program's thread.
extern thread_local DecodeJob* WorkerJob;
// On a worker, what the streams do instead of the run's: the next chunk read by position and
// decrypted; an output buffer checksummed, written and published; a failure recorded, ending
// the job.
uint32_t RefillWorkerInput();
void PassWorkerOutputOn(uint32_t counted);
[[noreturn]] void FailWorkerJob(JobFailure failure);
