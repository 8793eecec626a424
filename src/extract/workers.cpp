#include "extract/workers.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "codecs/zipcrypt.h"
#include "core/fatal.h"
#include "extract/chunks_ahead.h"
#include "extract/entry.h"
#include "extract/streams.h"
#include "platform/settings.h"

thread_local DecodeJob* WorkerJob;

namespace {
// The jobs queued and not yet taken, in the order queued, under their own hand-off, so that
// what a job publishes wakes only the program's thread; and the workers started.
struct PoolRecord {
  HandOff handOff;       // what jobs publish
  HandOff queueHandOff;  // the queue
  DecodeJob* queued[MostJobs];
  int first, count;
  int workers;
  int unfinished;  // queued or in work: raised by the program's thread, lowered where a job ends
  bool held;       // the workers wait at their next chunk
};
PoolRecord pool;

// Where in its output the worker stands, for a failure's place, and what the pass it is in
// counts.
thread_local FailedAt stage;
thread_local uint32_t passCounted;

// What a worker's streams work in: its own window and buffers, made before it starts, and the
// decryption ahead of a large entry, made at the first one.
struct WorkerBuffers {
  uint8_t* window;
  uint8_t* input;
  uint8_t* output;
  ChunksAheadRecord chunksAhead;
};
thread_local ChunksAheadRecord* WorkerChunksAhead;

void Publish(DecodeJob& job, JobState state) {
  Change(pool.handOff, [&] { job.state = state; });
}

// The job's end, published: it is unfinished no more.
void PublishEnd(DecodeJob& job, JobState state) {
  Change(pool.handOff, [&] {
    job.state = state;
    __atomic_sub_fetch(&pool.unfinished, 1, __ATOMIC_RELAXED);
  });
}

// The traditional header's 12 bytes or the AES salt and verifier, read and checked against the
// run's password; the keys then stand behind them. False when the password is not the one.
bool CheckJobPassword(DecodeJob& job) {
  uint8_t header[AesLargestSaltSize + AesVerifierSize > EncryptionHeaderSize ? AesLargestSaltSize + AesVerifierSize
                                                                              : EncryptionHeaderSize];
  if (job.aesStrength == 0) {
    if (FileReadAt(ArchiveFile, job.inputAt, header, EncryptionHeaderSize) != EncryptionHeaderSize)
      FailWorkerJob(JobFailure::Read);
    job.inputAt += EncryptionHeaderSize;
    InitKeys(job.password);
    DecryptBytes(header, EncryptionHeaderSize);
    return header[EncryptionHeaderSize - 1] == job.checkByte;
  }
  uint32_t saltSize = AesSaltSize(job.aesStrength), size = saltSize + AesVerifierSize;
  if (FileReadAt(ArchiveFile, job.inputAt, header, size) != static_cast<int32_t>(size))
    FailWorkerJob(JobFailure::Read);
  job.inputAt += size;
  if (!ZipAesDeriveKeys(job.aes, reinterpret_cast<const uint8_t*>(job.password), std::strlen(job.password), header,
                        job.aesStrength))
    FailWorkerJob(JobFailure::NoMemory);
  return std::memcmp(job.aes.verifier, header + saltSize, AesVerifierSize) == 0;
}

uint64_t DataOf(const DecodeJob& job) {
  if (!job.encrypted) return job.compressedSize;
  return job.compressedSize - (job.aesStrength ? AesOverhead(job.aesStrength) : EncryptionHeaderSize);
}

// An AES entry's code covers all of its data: what the decoder left unread is read through.
void CheckJobCode(DecodeJob& job) {
  while (RefillWorkerInput() > 0) InputStream.unread = 0;
  StopChunksAhead(*WorkerChunksAhead);
  stage = FailedAt::AfterFinalPass;
  uint8_t stored[AesCodeSize];
  if (FileReadAt(ArchiveFile, job.inputAt, stored, AesCodeSize) != AesCodeSize) FailWorkerJob(JobFailure::Read);
  job.codeMatches = ZipAesCodeMatches(job.aes, stored);
}

void DecodeJobData(DecodeJob& job) {
  job.inputAt = job.dataOffset;
  stage = FailedAt::BetweenPasses;
  if (job.encrypted) {
    bool matches = CheckJobPassword(job);
    Change(pool.handOff, [&] {
      job.headerChecked = true;
      job.passwordMatches = matches;
    });
    if (!matches) return;
  }
  InputStream = {InputBuffer, 0, DataOf(job), job.encrypted};
  if (job.encrypted && DataOf(job) >= DecryptAheadFrom && PrepareChunksAhead(*WorkerChunksAhead))
    StartChunksAhead(*WorkerChunksAhead, job.inputAt, DataOf(job), ZipKeys, job.aesStrength ? &job.aes : nullptr);
  OutputStream = {OutputBuffer, 0, job.uncompressedSize, false, 0};
  CrcValue = 0xFFFFFFFFu;
  OutputFile = job.file;
  if (DataOf(job) != 0) {
    if (job.method == MethodStored) CopyStoredData();
    else Inflate();
  }
  // The last, partial buffer, if there is one, is the final pass.
  stage = OutputStream.collected ? FailedAt::InFinalPass : FailedAt::AfterFinalPass;
  FlushLastOutput();
  stage = FailedAt::AfterFinalPass;
  if (job.aesStrength) CheckJobCode(job);
  job.crc = ~CrcValue;
  // Its date and mode where it is complete; a file that is not becomes nobody's.
  SetFileDateTime(job.file, job.modDate, job.modTime);
  SetFileMode(job.file, job.mode);
}

void RunJob(DecodeJob& job) {
  WorkerJob = &job;
  ZipAesInit(job.aes);
  int code = Catch([&] { DecodeJobData(job); });
  StopChunksAhead(*WorkerChunksAhead);
  ZipAesWipe(job.aes);
  OutputFile = HFILE_ERROR;
  WorkerJob = nullptr;
  bool cancelled = __atomic_load_n(&job.cancel, __ATOMIC_ACQUIRE);
  PublishEnd(job, cancelled ? JobState::Cancelled : code != 0 ? JobState::Failed : JobState::Done);
}

void* Work(void* argument) {
  WorkerBuffers* buffers = static_cast<WorkerBuffers*>(argument);
  InflateWindow = buffers->window;
  InputBuffer = buffers->input;
  OutputBuffer = buffers->output;
  WorkerChunksAhead = &buffers->chunksAhead;
  for (;;) {
    DecodeJob* job = Await(pool.queueHandOff, [] { return pool.count > 0; }, [] {
      DecodeJob* next = pool.queued[pool.first];
      pool.first = (pool.first + 1) % MostJobs;
      pool.count--;
      return next;
    });
    RunJob(*job);
  }
}

bool StartWorker() {
  WorkerBuffers* buffers = new WorkerBuffers{GlobalBuffer(InflateWindowAllocation), GlobalBuffer(StreamBufferAllocation),
                                             GlobalBuffer(StreamBufferAllocation), {}};
  if (buffers->window && buffers->input && buffers->output && StartHelperThread(Work, buffers)) return true;
  FreeGlobalBuffer(buffers->window);
  FreeGlobalBuffer(buffers->input);
  FreeGlobalBuffer(buffers->output);
  delete buffers;
  return false;
}

// Takes a job that no worker has taken out of the queue (the queue's hand-off held); false
// where a worker has it. A job let go is never left in the queue, so that its slot may be
// filled again at once.
bool Unqueue(DecodeJob& job) {
  for (int i = 0; i < pool.count; i++) {
    if (pool.queued[(pool.first + i) % MostJobs] != &job) continue;
    for (; i + 1 < pool.count; i++) pool.queued[(pool.first + i) % MostJobs] = pool.queued[(pool.first + i + 1) % MostJobs];
    pool.count--;
    return true;
  }
  return false;
}

void WaitWhileHeld(DecodeJob& job) {
  if (!__atomic_load_n(&pool.held, __ATOMIC_ACQUIRE)) return;
  Await(pool.handOff, [&] { return !pool.held || __atomic_load_n(&job.cancel, __ATOMIC_ACQUIRE); }, [] {});
}

void CheckCancel(DecodeJob& job) {
  if (__atomic_load_n(&job.cancel, __ATOMIC_ACQUIRE)) Throw(AbortCancelled);
}
}  // namespace

