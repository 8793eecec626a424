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
  DecodeJob* queued[MostQueued];
  int first, count;
  int workers;
  int unfinished;  // groups queued or in work: raised by the program's thread, lowered where a
                   // group's last job ends
  bool held;       // the workers wait at their next chunk
};
PoolRecord pool;

// A worker's own: its streams, the helper that decrypts a large entry ahead of them, the group
// it took and the job it works on (and the range of a split one), a group's records read at
// once, and where in the job's output it stands, for a failure's place.
struct WorkerRecord {
  StreamsRecord streams;
  ChunksAheadRecord chunksAhead;
  DecodeJob* group[MostInGroup];
  int groupSize;
  RecordReaderRecord records;
  DecodeJob* job;
  PartJobRecord* part;
  PassesRecord* passes;  // the job's or the range's
  FailedAt stage;
  uint32_t passCounted;  // what the pass it is in counts
};

WorkerRecord& WorkerOf(StreamsRecord& s) { return *static_cast<WorkerRecord*>(s.owner); }

void Publish(DecodeJob& job, JobState state) {
  Change(pool.handOff, [&] { job.state = state; });
}

// The last job of a group to end closes the folder lent to it (the lease may be lent anew at
// once: its handle is read first).
void LeaveFolder(FolderLease& lease) {
  HFILE folder = lease.folder;
  if (__atomic_sub_fetch(&lease.jobs, 1, __ATOMIC_ACQ_REL) == 0) FileClose(folder);
}

// Under the pool's hand-off: the job's end, and its group's where it is the last.
void EndHeld(DecodeJob& job, JobState state) {
  job.state = state;
  if (job.endsGroup) __atomic_sub_fetch(&pool.unfinished, 1, __ATOMIC_RELAXED);
}

void PublishEnd(DecodeJob& job, JobState state) {
  LeaveFolder(*job.folder);
  Change(pool.handOff, [&] { EndHeld(job, state); });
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

// A split entry's range that fails only ends: the walk decodes the entry itself then.
[[noreturn]] void FailWorkerJob(StreamsRecord& s, EntryFailure failure) {
  WorkerRecord& w = WorkerOf(s);
  DecodeJob& job = *w.job;
  if (w.part) Throw(AbortFailed);
  FailedAt at = w.stage;
  WORD error = LastDosError, fileError = LastFileError;
  Change(pool.handOff, [&] {
    job.failure = failure;
    job.failedAt = at;
    job.dosError = error;
    job.fileError = fileError;
    job.crc = ~s.output.crc;
    if (at == FailedAt::InFinalPass) job.passes.finalCounted = w.passCounted;
  });
  Throw(AbortFailed);
}

// The walk that waits for a job's passes is woken once for this many (1 MiB of output), and at
// the job's end: it replays each of them, a little later.
constexpr uint32_t PassesTold = 16;

// A write that fails waits until the entry is the one the run extracts and every entry behind
// it has been let go (a full disk is then as full as a run on one thread finds it), and is
// tried once more.
bool WriteOrWait(StreamsRecord& s, DecodeJob& job) {
  for (bool retried = false;; retried = true) {
    bool done = WriteCollected(s);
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
  if (!(w.part ? WriteCollected(s) : WriteOrWait(s, job))) FailWorkerJob(s, EntryFailure::Write);
  // The last pass is published with the job's end.
  PassesRecord& passes = *w.passes;
  if (final) {
    passes.finalPass = true;
    passes.finalCounted = counted;
  } else {
    ChangeTelling(pool.handOff, [&] {
      passes.fullPasses++;
      return passes.watched && passes.fullPasses % PassesTold == 0;
    });
  }
  EmptyOutputBuffer(s);
  w.stage = final ? FailedAt::AfterFinalPass : FailedAt::BetweenPasses;
  CheckCancel(job);
}

const StreamCallsRecord WorkerCalls = {BeforeWorkerChunk, PassWorkerOutputOn, FailWorkerJob};

// The job's file, without a name, in the folder lent to its group: where it cannot be made, the
// job ends and the walk decodes the entry itself, as one thread would.
HFILE MakeJobFile(DecodeJob& job) {
  return FileCreateUnnamedIn(job.folder->folder, job.folder->keepsModes ? job.mode : 0, &job.modeGiven);
}

void PublishJobFile(DecodeJob& job, HFILE file) {
  job.file = file;
  job.notMade = file == HFILE_ERROR;
}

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
    HFILE file = MakeJobFile(job);
    Change(pool.handOff, [&] { PublishJobFile(job, file); });
  }
  if (job.file == HFILE_ERROR) Throw(AbortFailed);
  StartEntryStreams(s, plan, job.file);
  if (DecodedDataSize(plan) != 0) DecodeData(s, plan);
  // The last, partial buffer, if there is one, is the final pass.
  w.stage = s.output.collected ? FailedAt::InFinalPass : FailedAt::AfterFinalPass;
  job.codeMatches = FinishEntryData(s, plan);
  w.stage = FailedAt::AfterFinalPass;
  job.crc = ~s.output.crc;
  // Its date and mode where it is complete; a file that is not becomes nobody's.
  SetFileDateTime(job.file, plan.header.modDate, plan.header.modTime);
  if (!job.modeGiven) SetFileMode(job.file, job.mode);
}

