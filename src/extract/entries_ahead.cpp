#include "extract/entries_ahead.h"

#include <algorithm>
#include <cstring>

#include "core/stub_state.h"
#include "extract/archive_reader.h"
#include "extract/buffers.h"
#include "codecs/memory_budget.h"
#include "extract/chunks_ahead.h"
#include "extract/paths.h"
#include "extract/run_hooks.h"
#include "extract/run_reports.h"
#include "fileio/files.h"

namespace {
// Jobs queued or in work for each worker: enough that none waits for the next.
constexpr int JobsPerWorker = 2;
// Each job holds a file open: the jobs take at most half the descriptors the process may
// open, less these, so that the run's own files always find one.
constexpr int DescriptorsKept = 64;
// Records looked at in one step, so that a run of entries no worker takes (folders, links)
// is looked at a little at a time.
constexpr int RecordsPerLook = 64;
// Entries with this much data or more are started as soon as a look far ahead finds them, so
// that the longest one does not end the run alone; that look takes more records a step.
constexpr uint64_t LargeEntrySize = uint64_t{4} << 20;
constexpr int RecordsPerFarLook = 256;

// The jobs in work: those in archive order (a ring), then those of large entries started
// early (slots from MostRingJobs on); and where the looks stand.
struct EntriesAheadRecord {
  DecodeJob jobs[MostJobs];
  char composed[MostJobs][EntryPathSize];  // each job's path, as the walk composes it
  bool taken[MostJobs];                    // its file is OutputFile now
  bool aboveItsFolder[MostJobs];           // its file was made in a folder above the entry's
  bool early[MostEarlyJobs];               // the early slot is in use
  int first, count;
  int limit;             // jobs in the ring at once; 0 where no worker runs
  int busy;              // jobs unfinished that keep every worker busy
  int earlyLimit;        // early jobs at once
  bool stalled;          // the ring look cannot go on before the walk does
  uint64_t current;      // the record of the entry the walk is at
  uint64_t lookFrom;     // the first record not looked at
  uint64_t lookFailedAt; // where a look found no local entry to go on with
  uint64_t farFrom;      // the first record the far look has not looked at
  bool farEnded;         // it found no local entry to go on with
  RecordBoundRecord bound;
  // Each look reads the records through a buffer of its own: the far one reaches far ahead.
  RecordReaderRecord ringReader, farReader;
  // Where no worker runs: the program thread's helper, which decrypts the entries ahead.
  ChunksAheadRecord* decryptAhead;
  // What the LZMA and Zstandard decoders may hold between them, the walk's own and the jobs':
  // the walk's share is taken first, and a job is handed out only once its share fits beside
  // them, so that no thread ever waits for memory.
  MemoryBudgetRecord decoderBudget;
  uint64_t walkShare;  // for the entry the walk is at, where it decodes it itself
};
EntriesAheadRecord ahead;

int Index(int i) { return (ahead.first + i) % MostRingJobs; }
DecodeJob& Front() { return ahead.jobs[ahead.first]; }
DecodeJob& EarlyJob(int k) { return ahead.jobs[MostRingJobs + k]; }
int SlotOf(const DecodeJob& job) { return static_cast<int>(&job - ahead.jobs); }

// A job's file has no name until its entry takes it: letting go of it leaves no trace.
void ReleaseJobMemory(DecodeJob& job) {
  if (job.decoderMemory) ReleaseMemory(ahead.decoderBudget, job.decoderMemory);
  job.decoderMemory = 0;
}

void LetGo(int index) {
  DecodeJob& job = ahead.jobs[index];
  CancelJob(job);
  if (!ahead.taken[index]) FileClose(job.file);
  ReleaseJobMemory(job);
}

void DropFront() {
  ahead.first = Index(1);
  ahead.count--;
}

// The walk will most likely decode the entry: a file (neither a folder nor a link) with data of
// a method the decoders have, whose name does not climb out of the target folder.
bool DataDecoded(const EntryPlan& e) {
  return !IsFolderPlan(e) && !MakesLink(e) && MethodSupported(e) && DecodedDataSize(e) != 0 && !HasDotDotComponent(e.name);
}

// Whether a worker may decode the entry: one whose data are decoded and whose path lies below
// the target folder (in a folder that is there already, or its file cannot be made); where it
// is encrypted, once the run has the password.
bool ForWorkers(const EntryPlan& e, char* composed) {
  return DataDecoded(e) && ComposePath(TargetFolder, e.name, composed, EntryPathSize);
}

enum class Dispatched { Queued, NotForWorkers, NotYet };

// An entry's file is made in its folder; where the walk has not made that folder yet, in the
// nearest one above it below the target folder: a folder made there later lies on the same
// file system, so the file can take its name in it. Where a file stands in the entry's path,
// the entry is the walk's: its creation fails there as on one thread.
HFILE CreateJobFile(const char* composed, bool* aboveItsFolder, bool* forWorkers) {
  char name[EntryPathSize];
  std::strcpy(name, composed);
  size_t floor = std::strlen(TargetFolder);
  *aboveItsFolder = false;
  for (;;) {
    HFILE file = FileCreateUnnamed(name);
    if (file != HFILE_ERROR || (LastDosError != 2 && LastDosError != 3)) return file;
    char* separator = std::strrchr(name, '/');
    if (!separator || static_cast<size_t>(separator - name) <= floor) return HFILE_ERROR;
    *separator = 0;
    if (FileAttributes(name) != -1) {
      *forWorkers = false;
      return HFILE_ERROR;
    }
    *aboveItsFolder = true;
  }
}

// Not yet where the entry's file cannot be made (yet).
Dispatched DispatchTo(int index, const EntryPlan& e) {
  char* composed = ahead.composed[index];
  if (!ForWorkers(e, composed)) return Dispatched::NotForWorkers;
  uint64_t memory = DecoderMemoryOf(e);
  if (memory && !TryReserveMemory(ahead.decoderBudget, memory)) return Dispatched::NotYet;
  DecodeJob& job = ahead.jobs[index];
  job = DecodeJob{};
  job.decoderMemory = memory;
  bool forWorkers = true;
  job.file = CreateJobFile(composed, &ahead.aboveItsFolder[index], &forWorkers);
  if (job.file == HFILE_ERROR) {
    ReleaseJobMemory(job);
    return forWorkers ? Dispatched::NotYet : Dispatched::NotForWorkers;
  }
  job.plan = e;
  job.password = RunPassword();
  job.mode = FileModeOf(e);
  ahead.taken[index] = false;
  QueueJob(job);
  return Dispatched::Queued;
}

bool StartedEarly(uint64_t record) {
  for (int k = 0; k < MostEarlyJobs; k++)
    if (ahead.early[k] && EarlyJob(k).plan.record == record) return true;
  return false;
}

// False where the ring look stops here for now. An entry before the password is decoded by the
// walk itself, which asks for it.
bool DispatchInRing(const EntryPlan& e) {
  if ((e.encrypted && !RunPassword()) || StartedEarly(e.record)) return true;
  Dispatched d = DispatchTo(Index(ahead.count), e);
  if (d == Dispatched::Queued) ahead.count++;
  return d != Dispatched::NotYet;
}

// False where the far look stops here for now: the entry is large, and its job cannot be made
// yet or no early slot is free.
bool DispatchEarly(const EntryPlan& e) {
  if (e.compressedSize < LargeEntrySize) return true;
  int k = 0;
  while (k < ahead.earlyLimit && ahead.early[k]) k++;
  if (k == ahead.earlyLimit || (e.encrypted && !RunPassword())) return false;
  Dispatched d = DispatchTo(MostRingJobs + k, e);
  if (d == Dispatched::Queued) ahead.early[k] = true;
  return d != Dispatched::NotYet;
}

void LetGoEarly(int k) {
  LetGo(MostRingJobs + k);
  ahead.early[k] = false;
}

bool Ended(const DecodeJob& job) { return JobEnded(job.state); }

// Every job but the current entry's (where there is one) let go: a disk the worker found full
// is then as full as a run on one thread finds it.
void LetGoJobsBehind(const DecodeJob* current) {
  for (int k = 0; k < MostEarlyJobs; k++)
    if (ahead.early[k] && &EarlyJob(k) != current) LetGoEarly(k);
  int kept = ahead.count && &Front() == current ? 1 : 0;
  for (int i = ahead.count - 1; i >= kept; i--) LetGo(Index(i));
  ahead.count = kept;
}

// The far look goes on from where the ring look stands, a step at a time, until it comes to
// the end of the local entries.
void LookFarAhead() {
  ahead.farFrom = std::max(ahead.farFrom, ahead.lookFrom);
  for (int looked = 0; !ahead.farEnded && looked < RecordsPerFarLook; looked++) {
    EntryPlan e;
    if (!PeekEntryPlan(ahead.farReader, ahead.farFrom, ahead.bound, &e)) {
      ahead.farEnded = true;
      break;
    }
    if (!DispatchEarly(e)) break;
    ahead.farFrom = e.nextRecord;
  }
}

void PassReplayed(uint32_t counted) {
  CountRunProgress(counted);
  PollRunForAbort();
}

// The reason of the worker's failure, for the message made on this thread.
void TakeReasonOf(const DecodeJob& job) {
  LastDosError = job.dosError;
  LastFileError = job.fileError;
}

// What the worker published, taken at once.
struct JobView {
  JobState state;
  uint32_t fullPasses;
  bool blocked;  // on a write, not yet told to try it again
};

// Whether the ring look may hand out more jobs now: the workers would run out of them.
bool RingWantsJobs() { return !ahead.stalled && ahead.count < ahead.limit && UnfinishedJobs() < ahead.busy; }

// The ring look goes on from where it stands, a step at a time, as long as the workers want
// jobs; it stalls at an entry whose file cannot be made yet, and where the records end.
void LookInRing() {
  for (int looked = 0; RingWantsJobs() && looked < RecordsPerLook; looked++) {
    EntryPlan e;
    if (ahead.lookFrom == ahead.lookFailedAt || !PeekEntryPlan(ahead.ringReader, ahead.lookFrom, ahead.bound, &e)) {
      ahead.lookFailedAt = ahead.lookFrom;
      ahead.stalled = true;
      return;
    }
    if (!DispatchInRing(e)) {
      ahead.stalled = true;
      return;
    }
    ahead.lookFrom = e.nextRecord;
  }
}

// Where no worker decodes, the encrypted entries ahead go to the program thread's helper, which
// reads and decrypts them (their headers and keys too) while the walk decodes and writes.
void LookForDecryption() {
  const char* password = RunPassword();
  for (int looked = 0; password && looked < RecordsPerLook; looked++) {
    EntryPlan e;
    if (ahead.lookFrom == ahead.lookFailedAt || !PeekEntryPlan(ahead.ringReader, ahead.lookFrom, ahead.bound, &e)) {
      ahead.lookFailedAt = ahead.lookFrom;
      return;
    }
    AheadEntryRecord entry{e.record, e.dataOffset, DecodedDataSize(e), static_cast<uint8_t>(EncryptionHeaderLength(e)),
                           e.aesStrength, {}, nullptr, password, {}, false, false, false, false, 0};
    if (e.encrypted && DataDecoded(e) && !QueueChunksAhead(*ahead.decryptAhead, entry)) return;
    ahead.lookFrom = e.nextRecord;
  }
}

// The full buffers' passes, as the worker makes them; a write it could not make is tried once
// more when nothing stands behind the entry. While the walk waits here, workers that run out
// of jobs get those of the entries further on.
void PassFullBuffersOn(DecodeJob& job) {
  for (uint32_t passed = 0;;) {
    JobView v = AwaitWorkers(
        [&] {
          return job.fullPasses > passed || (job.state == JobState::WriteBlocked && !job.retryWrite) || Ended(job) ||
                 RingWantsJobs();
        },
        [&] { return JobView{job.state, job.fullPasses, job.state == JobState::WriteBlocked && !job.retryWrite}; });
    LookInRing();
    for (; passed < v.fullPasses; passed++) PassReplayed(OutputBufferSize);
    if (v.blocked) {
      // What is let go makes room for this entry, not for more jobs.
      LetGoJobsBehind(&job);
      ahead.stalled = true;
      RetryJobWrite(job);
    } else if (JobEnded(v.state) && passed == v.fullPasses) {
      return;
    }
  }
}

// The failure where the worker met it, after the passes a run on one thread makes before it.
[[noreturn]] void ReportJobFailure(DecodeJob& job) {
  if (job.failedAt == FailedAt::InFullPass) {
    CountRunProgress(OutputBufferSize);
  } else if (job.failedAt == FailedAt::InFinalPass) {
    RunProgress.filesDone++;
    CountRunProgress(job.finalCounted);
  } else if (job.failedAt == FailedAt::AfterFinalPass) {
    RunProgress.filesDone++;
    if (job.finalPass) PassReplayed(job.finalCounted);
  }
  TakeReasonOf(job);
  ReportEntryFailure(job.failure, job.crc);
}
// The job of the entry whose record begins at `record`, where there is one.
DecodeJob* JobOfRecord(uint64_t record) {
  for (int k = 0; k < MostEarlyJobs; k++)
    if (ahead.early[k] && EarlyJob(k).plan.record == record) return &EarlyJob(k);
  return ahead.count && Front().plan.record == record ? &Front() : nullptr;
}

// The walk's share of the decoders' memory, for the entry it decodes itself: where the jobs
// ahead leave no room for it, they are let go.
void TakeWalkShare(const EntryPlan& plan) {
  if (ahead.walkShare) ReleaseMemory(ahead.decoderBudget, ahead.walkShare);
  ahead.walkShare = DecoderMemoryOf(plan);
  if (!ahead.walkShare || TryReserveMemory(ahead.decoderBudget, ahead.walkShare)) return;
  LetGoJobsBehind(nullptr);
  TryReserveMemory(ahead.decoderBudget, ahead.walkShare);
}
}  // namespace