HandOff& WorkersHandOff() { return pool.handOff; }

int UnfinishedJobs() { return __atomic_load_n(&pool.unfinished, __ATOMIC_RELAXED); }

// The program's thread is one of the threads asked for: it has the file system's work.
int WorkersWanted() {
  std::string asked = PlatformSetting("STOWLY_THREADS");
  int threads = std::atoi(asked.c_str());
  if (asked.empty() || threads < 1) {
    threads = ProcessorsAvailable();
  }
  if (threads > MostWorkers + 1) threads = MostWorkers + 1;
  return threads - 1;
}

bool StartWorkers(int count) {
  while (pool.workers < count && StartWorker()) pool.workers++;
  return pool.workers > 0;
}

void QueueJob(DecodeJob& job) {
  job.state = JobState::Queued;
  __atomic_add_fetch(&pool.unfinished, 1, __ATOMIC_RELAXED);
  job.headerChecked = job.passwordMatches = !job.encrypted;
  Offer(pool.queueHandOff, [&] {
    pool.queued[(pool.first + pool.count) % MostJobs] = &job;
    pool.count++;
  });
}

void CancelJob(DecodeJob& job) {
  if (Change(pool.queueHandOff, [&] { return Unqueue(job); })) return PublishEnd(job, JobState::Cancelled);
  Change(pool.handOff, [&] { __atomic_store_n(&job.cancel, true, __ATOMIC_RELEASE); });
  AwaitWorkers([&] { return JobEnded(job.state); }, [] {});
}

