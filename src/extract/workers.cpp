#include "extract/workers.h"

#include <cstdlib>
#include <string>

#include "core/fatal.h"
#include "extract/chunks_ahead.h"
#include "extract/decode.h"
#include "extract/streams.h"
#include "platform/settings.h"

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

// A worker's own: its streams, the helper that decrypts a large entry ahead of them, the job
// it works on, and where in the job's output it stands, for a failure's place.
struct WorkerRecord {
  StreamsRecord streams;
  ChunksAheadRecord chunksAhead;
  DecodeJob* job;
  FailedAt stage;
  uint32_t passCounted;  // what the pass it is in counts
};

WorkerRecord& WorkerOf(StreamsRecord& s) { return *static_cast<WorkerRecord*>(s.owner); }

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

bool Cancelled(const DecodeJob& job) { return __atomic_load_n(&job.cancel, __ATOMIC_ACQUIRE); }

void CheckCancel(const DecodeJob& job) {
  if (Cancelled(job)) Throw(AbortCancelled);
}

void WaitWhileHeld(DecodeJob& job) {
  if (!__atomic_load_n(&pool.held, __ATOMIC_ACQUIRE)) return;
  Await(pool.handOff, [&] { return !pool.held || Cancelled(job); }, [] {});
}

void BeforeWorkerChunk(StreamsRecord& s) {
  DecodeJob& job = *WorkerOf(s).job;
  WaitWhileHeld(job);
  CheckCancel(job);
}

[[noreturn]] void FailWorkerJob(StreamsRecord& s, EntryFailure failure) {
  WorkerRecord& w = WorkerOf(s);
  DecodeJob& job = *w.job;
  FailedAt at = w.stage;
  WORD error = LastDosError, fileError = LastFileError;
  Change(pool.handOff, [&] {
    job.failure = failure;
    job.failedAt = at;
    job.dosError = error;
    job.fileError = fileError;
    job.crc = ~s.output.crc;
    if (at == FailedAt::InFinalPass) job.finalCounted = w.passCounted;
  });
  Throw(AbortFailed);
}

// A write that fails waits until the entry is the one the run extracts and every entry behind
// it has been let go (a full disk is then as full as a run on one thread finds it), and is
// tried once more.
bool WriteOrWait(StreamsRecord& s, DecodeJob& job) {
  for (bool retried = false;; retried = true) {
    bool done = retried ? WriteCollectedAgain(s) : WriteCollected(s);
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

void PassWorkerOutputOn(StreamsRecord& s, uint32_t counted) {
  WorkerRecord& w = WorkerOf(s);
  DecodeJob& job = *w.job;
  bool final = w.stage == FailedAt::InFinalPass;
  if (!final) w.stage = FailedAt::InFullPass;
  w.passCounted = counted;
  UpdateOutputCrc(s);
  TakeOutputRoom(s);
  if (!WriteOrWait(s, job)) FailWorkerJob(s, EntryFailure::Write);
  // The last pass is published with the job's end.
  if (final) {
    job.finalPass = true;
    job.finalCounted = counted;
  } else {
    Change(pool.handOff, [&] { job.fullPasses++; });
  }
  EmptyOutputBuffer(s);
  w.stage = final ? FailedAt::AfterFinalPass : FailedAt::BetweenPasses;
  CheckCancel(job);
}

const StreamCallsRecord WorkerCalls = {BeforeWorkerChunk, PassWorkerOutputOn, FailWorkerJob};

void DecodeJobData(WorkerRecord& w, DecodeJob& job) {
  StreamsRecord& s = w.streams;
  const EntryPlan& plan = job.plan;
  w.stage = FailedAt::BetweenPasses;
  if (plan.encrypted) {
    bool matches = CheckEncryptionHeader(s, plan, job.password);
    Change(pool.handOff, [&] {
      job.headerChecked = true;
      job.passwordMatches = matches;
    });
    if (!matches) return;
  }
  StartEntryStreams(s, plan, job.file);
  if (DecodedDataSize(plan) != 0) DecodeData(s, plan);
  // The last, partial buffer, if there is one, is the final pass.
  w.stage = s.output.collected ? FailedAt::InFinalPass : FailedAt::AfterFinalPass;
  job.codeMatches = FinishEntryData(s, plan);
  w.stage = FailedAt::AfterFinalPass;
  job.crc = ~s.output.crc;
  // Its date and mode where it is complete; a file that is not becomes nobody's.
  SetFileDateTime(job.file, plan.header.modDate, plan.header.modTime);
  SetFileMode(job.file, job.mode);
}

void RunJob(WorkerRecord& w, DecodeJob& job) {
  w.job = &job;
  int code = Catch([&] { DecodeJobData(w, job); });
  EndEntryStreams(w.streams);
  w.job = nullptr;
  PublishEnd(job, Cancelled(job) ? JobState::Cancelled : code != 0 ? JobState::Failed : JobState::Done);
}

void* Work(void* argument) {
  WorkerRecord& w = *static_cast<WorkerRecord*>(argument);
  for (;;) {
    DecodeJob* job = Await(pool.queueHandOff, [] { return pool.count > 0; }, [] {
      DecodeJob* next = pool.queued[pool.first];
      pool.first = (pool.first + 1) % MostJobs;
      pool.count--;
      return next;
    });
    RunJob(w, *job);
  }
}

bool StartWorker() {
  WorkerRecord* w = new WorkerRecord{};
  w->streams.owner = w;
  w->streams.input.ahead = &w->chunksAhead;
  w->streams.input.aheadFrom = DecryptAheadFrom;
  if (AllocateStreams(w->streams, WorkerCalls) && StartHelperThread(Work, w)) return true;
  FreeStreams(w->streams);
  delete w;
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
}  // namespace

HandOff& WorkersHandOff() { return pool.handOff; }

int UnfinishedJobs() { return __atomic_load_n(&pool.unfinished, __ATOMIC_RELAXED); }

// The program's thread is one of the threads asked for: it has the file system's work.
int WorkersWanted() {
  std::string asked = PlatformSetting("STOWLY_THREADS");
  int threads = std::atoi(asked.c_str());
  if (asked.empty() || threads < 1) threads = ProcessorsAvailable();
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
  job.headerChecked = job.passwordMatches = !job.plan.encrypted;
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