void RunJob(WorkerRecord& w, DecodeJob& job) {
  w.job = &job;
  w.passes = &job.passes;
  int code = Catch([&] { DecodeJobData(w, job); });
  EndEntryStreams(w.streams);
  w.job = nullptr;
  PublishEnd(job, Cancelled(job) ? JobState::Cancelled : code != 0 ? JobState::Failed : JobState::Done);
}

// A split entry's range: ended where the range decodes as its index says (its kind of end, its
// length, its CRC-32 where the index gives it), else failed.
void DecodeRange(WorkerRecord& w, DecodeJob& job, PartJobRecord& part, bool last) {
  StreamsRecord& s = w.streams;
  w.stage = FailedAt::BetweenPasses;
  StartRangeStreams(s, job.plan, job.file, part.range, job.split->keys);
  int result = InflatePart(s.decoder, s.window, s.input.source, s.output.sink, last ? InflateEnding::LastPart : InflateEnding::PartBeforeLast);
  if (result != InflateOk) Throw(AbortFailed);
  w.stage = s.output.collected ? FailedAt::InFinalPass : FailedAt::AfterFinalPass;
  FlushLastOutput(s);
  part.crc = ~s.output.crc;
  if (s.output.room != 0 || (job.split->crcs && part.crc != part.range.crc)) Throw(AbortFailed);
}

// An AES entry's authentication code over all of its encrypted data, read a chunk at a time
// beside the ranges' decoding, against the code stored behind them.
bool CodeOfAllData(WorkerRecord& w, DecodeJob& job) {
  StreamsRecord& s = w.streams;
  const EntryPlan& plan = job.plan;
  ZipAesDecryptorAt(job.split->keys, 0, s.input.aes);
  uint64_t at = plan.dataOffset + EncryptionHeaderLength(plan), left = DecodedDataSize(plan);
  while (left > 0) {
    BeforeWorkerChunk(s);
    uint32_t n = left < InputChunkSize ? static_cast<uint32_t>(left) : InputChunkSize;
    if (!ReadArchiveAt(s, at, s.input.buffer, n)) Throw(AbortFailed);
    ZipAesCodeOnly(s.input.aes, s.input.buffer, n);
    at += n;
    left -= n;
  }
  uint8_t stored[AesCodeSize];
  if (!ReadArchiveAt(s, at, stored, AesCodeSize)) Throw(AbortFailed);
  return ZipAesCodeMatches(s.input.aes, stored);
}

// Under the pool's hand-off: a task's end, and the job's with its last task.
void EndTaskHeld(DecodeJob& job, JobState& taskState, JobState state) {
  SplitJobRecord& split = *job.split;
  taskState = state;
  if (++split.ended == TasksOf(split)) EndHeld(job, Cancelled(job) ? JobState::Cancelled : JobState::Done);
}