void StartEntriesAhead(const RecordBoundRecord& bound, ChunksAheadRecord* decryptAhead) {
  int wanted = WorkersWanted();
  bool readers = PrepareRecordReader(ahead.ringReader) && PrepareRecordReader(ahead.farReader);
  // Without long names an entry's path is known only as the walk makes it: it goes on here.
  bool workers = wanted > 0 && LongNamesSupported() && UnnamedFilesNamed() && readers && StartWorkers(wanted);
  ahead.limit = workers ? std::min(MostRingJobs, std::max(0, (OpenFilesAllowed() - DescriptorsKept) / 2)) : 0;
  ahead.decryptAhead = !workers && readers && PrepareChunksAhead(*decryptAhead) ? decryptAhead : nullptr;
  ahead.busy = JobsPerWorker * wanted;
  ahead.earlyLimit = std::min(MostEarlyJobs, std::max(1, wanted / 2));
  ahead.lookFrom = ahead.lookFailedAt = ahead.farFrom = 0;
  ahead.farEnded = false;
  ahead.bound = bound;
  MemoryBudgetInit(ahead.decoderBudget, DecoderMemoryBudget);
  ahead.walkShare = 0;
}



bool LetGoEntriesAhead() {
  bool any = ahead.count > 0 || std::count(ahead.early, ahead.early + MostEarlyJobs, true) > 0;
  ForgetEntriesAhead();
  return any;
}