void HoldWorkers() {
  Change(pool.handOff, [] { __atomic_store_n(&pool.held, true, __ATOMIC_RELEASE); });
}

void ReleaseWorkers() {
  Change(pool.handOff, [] { __atomic_store_n(&pool.held, false, __ATOMIC_RELEASE); });
}

void RetryJobWrite(DecodeJob& job) {
  Change(pool.handOff, [&] { job.retryWrite = true; });
}

void FailWorkerJob(JobFailure failure) {
  DecodeJob& job = *WorkerJob;
  FailedAt at = stage;
  WORD error = LastDosError, fileError = LastFileError;
  Change(pool.handOff, [&] {
    job.failure = failure;
    job.failedAt = at;
    job.dosError = error;
    job.fileError = fileError;
    job.crc = ~CrcValue;
    if (at == FailedAt::InFinalPass) job.finalCounted = passCounted;
  });
  Throw(AbortFailed);
}

namespace {
uint32_t TakeWorkerChunk(DecodeJob& job) {
  uint8_t* bytes = nullptr;
  int32_t n = TakeChunkAhead(*WorkerChunksAhead, &bytes);
  if (n <= 0) FailWorkerJob(JobFailure::Read);
  job.inputAt += static_cast<uint32_t>(n);
  InputStream.remaining -= static_cast<uint32_t>(n);
  InputStream.readPos = bytes;
  InputStream.unread = static_cast<uint32_t>(n);
  return static_cast<uint32_t>(n);
}
}  // namespace

uint32_t RefillWorkerInput() {
  DecodeJob& job = *WorkerJob;
  WaitWhileHeld(job);
  CheckCancel(job);
  InputStream.unread = 0;
  uint32_t n = NextInputChunkLength();
  if (n == 0) return 0;
  if (WorkerChunksAhead->active) return TakeWorkerChunk(job);
  if (FileReadAt(ArchiveFile, job.inputAt, InputBuffer, n) != static_cast<int32_t>(n)) FailWorkerJob(JobFailure::Read);
  job.inputAt += n;
  InputStream.remaining -= n;
  if (job.aesStrength) ZipAesDecrypt(job.aes, InputBuffer, n);
  else if (job.encrypted) DecryptBytes(InputBuffer, n);
  InputStream.readPos = InputBuffer;
  InputStream.unread = n;
  return n;
}

namespace {
// A write that fails waits until the entry is the one the run extracts and every entry behind
// it has been let go (a full disk is then as full as a run on one thread finds it), and is
// tried once more.
bool WriteOrWait(DecodeJob& job) {
  for (bool retried = false;; retried = true) {
    bool done = retried ? WriteCollectedAgain() : WriteCollected();
    if (done || retried) return done;
    Publish(job, JobState::WriteBlocked);
    bool cancelled = AwaitWorkers([&] { return job.retryWrite || job.cancel; }, [&] {
      job.state = JobState::Working;
      job.retryWrite = false;
      return job.cancel;
    });
    if (cancelled) Throw(AbortCancelled);
  }
}
}  // namespace

void PassWorkerOutputOn(uint32_t counted) {
  DecodeJob& job = *WorkerJob;
  bool final = stage == FailedAt::InFinalPass;
  if (!final) stage = FailedAt::InFullPass;
  passCounted = counted;
  UpdateCrc(OutputBuffer, OutputStream.collected);
  TakeOutputRoom();
  if (!WriteOrWait(job)) FailWorkerJob(JobFailure::Write);
  // The last pass is published with the job's end.
  if (final) {
    job.finalPass = true;
    job.finalCounted = counted;
  } else {
    Change(pool.handOff, [&] { job.fullPasses++; });
  }
  OutputStream.writePos = OutputBuffer;
  OutputStream.collected = 0;
  stage = final ? FailedAt::AfterFinalPass : FailedAt::BetweenPasses;
  CheckCancel(job);
}