// The task the worker claims, in the order the tasks were queued (an AES entry's code first);
// the job ends with its last.
void RunTask(WorkerRecord& w, DecodeJob& job) {
  SplitJobRecord& split = *job.split;
  int task = Change(pool.handOff, [&] {
    job.state = JobState::Working;
    return split.claimed++;
  });
  bool code = split.aes && task == 0;
  int index = task - (split.aes ? 1 : 0);
  PartJobRecord* part = code ? nullptr : &split.parts[index];
  w.job = &job;
  w.part = part;
  w.passes = part ? &part->passes : nullptr;
  bool matches = false;
  int failed = Cancelled(job) ? AbortCancelled : Catch([&] {
    if (code) matches = CodeOfAllData(w, job);
    else DecodeRange(w, job, *part, index == split.count - 1);
  });
  EndEntryStreams(w.streams);
  w.job = nullptr;
  w.part = nullptr;
  JobState state = Cancelled(job) ? JobState::Cancelled : failed != 0 ? JobState::Failed : JobState::Done;
  Change(pool.handOff, [&] {
    if (code) split.codeMatches = matches;
    EndTaskHeld(job, code ? split.codeState : part->state, state);
  });
}

// Under the queue's hand-off: the jobs queued first, up to the end of their group (a split
// entry's range alone).
void TakeGroup(WorkerRecord& w) {
  w.groupSize = 0;
  while (pool.count > 0 && w.groupSize < MostInGroup) {
    DecodeJob* next = pool.queued[pool.first];
    pool.first = (pool.first + 1) % MostQueued;
    pool.count--;
    w.group[w.groupSize++] = next;
    if (next->endsGroup || next->split) break;
  }
}

// A group's records, from its first local header to the end of its last entry, in one read
// where they fit the buffer: its entries' data are then decoded from there.
void ReadGroupRecords(WorkerRecord& w) {
  const EntryPlan &first = w.group[0]->plan, &last = w.group[w.groupSize - 1]->plan;
  ForgetRecordBytes(w.records);
  const uint8_t* bytes;
  if (w.groupSize > 1 && last.nextRecord - first.record <= RecordReadAhead)
    ReadRecordBytes(w.records, first.record, static_cast<uint32_t>(last.nextRecord - first.record), &bytes);
}

// Whether the worker starts on the job: a job let go before it was started is skipped, and ends
// here. A plain entry's file is made first and published with the start, in one hand-off (an
// encrypted one's once its header has been checked).
bool StartOn(DecodeJob& job) {
  HFILE file = job.plan.encrypted ? HFILE_ERROR : MakeJobFile(job);
  bool started = Change(pool.handOff, [&] {
    if (Cancelled(job)) {
      EndHeld(job, JobState::Cancelled);
      return false;
    }
    job.state = JobState::Working;
    if (!job.plan.encrypted) PublishJobFile(job, file);
    return true;
  });
  if (!started && file != HFILE_ERROR) FileClose(file);
  return started;
}

void* Work(void* argument) {
  WorkerRecord& w = *static_cast<WorkerRecord*>(argument);
  for (;;) {
    Await(pool.queueHandOff, [] { return pool.count > 0; }, [&] { TakeGroup(w); });
    ReadGroupRecords(w);
    for (int i = 0; i < w.groupSize; i++) {
      DecodeJob& job = *w.group[i];
      if (job.split) {
        RunTask(w, job);
        continue;
      }
      FolderLease& lease = *job.folder;
      if (StartOn(job)) RunJob(w, job);
      else LeaveFolder(lease);
    }
  }
}

bool StartWorker() {
  WorkerRecord* w = new WorkerRecord{};
  w->streams.owner = w;
  w->streams.input.ahead = &w->chunksAhead;
  w->streams.input.aheadFrom = DecryptAheadFrom;
  w->streams.input.records = &w->records;
  if (AllocateStreams(w->streams, WorkerCalls) && PrepareRecordReader(w->records) && StartHelperThread(Work, w)) return true;
  FreeStreams(w->streams);
  FreeGlobalBuffer(w->records.buffer);
  delete w;
  return false;
}

// Takes a job out of the queue as often as it stands there (the queue's hand-off held): how
// often it stood there. A job let go is never left in the queue, so that its slot may be
// filled again at once.
int Unqueue(DecodeJob& job) {
  int kept = 0;
  for (int i = 0; i < pool.count; i++) {
    DecodeJob* queued = pool.queued[(pool.first + i) % MostQueued];
    if (queued != &job) pool.queued[(pool.first + kept++) % MostQueued] = queued;
  }
  int taken = pool.count - kept;
  pool.count = kept;
  return taken;
}
}  // namespace