void ForgetEntriesAhead() { LetGoJobsBehind(nullptr); }

void LookAheadForWorkers(uint64_t record, uint64_t nextRecord) {
  ahead.current = record;
  while (ahead.count && Front().plan.record < record) {
    LetGo(ahead.first);
    DropFront();
  }
  for (int k = 0; k < MostEarlyJobs; k++)
    if (ahead.early[k] && EarlyJob(k).plan.record < record) LetGoEarly(k);
  if (!JobOfRecord(record)) TakeWalkShare(CurrentEntry);
  ahead.lookFrom = std::max(ahead.lookFrom, nextRecord);
  if (ahead.decryptAhead) {
    FrontEntryAhead(*ahead.decryptAhead, record);
    return LookForDecryption();
  }
  if (!ahead.limit) return;
  LookFarAhead();
  ahead.stalled = false;
  LookInRing();
}

namespace {
// Whether the folder of the composed path is one now: a file made above it is named there.
bool FolderOfPathThere(const char* path) {
  char folder[EntryPathSize];
  std::strcpy(folder, path);
  char* separator = std::strrchr(folder, '/');
  if (!separator) return true;
  *separator = 0;
  int attributes = FileAttributes(folder);
  return attributes != -1 && (attributes & FileFolder);
}

// The current entry's job leaves its place, the front of the ring or an early slot.
void DropCurrentJob(DecodeJob& job) {
  ReleaseJobMemory(job);
  int slot = SlotOf(job);
  if (slot >= MostRingJobs) ahead.early[slot - MostRingJobs] = false;
  else DropFront();
}
}  // namespace

