#include "extract/entries_ahead.h"

#include <algorithm>
#include <cstring>

#include "codecs/crc32.h"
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
// Each job holds a file open, and each group a folder: the jobs take at most half the
// descriptors the process may open, less these, so that the run's own files always find one.
constexpr int DescriptorsKept = 64;
// Small entries go to workers in groups, which one worker decodes from one read of their
// records: an entry's file costs more than its decoding, and a hand-off between threads as much.
constexpr uint64_t SmallEntrySize = 16384;
// Records looked at in one step, so that a run of entries no worker takes (folders, links)
// is looked at a little at a time.
constexpr int RecordsPerLook = 64;
// Entries with this much data or more are started as soon as a look far ahead finds them, so
// that the longest one does not end the run alone; that look takes more records a step.
constexpr uint64_t LargeEntrySize = uint64_t{4} << 20;
constexpr int RecordsPerFarLook = 256;
// A large entry whose split index holds is decoded by all workers in ranges of this much plain
// data at least (the first window of each range goes the careful way), four a worker at most.
constexpr uint64_t RangeSizeAtLeast = uint64_t{4} << 20;
constexpr int RangesPerWorker = 4;

// The jobs that a look hands out at once: small entries with one folder, queued as a group when
// it is full or the look ends.
struct GroupRecord {
  DecodeJob* jobs[MostInGroup];
  int count;
  uint64_t start;   // the first one's record
  FolderLease* lease;
  char folder[EntryPathSize];  // the folder of their composed paths
  bool aboveItsFolder;         // the lease is a folder above it
};