HandOff& WorkersHandOff() { return pool.handOff; }

int UnfinishedGroups() { return __atomic_load_n(&pool.unfinished, __ATOMIC_RELAXED); }

// The program's thread is one of the threads asked for: it has the file system's work. Left to
// choose, a worker for each CPU: the program's thread mostly waits for them (where it names
// many small files, one worker more or less changes nothing measurable), and one worker alone
// would leave a second CPU to a thread that waits.
int WorkersWanted() {
  std::string asked = PlatformSetting("STOWLY_THREADS");
  int threads = std::atoi(asked.c_str());
  int workers = !asked.empty() && threads >= 1 ? threads - 1 : ProcessorsAvailable() > 1 ? ProcessorsAvailable() : 0;
  return workers > MostWorkers ? MostWorkers : workers;
}

bool StartWorkers(int count) {
  while (pool.workers < count && StartWorker()) pool.workers++;
  return pool.workers > 0;
}

void QueueJobs(DecodeJob* const* jobs, int count) {
  for (int i = 0; i < count; i++) {
    DecodeJob& job = *jobs[i];
    job.endsGroup = i == count - 1;
    job.state = JobState::Queued;
    job.file = HFILE_ERROR;
    job.headerChecked = job.passwordMatches = !job.plan.encrypted;
  }
  __atomic_add_fetch(&pool.unfinished, 1, __ATOMIC_RELAXED);
  Offer(pool.queueHandOff, [&] {
    for (int i = 0; i < count; i++) pool.queued[(pool.first + pool.count + i) % MostQueued] = jobs[i];
    pool.count += count;
  });
}

void QueueSplitJob(DecodeJob& job) {
  SplitJobRecord& split = *job.split;
  int tasks = TasksOf(split);
  job.endsGroup = true;
  job.state = JobState::Queued;
  job.headerChecked = job.passwordMatches = true;
  split.claimed = split.ended = 0;
  split.codeState = JobState::Queued;
  for (int i = 0; i < split.count; i++) split.parts[i].state = JobState::Queued;
  __atomic_add_fetch(&pool.unfinished, 1, __ATOMIC_RELAXED);
  Change(pool.queueHandOff, [&] {
    for (int i = 0; i < tasks; i++) pool.queued[(pool.first + pool.count + i) % MostQueued] = &job;
    pool.count += tasks;
  });
}

// A split entry's tasks that no worker took (the last ones) end here; the job, once its last
// task has.
void CancelSplitJob(DecodeJob& job) {
  int unqueued = Change(pool.queueHandOff, [&] { return Unqueue(job); });
  Change(pool.handOff, [&] {
    __atomic_store_n(&job.cancel, true, __ATOMIC_RELEASE);
    SplitJobRecord& split = *job.split;
    for (int task = TasksOf(split) - unqueued; task < TasksOf(split); task++) {
      bool code = split.aes && task == 0;
      EndTaskHeld(job, code ? split.codeState : split.parts[task - (split.aes ? 1 : 0)].state, JobState::Cancelled);
    }
  });
  AwaitWorkers([&] { return JobEnded(job.state); }, [] {});
}

bool CancelJob(DecodeJob& job) {
  if (job.split) {
    CancelSplitJob(job);
    return true;
  }
  if (Change(pool.queueHandOff, [&] { return Unqueue(job); }) > 0) {
    PublishEnd(job, JobState::Cancelled);
    return true;
  }
  bool started = Change(pool.handOff, [&] {
    __atomic_store_n(&job.cancel, true, __ATOMIC_RELEASE);
    return job.state != JobState::Queued;
  });
  if (started) AwaitWorkers([&] { return JobEnded(job.state); }, [] {});
  return started;
}

void HoldWorkers() {
  Change(pool.handOff, [] { __atomic_store_n(&pool.held, true, __ATOMIC_RELEASE); });
}

void ReleaseWorkers() {
  Change(pool.handOff, [] { __atomic_store_n(&pool.held, false, __ATOMIC_RELEASE); });
}

void WatchPasses(PassesRecord& passes) {
  Change(pool.handOff, [&] { passes.watched = true; });
}

void RetryJobWrite(DecodeJob& job) {
  Change(pool.handOff, [&] { job.retryWrite = true; });
}