DecodeJob* CurrentEntryJob() {
  DecodeJob* job = JobOfRecord(ahead.current);
  if (!job || std::strcmp(ahead.composed[SlotOf(*job)], CurrentEntry.EntryPath) != 0) return nullptr;
  // A file where the entry's folder was to be made: the entry is the walk's, which fails on it
  // as a run on one thread does.
  if (ahead.aboveItsFolder[SlotOf(*job)] && !FolderOfPathThere(CurrentEntry.EntryPath)) {
    LetGo(SlotOf(*job));
    DropCurrentJob(*job);
    TakeWalkShare(CurrentEntry);
    return nullptr;
  }
  return job;
}

bool JobPasswordMatches(DecodeJob& job) {
  AwaitWorkers([&] { return job.headerChecked || Ended(job); }, [] {});
  if (job.headerChecked) return job.passwordMatches;
  TakeReasonOf(job);
  ReportEntryFailure(job.failure, job.crc);
}

HFILE TakeJobFile(DecodeJob& job) {
  ahead.taken[SlotOf(job)] = true;
  return job.file;
}

void PassJobOutputOn(DecodeJob& job) {
  if (DecodedDataSize(CurrentEntry) != 0) {
    ShowEntryStatus();
    PassFullBuffersOn(job);
  } else {
    AwaitWorkers([&] { return Ended(job); }, [] {});
  }
  if (job.state == JobState::Failed) ReportJobFailure(job);
  RunProgress.filesDone++;
  if (job.finalPass) PassReplayed(job.finalCounted);
  DropCurrentJob(job);
}