// The jobs in work: those in archive order (a ring), then those of large entries started
// early (slots from MostRingJobs on); and where the looks stand.
struct EntriesAheadRecord {
  DecodeJob jobs[MostJobs];
  char composed[MostJobs][EntryPathSize];  // each job's path, as the walk composes it
  bool taken[MostJobs];                    // its file is OutputFile now
  bool unended[MostJobs];                  // let go, to be skipped by the worker that holds it
  bool aboveItsFolder[MostJobs];           // its file was made in a folder above the entry's
  bool early[MostEarlyJobs];               // the early slot is in use
  int first, count;
  int limit;             // jobs in the ring at once; 0 where no worker runs
  int busy;              // groups unfinished that keep every worker busy
  int groupRoom;         // room in the ring for a look to begin
  int earlyLimit;        // early jobs at once
  int workers;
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
  GroupRecord group;  // the ring look's, not yet queued
  FolderLease leases[MostJobs];
  int nextLease;
  SplitJobRecord* splits[MostEarlyJobs];  // the early slots' ranges, made at the first use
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

// A job's file has no name until its entry takes it: letting go of it leaves no trace. (A job
// that a worker took with its group and had not started has none.)
void ReleaseJobMemory(DecodeJob& job) {
  if (job.decoderMemory) ReleaseMemory(ahead.decoderBudget, job.decoderMemory);
  job.decoderMemory = 0;
}

void LetGo(int index) {
  DecodeJob& job = ahead.jobs[index];
  ahead.unended[index] = !CancelJob(job);
  if (!ahead.taken[index] && job.file != HFILE_ERROR) FileClose(job.file);
  if (job.split) ZipAesWipe(job.split->keys);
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

// A lease that no job holds any more, for a folder just opened, held by one job so far.
FolderLease* LeaseOf(HFILE folder, bool keepsModes) {
  for (;; ahead.nextLease = (ahead.nextLease + 1) % MostJobs) {
    FolderLease& lease = ahead.leases[ahead.nextLease];
    if (__atomic_load_n(&lease.jobs, __ATOMIC_ACQUIRE) != 0) continue;
    lease.folder = folder;
    lease.jobs = 1;
    lease.keepsModes = keepsModes;
    return &lease;
  }
}

// The files of an entry's job are made in its folder; where the walk has not made that folder
// yet, in the nearest one above it below the target folder: a folder made there later lies on
// the same file system, so the file can take its name in it. Where a file stands in the
// entry's path, the entry is the walk's: its creation fails there as on one thread.
Dispatched OpenJobFolder(const char* composed, HFILE* folder, bool* aboveItsFolder, bool* keepsModes) {
  char name[EntryPathSize];
  std::strcpy(name, composed);
  size_t floor = std::strlen(TargetFolder);
  *aboveItsFolder = false;
  for (;;) {
    *folder = FileOpenFolder(name, keepsModes);
    if (*folder != HFILE_ERROR) return Dispatched::Queued;
    if (LastDosError != 2 && LastDosError != 3) return Dispatched::NotYet;
    char* separator = std::strrchr(name, '/');
    if (!separator || static_cast<size_t>(separator - name) <= floor) return Dispatched::NotYet;
    *separator = 0;
    if (FileAttributes(name) != -1) return Dispatched::NotForWorkers;
    *aboveItsFolder = true;
  }
}

void QueueGroup(GroupRecord& group) {
  if (group.count) QueueJobs(group.jobs, group.count);
  group.count = 0;
}

// The folder part of a composed path.
size_t FolderLength(const char* composed) {
  const char* separator = std::strrchr(composed, '/');
  return separator ? static_cast<size_t>(separator - composed) : 0;
}

// A slot's job let go before its worker started it is made anew only once that worker has
// skipped it.
void AwaitSlotLetGo(int index) {
  if (ahead.unended[index]) AwaitWorkers([&] { return JobEnded(ahead.jobs[index].state); }, [] {});
  ahead.unended[index] = false;
}

// Whether the entry joins the group: a small one of the same folder whose records, with those
// of the group, fit one read (AES entries go alone: each derives its keys).
bool JoinsGroup(const GroupRecord& group, const EntryPlan& e, const char* composed) {
  size_t length = FolderLength(composed);
  return group.count > 0 && group.count < MostInGroup && !e.aesStrength && e.nextRecord - e.record <= SmallEntrySize &&
         e.nextRecord - group.start <= RecordReadAhead && std::strlen(group.folder) == length &&
         std::strncmp(group.folder, composed, length) == 0;
}

// The entry's job in slot `index` joins `group`, or a new group its folder is leased for (the
// group before queued first): not yet where its folder cannot be opened (yet). Its record is
// made anew once a worker that took it with a group has let it go.
Dispatched DispatchTo(int index, const EntryPlan& e, GroupRecord& group) {
  char* composed = ahead.composed[index];
  if (!ForWorkers(e, composed)) return Dispatched::NotForWorkers;
  uint64_t memory = DecoderMemoryOf(e);
  if (memory && !TryReserveMemory(ahead.decoderBudget, memory)) return Dispatched::NotYet;
  DecodeJob& job = ahead.jobs[index];
  AwaitSlotLetGo(index);
  if (JoinsGroup(group, e, composed)) {
    job = DecodeJob{};
    job.folder = group.lease;
    __atomic_add_fetch(&group.lease->jobs, 1, __ATOMIC_RELAXED);
  } else {
    HFILE folder;
    bool above, keepsModes;
    Dispatched d = OpenJobFolder(composed, &folder, &above, &keepsModes);
    if (d != Dispatched::Queued) {
      if (memory) ReleaseMemory(ahead.decoderBudget, memory);
      return d;
    }
    QueueGroup(group);
    job = DecodeJob{};
    job.folder = group.lease = LeaseOf(folder, keepsModes);
    group.start = e.record;
    group.aboveItsFolder = above;
    size_t length = FolderLength(composed);
    std::memcpy(group.folder, composed, length);
    group.folder[length] = 0;
  }
  job.decoderMemory = memory;
  ahead.aboveItsFolder[index] = group.aboveItsFolder;
  job.plan = e;
  job.password = RunPassword();
  job.mode = FileModeOf(e);
  ahead.taken[index] = false;
  group.jobs[group.count++] = &job;
  // A large entry's job goes alone.
  if (group.count == MostInGroup || e.nextRecord - e.record > SmallEntrySize) QueueGroup(group);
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
  Dispatched d = DispatchTo(Index(ahead.count), e, ahead.group);
  if (d == Dispatched::Queued) ahead.count++;
  return d != Dispatched::NotYet;
}

// The ranges of the entry that all workers decode, from the split index in its record: false
// where it has none to be used.
bool ReadRanges(const uint8_t* record, const EntryPlan& e, SplitJobRecord& split) {
  uint64_t most = std::min<uint64_t>(RangesPerWorker * ahead.workers, e.uncompressedSize / RangeSizeAtLeast);
  if (e.splitParts < 2 || most < 2) return false;
  SplitRangeRecord ranges[MostJobParts];
  split.count = static_cast<int>(ReadSplitRanges(record, e, static_cast<uint32_t>(std::min<uint64_t>(most, MostJobParts)),
                                                 ranges, &split.crcs));
  for (int i = 0; i < split.count; i++) split.parts[i].range = ranges[i];
  return split.count >= 2;
}

// An AES entry's keys for all its ranges, derived once: where the password is wrong (or the
// keys not to be had), the entry goes to one worker, which finds that as one thread does.
bool KeysForRanges(const EntryPlan& e, SplitJobRecord& split) {
  split.aes = e.aesStrength != 0;
  if (!split.aes) return true;
  uint8_t header[AesLargestSaltSize + AesVerifierSize];
  uint32_t length = EncryptionHeaderLength(e);
  ZipAesWipe(split.keys);
  ZipKeysRecord traditional;  // not used by AES
  return FileReadAt(ArchiveFile, e.dataOffset, header, length) == static_cast<int32_t>(length) &&
         KeysForHeader(RunPassword(), e.aesStrength, header, traditional, &split.keys) && HeaderMatches(e, header, split.keys);
}

// A split entry's job: its file is made here, once, for all the workers that write its ranges.
Dispatched DispatchSplit(int k, const EntryPlan& e, SplitJobRecord& split) {
  int index = MostRingJobs + k;
  char* composed = ahead.composed[index];
  if (!ForWorkers(e, composed)) return Dispatched::NotForWorkers;
  HFILE folder;
  bool keepsModes;
  Dispatched d = OpenJobFolder(composed, &folder, &ahead.aboveItsFolder[index], &keepsModes);
  if (d != Dispatched::Queued) return d;
  DecodeJob& job = ahead.jobs[index];
  AwaitSlotLetGo(index);
  job = DecodeJob{};
  // Its mode is given on this thread once its ranges are checked (its file is this thread's).
  job.file = FileCreateUnnamedIn(folder, 0, &job.modeGiven);
  FileClose(folder);
  if (job.file == HFILE_ERROR) return Dispatched::NotYet;
  job.plan = e;
  job.password = RunPassword();
  job.mode = FileModeOf(e);
  job.split = &split;
  ahead.taken[index] = false;
  QueueSplitJob(job);
  return Dispatched::Queued;
}

// False where the far look stops here for now: the entry (whose record is at `record`) is
// large, and its job cannot be made yet or no early slot is free.
bool DispatchEarly(const EntryPlan& e, const uint8_t* record) {
  if (e.compressedSize < LargeEntrySize) return true;
  int k = 0;
  while (k < ahead.earlyLimit && ahead.early[k]) k++;
  if (k == ahead.earlyLimit || (e.encrypted && !RunPassword())) return false;
  if (!ahead.splits[k]) ahead.splits[k] = reinterpret_cast<SplitJobRecord*>(GlobalBuffer(sizeof(SplitJobRecord)));
  Dispatched d;
  if (ahead.splits[k] && ReadRanges(record, e, *ahead.splits[k]) && KeysForRanges(e, *ahead.splits[k])) {
    d = DispatchSplit(k, e, *ahead.splits[k]);
    if (d != Dispatched::Queued) ZipAesWipe(ahead.splits[k]->keys);
  } else {
    GroupRecord alone{};
    d = DispatchTo(MostRingJobs + k, e, alone);
    QueueGroup(alone);
  }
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
    const uint8_t* record;
    if (!PeekEntryPlan(ahead.farReader, ahead.farFrom, ahead.bound, &e, &record)) {
      ahead.farEnded = true;
      break;
    }
    if (!DispatchEarly(e, record)) break;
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

// Whether the ring look may hand out more jobs now: the workers would run out of them, and the
// ring has room for a group (the walk takes the jobs one by one: a look for each would make
// groups of one).
bool RingWantsJobs() {
  return !ahead.stalled && ahead.count + ahead.groupRoom <= ahead.limit && UnfinishedGroups() < ahead.busy;
}

// Whether the ring look goes on: it stalls at an entry whose file cannot be made yet, and where
// the records end.
bool LookOnceInRing() {
  EntryPlan e;
  if (ahead.lookFrom == ahead.lookFailedAt || !PeekEntryPlan(ahead.ringReader, ahead.lookFrom, ahead.bound, &e)) {
    ahead.lookFailedAt = ahead.lookFrom;
    return false;
  }
  if (!DispatchInRing(e)) return false;
  ahead.lookFrom = e.nextRecord;
  return true;
}

// The ring look goes on from where it stands, a step at a time, as long as the workers want
// jobs; what it handed out is queued before it returns.
void LookInRing() {
  for (int looked = 0; looked < RecordsPerLook && !ahead.stalled; looked++) {
    bool grouping = ahead.group.count > 0 && ahead.count < ahead.limit;
    if (!grouping && !RingWantsJobs()) break;
    if (!LookOnceInRing()) ahead.stalled = true;
  }
  QueueGroup(ahead.group);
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
    if (e.encrypted && DataDecoded(e)) {
      // The helper starts at the first encrypted entry: a plain archive's run has none.
      if (!PrepareChunksAhead(*ahead.decryptAhead)) {
        ahead.decryptAhead = nullptr;
        return;
      }
      if (!QueueChunksAhead(*ahead.decryptAhead, entry)) return;
    }
    ahead.lookFrom = e.nextRecord;
  }
}

// The full buffers' passes, as the worker makes them; a write it could not make is tried once
// more when nothing stands behind the entry. While the walk waits here, workers that run out
// of jobs get those of the entries further on.
void PassFullBuffersOn(DecodeJob& job) {
  WatchPasses(job.passes);
  for (uint32_t passed = 0;;) {
    JobView v = AwaitWorkers(
        [&] {
          return job.passes.fullPasses > passed || (job.state == JobState::WriteBlocked && !job.retryWrite) || Ended(job) ||
                 RingWantsJobs();
        },
        [&] { return JobView{job.state, job.passes.fullPasses, job.state == JobState::WriteBlocked && !job.retryWrite}; });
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

// A split entry's ranges, their passes in the order of a run on one thread as their workers
// make them; false where a range failed (*shown counts the passes shown up to there).
bool PassRangesOn(DecodeJob& job, uint32_t* shown) {
  SplitJobRecord& split = *job.split;
  *shown = 0;
  for (int i = 0; i < split.count; i++) {
    PartJobRecord& part = split.parts[i];
    WatchPasses(part.passes);
    for (uint32_t passed = 0;;) {
      JobView v = AwaitWorkers([&] { return part.passes.fullPasses > passed || JobEnded(part.state) || RingWantsJobs(); },
                               [&] { return JobView{part.state, part.passes.fullPasses, false}; });
      LookInRing();
      for (; passed < v.fullPasses; passed++, ++*shown) PassReplayed(OutputBufferSize);
      if (JobEnded(v.state) && passed == v.fullPasses) break;
    }
    if (part.state != JobState::Done) return false;
  }
  job.crc = split.parts[0].crc;
  for (int i = 1; i < split.count; i++) {
    const SplitRangeRecord& r = split.parts[i].range;
    job.crc = CrcCombine(job.crc, split.parts[i].crc, r.uncompressedEnd - r.uncompressedBegin);
  }
  if (split.aes) {
    AwaitWorkers([&] { return JobEnded(split.codeState); }, [] {});
    if (split.codeState != JobState::Done) return false;
  }
  job.passes.finalPass = split.parts[split.count - 1].passes.finalPass;
  job.passes.finalCounted = split.parts[split.count - 1].passes.finalCounted;
  job.codeMatches = !split.aes || split.codeMatches;
  return true;
}

// The failure where the worker met it, after the passes a run on one thread makes before it.
[[noreturn]] void ReportJobFailure(DecodeJob& job) {
  if (job.failedAt == FailedAt::InFullPass) {
    CountRunProgress(OutputBufferSize);
  } else if (job.failedAt == FailedAt::InFinalPass) {
    RunProgress.filesDone++;
    CountRunProgress(job.passes.finalCounted);
  } else if (job.failedAt == FailedAt::AfterFinalPass) {
    RunProgress.filesDone++;
    if (job.passes.finalPass) PassReplayed(job.passes.finalCounted);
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
  ahead.decryptAhead = !workers && readers ? decryptAhead : nullptr;
  ahead.busy = JobsPerWorker * wanted;
  ahead.workers = workers ? wanted : 0;
  ahead.groupRoom = std::max(1, std::min(MostInGroup, ahead.limit / 4));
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

void LookAheadForWorkers(const EntryPlan& entry, const uint8_t* recordBytes) {
  uint64_t record = entry.record, nextRecord = entry.nextRecord;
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
  // The entry itself, where it is large and no look came to it before: its ranges go to all
  // workers.
  if (record >= ahead.farFrom && !StartedEarly(record) && entry.splitParts) DispatchEarly(entry, recordBytes);
  LookFarAhead();
  ahead.stalled = false;
  LookInRing();
}

namespace {
// The current entry's job leaves its place, the front of the ring or an early slot.
void DropCurrentJob(DecodeJob& job) {
  if (job.split) ZipAesWipe(job.split->keys);
  ReleaseJobMemory(job);
  int slot = SlotOf(job);
  if (slot >= MostRingJobs) ahead.early[slot - MostRingJobs] = false;
  else DropFront();
}
}  // namespace

DecodeJob* CurrentEntryJob() {
  DecodeJob* job = JobOfRecord(ahead.current);
  if (!job || std::strcmp(ahead.composed[SlotOf(*job)], CurrentEntry.EntryPath) != 0) return nullptr;
  // The worker makes the job's file (after the header's check): where it could not, or where a
  // file stands where the entry's folder was to be made, the entry is the walk's, which fails
  // as a run on one thread does.
  bool made = AwaitWorkers([&] { return job->file != HFILE_ERROR || Ended(*job); },
                           [&] { return !job->notMade; });
  if (!made || (ahead.aboveItsFolder[SlotOf(*job)] && !CurrentEntry.folderThere)) {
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

bool PassJobOutputOn(DecodeJob& job, uint32_t* shown) {
  if (DecodedDataSize(CurrentEntry) != 0) {
    ShowEntryStatus();
    if (job.split && !PassRangesOn(job, shown)) {
      CancelJob(job);
      DropCurrentJob(job);
      return false;
    }
    if (!job.split) PassFullBuffersOn(job);
  } else {
    AwaitWorkers([&] { return Ended(job); }, [] {});
  }
  if (job.state == JobState::Failed) ReportJobFailure(job);
  RunProgress.filesDone++;
  if (job.passes.finalPass) PassReplayed(job.passes.finalCounted);
  DropCurrentJob(job);
  return true;
}
